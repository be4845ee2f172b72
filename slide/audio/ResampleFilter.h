// The taps of the band-limited converter: a Kaiser-windowed sinc low-pass
// whose cutoff follows the lower of the two rates, tabulated by the
// fractional source position an output frame falls on.
//
// Output frame K sits at source frame K * in / out (in lowest terms). Its
// fractional part is one of `out` values; when there are few enough of
// them the table holds one row for each (exact phases). Otherwise it holds
// a row for each of Phases() + 1 evenly spaced positions, and an output
// blends the two rows around it (interpolated phases).
#ifndef QM_AUDIO_RESAMPLEFILTER_H
#define QM_AUDIO_RESAMPLEFILTER_H

#include <cstdint>
#include <memory>

namespace qm {

class ResampleFilter {
public:
    // Passband flat to 0.9 of the lower Nyquist frequency; stopband from
    // that Nyquist frequency on, at least this far down (more where the
    // length, rounded up to whole blocks of taps, affords it). 92 dB keeps
    // a margin over the 90 dB that anything folding back must stay under,
    // and lets 48000 to 44100 fit 128 taps instead of 144.
    static constexpr double kPassbandEdge = 0.9;
    static constexpr double kStopbandDb = 92.0;
    // Most taps a table holds; a table of exact phases that would exceed it
    // interpolates instead.
    static constexpr std::int64_t kMaxTableTaps = std::int64_t{1} << 17;
    static constexpr std::int32_t kMaxInterpolatedPhases = 1024;

    // For a conversion of inRate to outRate source frames per output frame,
    // both positive and in lowest terms. Null when the table cannot be
    // allocated.
    static std::unique_ptr<ResampleFilter> Create(std::int32_t inRate, std::int32_t outRate) noexcept;

    // An output frame's taps start HalfLength() - 1 source frames before its
    // whole source position and reach HalfLength() frames past it.
    std::int32_t HalfLength() const noexcept { return halfLength_; }
    // Taps per row: 2 * HalfLength(), a multiple of kTapBlock.
    std::int32_t RowLength() const noexcept { return rowLength_; }
    bool ExactPhases() const noexcept { return exact_; }
    std::int32_t Phases() const noexcept { return phases_; }
    const float* Row(std::int32_t phase) const noexcept { return taps_ + std::int64_t{phase} * rowLength_; }

private:
    ResampleFilter() = default;

    std::unique_ptr<float[]> storage_;
    float* taps_ = nullptr;  // in storage_, at a 64-byte boundary
    std::int32_t halfLength_ = 0;
    std::int32_t rowLength_ = 0;
    std::int32_t phases_ = 0;
    bool exact_ = false;
};

} // namespace qm

#endif // QM_AUDIO_RESAMPLEFILTER_H
