// The kernels on 16-bit samples (the input step, the volume, the mix):
// every form must give the reference's bytes, on random samples and on
// the edges of the 16-bit range, at every length up to a few vectors and a
// long one, from every start within a vector. Each form is handed a
// window of a longer buffer: what lies beyond the window must stay as it
// was.
#include "CheckHarness.h"

#include "KernelForms.h"

#include <vector>

namespace {

using Samples = std::vector<std::int16_t>;

// Besides the ends of the range and the values around zero, the list has the neighbours around
// half the range: doubling 16383 still fits in 16 bits, doubling 16384 does not.
constexpr std::int16_t kEdges[] = {-32768, -32767, -16385, -16384, -3, -1, 0, 1, 3, 16383, 16384, 32766, 32767};

// Random samples with the edges strewn among them.
Samples Random(Checks& checks, std::size_t count)
{
    std::uniform_int_distribution<int> any(-32768, 32767);
    // The upper bound is inclusive, hence the - 1; without it the index could run one past the
    // table.
    std::uniform_int_distribution<std::size_t> edge(0, sizeof kEdges / sizeof kEdges[0] - 1);
    Samples s(count);
    // Indexes 0, 3, 6 and so on take an edge picked at random, the others any sample.
    for (std::size_t i = 0; i < count; ++i)
        s[i] = static_cast<std::int16_t>(i % 3 == 0 ? kEdges[edge(checks.Rng())] : any(checks.Rng()));
    return s;
}

} // namespace

void CheckUnpack(Checks& checks)
{
    ForEachVectorForm(FormsThisMachineRuns(&qm::AudioKernelTable::unpack), "unpack", checks, [&](auto form, auto reference) {
        // Two channels need two samples a frame: the last start, 7, plus 2 * 4103 ends at 8213 of
        // 8222. The samples are drawn anew for each form, so which ones a form meets depends on
        // how many forms ran before it.
        const Samples in = Random(checks, 2 * 4103 + 16);
        std::string failure;
        // Each pair is the channels read and the planes written.
        for (const auto& layout : {std::pair<int, int> {1, 1}, {2, 1}, {2, 2}}) {
            if (!failure.empty())
                break;
            failure = ForEachWindow(8, [&](std::size_t start, std::size_t count) {
                // The filler marks floats that were not written. Both planes are handed over even
                // when one is asked for, and both are compared, so a form must leave the second
                // plane just as the reference does.
                std::vector<float> gotFirst(4103 + 16, 12345.0f), gotSecond(gotFirst);
                std::vector<float> wantFirst(gotFirst), wantSecond(gotFirst);
                const auto frames = static_cast<std::int64_t>(count);
                // Start moves the source by 2-byte samples and the planes by 4-byte floats. With
                // two channels an odd start begins on the other channel, which is harmless because
                // form and reference read the same samples.
                const std::int16_t* from = in.data() + start;
                form.run(from, frames, layout.first, layout.second, gotFirst.data() + start, gotSecond.data() + start);
                reference.run(from, frames, layout.first, layout.second, wantFirst.data() + start,
                              wantSecond.data() + start);
                const std::string what = std::to_string(layout.first) + " channels to " +
                    std::to_string(layout.second) + " planes, " + std::to_string(count) + " frames from " +
                    std::to_string(start);
                // FirstDifference compares bytes, so a form that gives -0.0 where the reference
                // gives 0.0 fails although the two are equal as floats.
                std::string d = FirstDifference(gotFirst, wantFirst, what + ", first plane");
                return d.empty() ? FirstDifference(gotSecond, wantSecond, what + ", second plane") : d;
            });
        }
        checks.Verdict("unpack", form.name, failure);
        // Here the timing follows the verdict and is done even for a form that failed.
        if (checks.Bench()) {
            std::vector<float> first(4096), second(4096);
            checks.Time("unpack", form.name, "frame", 4096, [&] { form.run(in.data(), 4096, 2, 2, first.data(), second.data()); },
                        [&] { reference.run(in.data(), 4096, 2, 2, first.data(), second.data()); });
        }
    });
}

void CheckVolume(Checks& checks)
{
    ForEachVectorForm(FormsThisMachineRuns(&qm::AudioKernelTable::volume), "volume", checks, [&](auto form, auto reference) {
        const Samples in = Random(checks, 4103 + 16);
        std::string failure;
        // The list steps over the 16-bit limits on both sides and ends at those of 32 bits, where
        // a form that narrows the percentage or multiplies in too few bits would differ. The
        // lowest value is written as a subtraction because 2147483648 does not fit in an int.
        for (const std::int32_t percent : {0, 1, -1, 50, 99, 100, 101, 200, -100, 32767, -32767, 32768, -32768, 40000,
                                           -40000, 2147483647, -2147483647 - 1}) {
            if (!failure.empty())
                break;
            failure = ForEachWindow(8, [&](std::size_t start, std::size_t count) {
                // The kernel changes samples in place, so each call needs fresh copies, and the
                // original samples around the window serve as the filler.
                Samples got = in, want = in;
                form.run(got.data() + start, count, percent);
                reference.run(want.data() + start, count, percent);
                return FirstDifference(got, want, std::to_string(percent) + " %, " + std::to_string(count) +
                                                      " samples from " + std::to_string(start));
            });
        }
        checks.Verdict("volume", form.name, failure);
        if (checks.Bench()) {
            Samples block = in;
            checks.Time("volume", form.name, "sample", 4096, [&] { form.run(block.data(), 4096, 50); },
                        [&] { reference.run(block.data(), 4096, 50); });
        }
    });
}

void CheckMix(Checks& checks)
{
    ForEachVectorForm(FormsThisMachineRuns(&qm::AudioKernelTable::mix), "mix", checks, [&](auto form, auto reference) {
        const Samples dst = Random(checks, 4103 + 16), src = Random(checks, 4103 + 16);
        // Every pair of edges too, each sum saturating or not.
        Samples edgeDst, edgeSrc;
        // The 13 edges give 169 pairs, among them 32767 + 1, which passes the top of the range,
        // and 32767 + -32768, which stays inside it.
        for (std::int16_t a : kEdges) {
            for (std::int16_t b : kEdges) {
                edgeDst.push_back(a);
                edgeSrc.push_back(b);
            }
        }
        std::string failure = ForEachWindow(8, [&](std::size_t start, std::size_t count) {
            std::string d;
            // The source from a start of its own, so that the two are
            // misaligned against each other.
            for (std::size_t from = 0; from < 8 && d.empty(); from += 3) {
                Samples got = dst, want = dst;
                form.run(got.data() + start, src.data() + from, count);
                reference.run(want.data() + start, src.data() + from, count);
                d = FirstDifference(got, want, std::to_string(count) + " samples from " + std::to_string(start) +
                                                   ", source from " + std::to_string(from));
            }
            return d;
        });
        // The pairs run only after the windows passed, so the first failure found is the one
        // reported.
        if (failure.empty()) {
            Samples got = edgeDst, want = edgeDst;
            form.run(got.data(), edgeSrc.data(), got.size());
            reference.run(want.data(), edgeSrc.data(), want.size());
            failure = FirstDifference(got, want, "the pairs of edges");
        }
        checks.Verdict("mix", form.name, failure);
        if (checks.Bench()) {
            Samples block = dst;
            checks.Time("mix", form.name, "sample", 4096, [&] { form.run(block.data(), src.data(), 4096); },
                        [&] { reference.run(block.data(), src.data(), 4096); });
        }
    });
}
