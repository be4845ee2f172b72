// The composition library's kernels (the dissolve, the fade, the luma
// wipe's blend, the scaling's row mix): every form must give the
// reference's bytes, on random samples with 0 and the top value strewn
// among them, at every length up to a few vectors and a long one, from
// every start within the widest vector, at weights, factors and edges from
// end to end. Each form is handed a window of a longer buffer: what lies
// beyond the window must stay as it was.
#include "CheckHarness.h"

#include "KernelForms.h"

#include "BlendKernel.h"
#include "ComposeKernels.h"

#include <vector>

namespace {

using qm::compose::ComposeKernelTable;

template <class Fn>
auto ComposeForms(qm::KernelForm<Fn> ComposeKernelTable::*kernel)
{
    return FormsThisMachineRuns(kernel, &qm::compose::ComposeKernelsFor);
}

template <class T>
std::vector<T> Random(Checks& checks, std::size_t count, int top)
{
    std::uniform_int_distribution<int> any(0, top);
    std::vector<T> v(count);
    for (std::size_t i = 0; i < count; ++i)
        v[i] = static_cast<T>(i % 5 == 0 ? (i % 2 == 0 ? 0 : top) : any(checks.Rng()));
    return v;
}

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kStarts = 32; // an AVX2 vector of bytes
constexpr std::size_t kLength = 4103 + kStarts;
constexpr std::size_t kTimed = 4096;

std::string Window(std::size_t start, std::size_t count)
{
    return std::to_string(count) + " samples from " + std::to_string(start);
}

void CheckDissolve(Checks& checks)
{
    ForEachVectorForm(ComposeForms(&ComposeKernelTable::dissolve), "dissolve", checks, [&](auto form, auto reference) {
        const Bytes a = Random<std::uint8_t>(checks, kLength, 255), b = Random<std::uint8_t>(checks, kLength, 255);
        std::string failure;
        for (int step = 0; step <= 25 && failure.empty(); ++step) {
            const float weight = 1.f - float(step) / 25.f;
            failure = ForEachWindow(kStarts, [&](std::size_t start, std::size_t count) {
                Bytes got(kLength, 0xA5), want(got);
                form.run(got.data() + start, a.data() + start, b.data() + start, count, weight);
                reference.run(want.data() + start, a.data() + start, b.data() + start, count, weight);
                return FirstDifference(got, want, "step " + std::to_string(step) + ", " + Window(start, count));
            });
        }
        checks.Verdict("dissolve", form.name, failure);
        if (checks.Bench()) {
            Bytes out(kTimed);
            checks.Time("dissolve", form.name, "sample", kTimed,
                        [&] { form.run(out.data(), a.data(), b.data(), kTimed, 0.3f); },
                        [&] { reference.run(out.data(), a.data(), b.data(), kTimed, 0.3f); });
        }
    });
}

void CheckFade(Checks& checks)
{
    ForEachVectorForm(ComposeForms(&ComposeKernelTable::fade), "fade", checks, [&](auto form, auto reference) {
        const Bytes src = Random<std::uint8_t>(checks, kLength, 255);
        const std::int32_t planes[][2] = {{qm::compose::kLumaBlack, qm::compose::kLumaFadeAdd},
                                          {qm::compose::kChromaBlack, qm::compose::kChromaFadeAdd}};
        std::string failure;
        for (const auto& plane : planes)
            for (const std::int32_t factor : {0, 1, 2621, 32767, 32768, 65534, 65535}) {
                if (!failure.empty())
                    break;
                failure = ForEachWindow(kStarts, [&](std::size_t start, std::size_t count) {
                    Bytes got(kLength, 0xA5), want(got);
                    form.run(got.data() + start, src.data() + start, count, factor, plane[0], plane[1]);
                    reference.run(want.data() + start, src.data() + start, count, factor, plane[0], plane[1]);
                    return FirstDifference(got, want, "factor " + std::to_string(factor) + ", " + Window(start, count));
                });
            }
        checks.Verdict("fade", form.name, failure);
        if (checks.Bench()) {
            Bytes out(kTimed);
            checks.Time("fade", form.name, "sample", kTimed,
                        [&] { form.run(out.data(), src.data(), kTimed, 30000, planes[0][0], planes[0][1]); },
                        [&] { reference.run(out.data(), src.data(), kTimed, 30000, planes[0][0], planes[0][1]); });
        }
    });
}

void CheckLumaBlend(Checks& checks)
{
    ForEachVectorForm(ComposeForms(&ComposeKernelTable::lumaBlend), "luma", checks, [&](auto form, auto reference) {
        const Bytes a = Random<std::uint8_t>(checks, kLength, 255), b = Random<std::uint8_t>(checks, kLength, 255);
        const auto order = Random<std::uint16_t>(checks, kLength, 65535);
        // Hard edges (the scale 2^24) and soft ones, from the first step to
        // past the last.
        const float edges[][2] = {{0.f, 16777216.f},         {2621.44f, 16777216.f},  {65535.f, 16777216.f},
                                  {39321.6f, 1.f / 6553.6f}, {70000.f, 1.f / 65536.f}, {131072.f, 1.f / 65536.f},
                                  {30000.5f, 1.f / 3.f}};
        std::string failure;
        for (const auto& edge : edges) {
            if (!failure.empty())
                break;
            failure = ForEachWindow(kStarts, [&](std::size_t start, std::size_t count) {
                Bytes got(kLength, 0xA5), want(got);
                form.run(got.data() + start, a.data() + start, b.data() + start, order.data() + start, count, edge[0],
                         edge[1]);
                reference.run(want.data() + start, a.data() + start, b.data() + start, order.data() + start, count,
                              edge[0], edge[1]);
                return FirstDifference(got, want, "edge " + std::to_string(edge[0]) + ", " + Window(start, count));
            });
        }
        checks.Verdict("luma", form.name, failure);
        if (checks.Bench()) {
            Bytes out(kTimed);
            const float edge = 30000.f, scale = 1.f / 6553.6f;
            checks.Time("luma", form.name, "sample", kTimed,
                        [&] { form.run(out.data(), a.data(), b.data(), order.data(), kTimed, edge, scale); },
                        [&] { reference.run(out.data(), a.data(), b.data(), order.data(), kTimed, edge, scale); });
        }
    });
}

void CheckMixRows(Checks& checks)
{
    ForEachVectorForm(ComposeForms(&ComposeKernelTable::mixRows), "mixrows", checks, [&](auto form, auto reference) {
        const Bytes top = Random<std::uint8_t>(checks, kLength, 255);
        const Bytes bottom = Random<std::uint8_t>(checks, kLength, 255);
        std::string failure;
        for (const std::int32_t down : {0, 1, 127, 128, 255, 256}) {
            if (!failure.empty())
                break;
            failure = ForEachWindow(kStarts, [&](std::size_t start, std::size_t count) {
                std::vector<std::uint16_t> got(kLength, 0xA5A5), want(got);
                const auto n = static_cast<std::int32_t>(count);
                form.run(got.data() + start, top.data() + start, bottom.data() + start, n, down);
                reference.run(want.data() + start, top.data() + start, bottom.data() + start, n, down);
                return FirstDifference(got, want, "down " + std::to_string(down) + ", " + Window(start, count));
            });
        }
        checks.Verdict("mixrows", form.name, failure);
        if (checks.Bench()) {
            std::vector<std::uint16_t> out(kTimed);
            checks.Time("mixrows", form.name, "sample", kTimed,
                        [&] { form.run(out.data(), top.data(), bottom.data(), kTimed, 77); },
                        [&] { reference.run(out.data(), top.data(), bottom.data(), kTimed, 77); });
        }
    });
}

} // namespace

void CheckCompose(Checks& checks)
{
    CheckDissolve(checks);
    CheckFade(checks);
    CheckLumaBlend(checks);
    CheckMixRows(checks);
}
