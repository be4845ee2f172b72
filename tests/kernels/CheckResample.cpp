// The converter's inner loop: every form against the reference, in every
// mode a run has (exact and interpolated phases, one or two planes, one or
// two output channels), at rows of one to seventeen blocks of taps, with
// steps that keep a group of four frames within eight source frames, within
// sixteen, or beyond, at frame counts that do and do not fill groups of
// four, from starts off the vector alignment, on sums within the 16-bit
// range and far beyond it, on rows that pass the edges of the range
// through, and with the rows for groups of four where a ratio has them.
// The position after the run must be the reference's, and nothing past
// the run's frames may be written.
#include "CheckHarness.h"

#include "KernelForms.h"

#include "audio/ResampleGroups.h"

#include <cstdint>
#include <vector>

namespace {

using qm::FilterRun;

constexpr std::int64_t kOutRate = 147, kFracStep = 13;

struct Input {
    std::vector<float> rows, left, right;
};

Input Make(Checks& checks, std::int32_t rowLength, std::int32_t phases, std::int64_t samples, float spread)
{
    std::uniform_real_distribution<float> tap(-spread, spread);
    std::uniform_int_distribution<int> sample(-32768, 32767);
    Input in;
    in.rows.resize(static_cast<std::size_t>(phases + 1) * rowLength + 1);
    for (float& t : in.rows)
        t = tap(checks.Rng());
    in.left.resize(static_cast<std::size_t>(samples));
    in.right.resize(in.left.size());
    for (std::size_t i = 0; i < in.left.size(); ++i) {
        in.left[i] = static_cast<float>(sample(checks.Rng()));
        in.right[i] = static_cast<float>(sample(checks.Rng()));
    }
    return in;
}

// One run through the form and the reference; the first difference, or
// nothing.
std::string Compare(qm::FilterFramesFn form, qm::FilterFramesFn reference, const FilterRun& run, std::int64_t offset,
                    std::int64_t frac, std::int64_t frames)
{
    constexpr std::int16_t kUntouched = 0x5a5a;
    const auto samples = static_cast<std::size_t>(frames * run.outChannels);
    std::vector<std::int16_t> got(samples + 16, kUntouched), want(got);
    std::int64_t gotOffset = offset, gotFrac = frac;
    form(run, gotOffset, gotFrac, got.data(), frames);
    reference(run, offset, frac, want.data(), frames);
    if (gotOffset != offset || gotFrac != frac)
        return "ends at " + std::to_string(gotOffset) + "+" + std::to_string(gotFrac) + ", the reference at " +
            std::to_string(offset) + "+" + std::to_string(frac);
    for (std::size_t i = 0; i < got.size(); ++i) {
        if (i >= samples && got[i] != kUntouched)
            return "writes past its frames, at sample " + std::to_string(i);
        if (i < samples && got[i] != want[i])
            return "sample " + std::to_string(i) + " is " + std::to_string(got[i]) + ", the reference's " +
                std::to_string(want[i]);
    }
    return std::string();
}

std::string Describe(std::int32_t rowLength, std::int64_t wholeStep, bool exact, std::int32_t planes,
                     std::int32_t outChannels, std::int64_t frames, std::int64_t start)
{
    return std::to_string(rowLength) + " taps, step " + std::to_string(wholeStep) + ", " +
        (exact ? "exact" : "interpolated") + ", " + std::to_string(planes) + " planes to " +
        std::to_string(outChannels) + " channels, " + std::to_string(frames) + " frames from " + std::to_string(start);
}

// Random rows and samples, in every mode.
std::string CheckRandom(Checks& checks, qm::FilterFramesFn form, qm::FilterFramesFn reference)
{
    for (std::int32_t rowLength : {16, 32, 80, 144, 272}) {
        for (std::int64_t wholeStep : {0, 1, 2, 7, 20}) {
            for (bool exact : {true, false}) {
                // Sums within the range, and far beyond it.
                for (float spread : {0.002f, 0.05f}) {
                    const std::int32_t phases = exact ? static_cast<std::int32_t>(kOutRate) : 64;
                    constexpr std::int64_t kLongest = 701;
                    const Input in = Make(checks, rowLength, phases, (wholeStep + 1) * kLongest + rowLength + 8, spread);
                    for (std::int32_t planes : {1, 2}) {
                        for (std::int32_t outChannels : {1, 2}) {
                            for (std::int64_t frames : {1, 2, 3, 4, 5, 7, 64, 701}) {
                                // Planes one float off the alignment the
                                // converter keeps, and a start inside them.
                                const std::int64_t start = frames % 3;
                                const FilterRun run {{in.left.data() + 1, in.right.data() + 1},
                                                     planes,
                                                     outChannels,
                                                     in.rows.data(),
                                                     rowLength,
                                                     exact,
                                                     phases,
                                                     kOutRate,
                                                     wholeStep,
                                                     kFracStep};
                                const std::string failure =
                                    Compare(form, reference, run, start, (frames * 31) % kOutRate, frames);
                                if (!failure.empty())
                                    return Describe(rowLength, wholeStep, exact, planes, outChannels, frames, start) +
                                        ": " + failure;
                            }
                        }
                    }
                }
            }
        }
    }
    return std::string();
}

// Rows of exact phases that pass one source frame through, whole or
// halved: the edges of the 16-bit range must come out as they went in,
// and the halves of odd samples round to even as the reference rounds.
std::string CheckEdges(qm::FilterFramesFn form, qm::FilterFramesFn reference)
{
    const float edges[] = {-32768, -32767, -16385, -3, -1, 0, 1, 3, 16383, 32766, 32767};
    constexpr std::int32_t kRowLength = 32;
    std::vector<float> rows(static_cast<std::size_t>(kOutRate) * kRowLength, 0.0f);
    for (std::int64_t p = 0; p < kOutRate; ++p)
        rows[static_cast<std::size_t>(p * kRowLength + p % kRowLength)] = p % 2 == 0 ? 1.0f : 0.5f;
    std::vector<float> samples(2000);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = edges[i % (sizeof edges / sizeof edges[0])];
    for (std::int32_t planes : {1, 2}) {
        const FilterRun run {{samples.data(), samples.data() + 5}, planes, 2, rows.data(), kRowLength, true,
                             static_cast<std::int32_t>(kOutRate), kOutRate, 1, kFracStep};
        const std::string failure = Compare(form, reference, run, 0, 0, 1500);
        if (!failure.empty())
            return "edges, " + std::to_string(planes) + " planes: " + failure;
    }
    return std::string();
}

// The rows for groups of four of a table, at a 32-byte boundary as the
// filter keeps them.
struct GroupRows {
    std::vector<float> storage;
    const float* rows;
};

GroupRows MakeGroupRows(const Input& in, std::int32_t rowLength, std::int64_t outRate, std::int64_t wholeStep,
                        std::int64_t fracStep, std::int32_t perPhase)
{
    GroupRows grouped;
    grouped.storage.resize(static_cast<std::size_t>(outRate * perPhase * (rowLength + qm::kGroupPad) + 8));
    const auto misalignment = reinterpret_cast<std::uintptr_t>(grouped.storage.data()) % 32 / sizeof(float);
    float* rows = grouped.storage.data() + (8 - misalignment) % 8;
    qm::FillGroupRows(in.rows.data(), rowLength, outRate, wholeStep, fracStep, perPhase, rows);
    grouped.rows = rows;
    return grouped;
}

// Runs whose table has rows for groups of four: a row a phase where the
// output rate is a multiple of four (44100 to 48000, 22050 to 48000, 44100
// to 32000, 3 to 4), four otherwise (48000 to 44100, 22050 to 44100, 96000
// to 48000), from starts at every place in a group, short and long.
std::string CheckGrouped(Checks& checks, qm::FilterFramesFn form, qm::FilterFramesFn reference)
{
    struct Ratio {
        std::int64_t outRate, wholeStep, fracStep;
        std::int32_t perPhase;
    };
    for (const Ratio ratio : {Ratio {160, 0, 147, 1}, Ratio {320, 0, 147, 1}, Ratio {320, 1, 121, 1},
                              Ratio {4, 0, 3, 1}, Ratio {147, 1, 13, 4}, Ratio {2, 0, 1, 4}, Ratio {1, 2, 0, 4}}) {
        const std::int32_t perPhase = qm::GroupRowsPerPhase(ratio.outRate, ratio.wholeStep, ratio.fracStep);
        if (perPhase != ratio.perPhase)
            return std::to_string(perPhase) + " rows for groups a phase at " + std::to_string(ratio.outRate) +
                " phases, not " + std::to_string(ratio.perPhase);
        for (std::int32_t rowLength : {16, 128}) {
            constexpr std::int64_t kLongest = 701;
            const auto phases = static_cast<std::int32_t>(ratio.outRate);
            const Input in = Make(checks, rowLength, phases, (ratio.wholeStep + 1) * kLongest + rowLength + 8, 0.05f);
            const GroupRows grouped =
                MakeGroupRows(in, rowLength, ratio.outRate, ratio.wholeStep, ratio.fracStep, perPhase);
            for (std::int32_t planes : {1, 2}) {
                for (std::int32_t outChannels : {1, 2}) {
                    for (std::int64_t frames : {1, 3, 4, 5, 64, 701}) {
                        // The run starts at output frame `index`, on its phase.
                        for (std::int64_t index = 5; index < 9; ++index) {
                            FilterRun run {{in.left.data() + 1, in.right.data() + 1},
                                           planes,
                                           outChannels,
                                           in.rows.data(),
                                           rowLength,
                                           true,
                                           phases,
                                           ratio.outRate,
                                           ratio.wholeStep,
                                           ratio.fracStep};
                            run.groupRows = grouped.rows;
                            run.groupRowsPerPhase = perPhase;
                            run.groupPlace = index % 4;
                            const std::int64_t start = frames % 3;
                            const std::int64_t frac = index * ratio.fracStep % ratio.outRate;
                            const std::string failure = Compare(form, reference, run, start, frac, frames);
                            if (!failure.empty())
                                return "grouped rows, " +
                                    Describe(rowLength, ratio.wholeStep, true, planes, outChannels, frames, start) +
                                    ", " + std::to_string(phases) + " phases from frame " + std::to_string(index) +
                                    ": " + failure;
                        }
                    }
                }
            }
        }
    }
    return std::string();
}

} // namespace

void CheckResample(Checks& checks)
{
    const auto forms = FormsThisMachineRuns(&qm::AudioKernelTable::filter);
    const qm::FilterFramesFn reference = forms.back().run;
    for (std::size_t f = 0; f + 1 < forms.size(); ++f) {
        std::string failure = CheckEdges(forms[f].run, reference);
        if (failure.empty())
            failure = CheckRandom(checks, forms[f].run, reference);
        if (failure.empty())
            failure = CheckGrouped(checks, forms[f].run, reference);
        checks.Verdict("resample", forms[f].name, failure);
    }
    if (forms.size() == 1)
        checks.Verdict("resample", "reference", std::string(), "(no vector form on this machine)");
    if (!checks.Bench())
        return;
    // 48000 to 44100 Hz in stereo: 80 taps, 147 exact phases, with their
    // rows for groups of four, as the converter runs it.
    const Input in = Make(checks, 80, static_cast<std::int32_t>(kOutRate), 2 * 4096 + 96, 0.02f);
    const GroupRows grouped = MakeGroupRows(in, 80, kOutRate, 1, kFracStep, 4);
    FilterRun run {{in.left.data(), in.right.data()}, 2, 2, in.rows.data(), 80, true,
                   static_cast<std::int32_t>(kOutRate), kOutRate, 1, kFracStep};
    run.groupRows = grouped.rows;
    run.groupRowsPerPhase = 4;
    std::vector<std::int16_t> out(2 * 4096);
    const auto timed = [&](qm::FilterFramesFn fn) {
        return [&run, &out, fn] {
            std::int64_t offset = 0, frac = 0;
            fn(run, offset, frac, out.data(), 4096);
        };
    };
    for (std::size_t f = 0; f + 1 < forms.size(); ++f)
        checks.Time("resample", forms[f].name, "frame", 4096, timed(forms[f].run), timed(reference));
}
