// Runs every form of every composition kernel (the dissolve, the fade, the
// luma wipe's blend, the scaling's row mix) that this machine runs against
// the kernel's plain reference, and says for each whether it gave the
// reference's bytes: on random samples with 0 and 255 strewn among them, at
// every length up to a few vectors and a long odd one, from every start
// within a vector (misaligned), at weights and factors from end to end.
// Each form writes into a window of a longer buffer: what lies beyond it
// must stay as it was. With --bench it also times each form against the
// reference. Exits 1 when a form failed.
//   check_compose_kernels [--bench] [--seed N]
#include "CheckHarness.h"

#include "BlendKernel.h"
#include "ComposeKernels.h"

#include <common/CpuFeatures.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using qm::compose::ComposeKernelForm;
using qm::compose::ComposeKernelTable;

// Every form of one kernel this machine runs, best first, each once; the
// reference last.
template <class Fn>
std::vector<ComposeKernelForm<Fn>> Forms(ComposeKernelForm<Fn> ComposeKernelTable::*kernel)
{
    // The levels are walked in the order kCpuLevels lists them, so the promised order rests on
    // that table: the best level has to come first and the one that yields the plain reference
    // last. ForEachVectorForm takes the last element as the reference without checking it.
    std::vector<ComposeKernelForm<Fn>> forms;
    for (const qm::CpuLevel& level : qm::kCpuLevels) {
        // A form built for instructions the processor lacks could end the program with an illegal
        // instruction, so its level is passed over before a table is asked for.
        if (!qm::CpuRuns(level))
            continue;
        const ComposeKernelForm<Fn> form = qm::compose::ComposeKernelsFor(level.flags).*kernel;
        // Several levels may choose the same function for a kernel. Comparing the run pointers
        // keeps the first of them only; otherwise one form would be checked twice, and the
        // reference could turn up as a form measured against itself.
        if (std::none_of(forms.begin(), forms.end(), [&](const auto& f) { return f.run == form.run; }))
            forms.push_back(form);
    }
    return forms;
}

template <class T>
std::vector<T> Random(Checks& checks, std::size_t count, int high)
{
    // The distribution works on int because the standard does not define it for 8-bit types. Both
    // bounds are inclusive, so high itself can be drawn.
    std::uniform_int_distribution<int> any(0, high);
    std::vector<T> v(count);
    // Every fifth place gets an extreme without drawing a number: index 0 gets 0, index 5 gets
    // high, index 10 gets 0 again. The other places advance the shared generator, so their content
    // depends on what was drawn before.
    for (std::size_t i = 0; i < count; ++i)
        v[i] = static_cast<T>(i % 5 == 0 ? (i % 2 == 0 ? 0 : high) : any(checks.Rng()));
    return v;
}

// Each length up to 40 from each start within 32, and a long odd one: the
// first case whose bytes differ, or an empty text.
template <class Case>
std::string ForEachWindow(Case check)
{
    std::string failure;
    // Starts count elements, so for 8-bit samples they cover each byte offset within a 32-byte
    // vector. The long count is 4096 + 7: a loop taking 8, 16 or 32 elements a step runs many
    // times and still leaves seven for its tail.
    for (std::size_t start = 0; start < 32 && failure.empty(); ++start) {
        for (std::size_t count = 0; count <= 40 && failure.empty(); ++count)
            failure = check(start, count);
        if (failure.empty())
            failure = check(start, 4103);
    }
    return failure;
}

template <class T>
std::string Compare(const std::vector<T>& got, const std::vector<T>& want, std::size_t start, std::size_t count,
                    const std::string& what)
{
    // The whole buffers are compared, not just the window, which is how a write before or after it
    // shows up. The element reported counts from the buffer's beginning: element 12 with start 10
    // is the window's third.
    for (std::size_t i = 0; i < got.size(); ++i) {
        if (got[i] != want[i])
            return what + ", start " + std::to_string(start) + ", count " + std::to_string(count) + ": element " +
                   std::to_string(i) + " is " + std::to_string(int(got[i])) + ", the reference's " +
                   std::to_string(int(want[i]));
    }
    return std::string();
}

// Room for the largest start and the longest count: 31 + 4103 = 4134 of 4167 elements, so at least
// 33 untouched ones remain behind the window. Raising either limit in ForEachWindow means raising
// this too.
constexpr std::size_t kLong = 4103 + 64;

// Given a pointer to member, this overload is more specialised than the harness's template of the
// same name and is chosen over it. Here check gets two bare function pointers and returns the
// failure text, and the verdict is given for it.
template <class Fn, class Check>
void ForEachVectorForm(ComposeKernelForm<Fn> ComposeKernelTable::*kernel, const char* name, Checks& checks,
                       Check check)
{
    const auto forms = Forms(kernel);
    // An empty failure counts as OK, so a machine with only the reference still passes.
    if (forms.size() == 1)
        checks.Verdict(name, "reference", std::string(), "(no vector form on this machine)");
    for (std::size_t f = 0; f + 1 < forms.size(); ++f)
        checks.Verdict(name, forms[f].name, check(forms[f].run, forms.back().run));
}

void CheckDissolve(Checks& checks)
{
    // The samples are drawn once, outside the lambda, so that each form is judged on the same
    // data.
    const auto a = Random<std::uint8_t>(checks, kLong, 255);
    const auto b = Random<std::uint8_t>(checks, kLong, 255);
    ForEachVectorForm(&ComposeKernelTable::dissolve, "dissolve", checks, [&](auto form, auto reference) {
        std::string failure;
        for (int step = 0; step <= 25 && failure.empty(); ++step) {
            // Computing the weight from the whole step keeps rounding errors from adding up: step
            // 0 gives exactly 1, step 25 exactly 0, and step 10 about 0.6.
            const float weight = 1.f - float(step) / 25.f;
            failure = ForEachWindow([&](std::size_t start, std::size_t count) {
                // Both buffers start with the same filler, so places that neither function writes
                // compare equal, and a count of 0 must leave the whole buffer as it was.
                std::vector<std::uint8_t> got(kLong, 0xA5), want(kLong, 0xA5);
                form(got.data() + start, a.data() + start, b.data() + start, count, weight);
                reference(want.data() + start, a.data() + start, b.data() + start, count, weight);
                return Compare(got, want, start, count, "weight " + std::to_string(weight));
            });
        }
        // Only a form that passed is timed. The form's name is left empty because the lambda knows
        // just the function pointers, and the line appears above the form's verdict, which is
        // printed after the lambda returns.
        if (failure.empty() && checks.Bench())
            checks.Time("dissolve", "", "sample", 4096, [&] {
                std::vector<std::uint8_t> out(4096);
                form(out.data(), a.data(), b.data(), out.size(), 0.3f);
            }, [&] {
                std::vector<std::uint8_t> out(4096);
                reference(out.data(), a.data(), b.data(), out.size(), 0.3f);
            });
        return failure;
    });
}

void CheckFade(Checks& checks)
{
    const auto src = Random<std::uint8_t>(checks, kLong, 255);
    // Level and Add belong together for a kind of plane and are passed to the kernel as a pair, so
    // each factor is tried with both pairs.
    const struct {
        std::int32_t Level, Add;
    } planes[] = {{qm::compose::kLumaBlack, qm::compose::kLumaFadeAdd},
                  {qm::compose::kChromaBlack, qm::compose::kChromaFadeAdd}};
    ForEachVectorForm(&ComposeKernelTable::fade, "fade", checks, [&](auto form, auto reference) {
        std::string failure;
        for (const auto& plane : planes)
            for (const std::int32_t factor : {0, 1, 2621, 32767, 32768, 65534, 65535}) {
                if (failure.empty())
                    failure = ForEachWindow([&](std::size_t start, std::size_t count) {
                        std::vector<std::uint8_t> got(kLong, 0xA5), want(kLong, 0xA5);
                        form(got.data() + start, src.data() + start, count, factor, plane.Level, plane.Add);
                        reference(want.data() + start, src.data() + start, count, factor, plane.Level, plane.Add);
                        return Compare(got, want, start, count, "factor " + std::to_string(factor));
                    });
            }
        if (failure.empty() && checks.Bench())
            checks.Time("fade", "", "sample", 4096, [&] {
                std::vector<std::uint8_t> out(4096);
                form(out.data(), src.data(), out.size(), 30000, qm::compose::kLumaBlack, qm::compose::kLumaFadeAdd);
            }, [&] {
                std::vector<std::uint8_t> out(4096);
                reference(out.data(), src.data(), out.size(), 30000, qm::compose::kLumaBlack,
                          qm::compose::kLumaFadeAdd);
            });
        return failure;
    });
}

void CheckLumaBlend(Checks& checks)
{
    const auto a = Random<std::uint8_t>(checks, kLong, 255);
    const auto b = Random<std::uint8_t>(checks, kLong, 255);
    const auto order = Random<std::uint16_t>(checks, kLong, 65535);
    // Edges and scales of hard and soft wipes, from the first step to past
    // the last.
    const struct {
        // The order values are whole numbers from 0 to 65535, so 70000 and 131072 lie above all of
        // them, while 2621.44 and 30000.5 fall between two neighbours. No edge is listed twice, so
        // the edge in the failure text also tells which scale was used.
        float Edge, Scale;
    } edges[] = {{0.f, 16777216.f},       {2621.44f, 16777216.f}, {65535.f, 16777216.f},
                 {39321.6f, 1.f / 6553.6f}, {70000.f, 1.f / 65536.f}, {131072.f, 1.f / 65536.f},
                 {30000.5f, 1.f / 3.f}};
    ForEachVectorForm(&ComposeKernelTable::lumaBlend, "luma", checks, [&](auto form, auto reference) {
        std::string failure;
        for (const auto& edge : edges) {
            if (failure.empty())
                failure = ForEachWindow([&](std::size_t start, std::size_t count) {
                    std::vector<std::uint8_t> got(kLong, 0xA5), want(kLong, 0xA5);
                    // The offset counts elements, so start 1 moves the 8-bit planes by one byte
                    // but the 16-bit order by two. A form therefore meets differing alignments
                    // within one call.
                    form(got.data() + start, a.data() + start, b.data() + start, order.data() + start, count,
                         edge.Edge, edge.Scale);
                    reference(want.data() + start, a.data() + start, b.data() + start, order.data() + start, count,
                              edge.Edge, edge.Scale);
                    return Compare(got, want, start, count, "edge " + std::to_string(edge.Edge));
                });
        }
        if (failure.empty() && checks.Bench())
            checks.Time("luma", "", "sample", 4096, [&] {
                std::vector<std::uint8_t> out(4096);
                form(out.data(), a.data(), b.data(), order.data(), out.size(), 30000.f, 1.f / 6553.6f);
            }, [&] {
                std::vector<std::uint8_t> out(4096);
                reference(out.data(), a.data(), b.data(), order.data(), out.size(), 30000.f, 1.f / 6553.6f);
            });
        return failure;
    });
}

void CheckMixRows(Checks& checks)
{
    const auto top = Random<std::uint8_t>(checks, kLong, 255);
    const auto bottom = Random<std::uint8_t>(checks, kLong, 255);
    ForEachVectorForm(&ComposeKernelTable::mixRows, "mixrows", checks, [&](auto form, auto reference) {
        std::string failure;
        // The factor runs to 256 inclusive, which no longer fits in eight bits; 127 and 128
        // straddle the sign change of a signed byte.
        for (const std::int32_t down : {0, 1, 127, 128, 255, 256}) {
            if (failure.empty())
                failure = ForEachWindow([&](std::size_t start, std::size_t count) {
                    // This kernel writes 16-bit elements from 8-bit rows, so the filler is twice
                    // as wide and the output moves two bytes for each step of start.
                    std::vector<std::uint16_t> got(kLong, 0xA5A5), want(kLong, 0xA5A5);
                    const auto n = static_cast<std::int32_t>(count);
                    form(got.data() + start, top.data() + start, bottom.data() + start, n, down);
                    reference(want.data() + start, top.data() + start, bottom.data() + start, n, down);
                    return Compare(got, want, start, count, "down " + std::to_string(down));
                });
        }
        if (failure.empty() && checks.Bench())
            checks.Time("mixrows", "", "sample", 4096, [&] {
                std::vector<std::uint16_t> out(4096);
                form(out.data(), top.data(), bottom.data(), 4096, 77);
            }, [&] {
                std::vector<std::uint16_t> out(4096);
                reference(out.data(), top.data(), bottom.data(), 4096, 77);
            });
        return failure;
    });
}

} // namespace

// Returns 0 when all forms agree, 1 when one differs and 2 for a bad command line, so a caller can
// tell a failed check from a wrong call.
int main(int argc, char** argv)
{
    bool bench = false;
    std::uint32_t seed = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--bench") == 0) {
            bench = true;
        } else if (std::strcmp(argv[i], "--seed") == 0 && i + 1 < argc) {
            // The increment consumes the number so that the loop does not read it as an option. A
            // --seed with nothing after it fails the condition above and ends in the usage text.
            seed = static_cast<std::uint32_t>(std::strtoul(argv[++i], nullptr, 10));
        } else {
            std::fprintf(stderr, "usage: check_compose_kernels [--bench] [--seed N]\n");
            return 2;
        }
    }
    std::printf("processor levels:");
    for (const qm::CpuLevel& level : qm::kCpuLevels) {
        if (qm::CpuRuns(level))
            std::printf(" %s", level.name);
    }
    // The seed is printed so that a failing run can be repeated with --seed.
    std::printf("; seed %u\n", seed);
    // The four checks draw from this one generator in turn, so reordering them, or drawing more in
    // one, changes the samples of those that follow.
    Checks checks(bench, seed);
    CheckDissolve(checks);
    CheckFade(checks);
    CheckLumaBlend(checks);
    CheckMixRows(checks);
    if (checks.Failures() != 0) {
        std::printf("%d forms FAILED\n", checks.Failures());
        return 1;
    }
    std::printf("all forms OK\n");
    return 0;
}
