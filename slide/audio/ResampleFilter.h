// The taps of the band-limited converter: a low-pass whose cutoff follows
// the lower of the two rates, tabulated by the fractional source position
// an output frame falls on. Its passband reaches 0.9 of the lower Nyquist
// frequency, its stopband starts at that frequency, at least 90 dB down.
//
// Two designs meet that. The short one (ResampleLowpass) ripples by up to
// 0.084 dB in the passband and takes about 40 % fewer taps: 80 for 48000 to
// 44100. The flat one (a Kaiser-windowed sinc, 92 dB) ripples by 0.0003 dB
// at most, so that an output frame that falls on a source frame delivers
// that frame's sample unchanged wherever the tone is in the passband. That
// matters where a large share of the outputs fall on source frames (one in
// Phases() of them does): 22050 to 44100 keeps 1.7 dB more SNR at 9 kHz with
// it. Tones at the 16-bit ceiling also measure better through it when
// upsampling (6 kHz 44100 to 48000: 1.5 dB, 1 kHz 22050 to 48000: 0.5 dB). So ratios of few phases and upsampling take the flat design;
// downsampling at other ratios, 48000 to 44100 among them, the short one.
// So does downsampling by a whole factor (96000 to 48000): its outputs all
// fall on source frames, one phase, so no output's gain differs from
// another's, and a third fewer taps (160 against 240) leave the same
// stopband and more SNR (1 kHz: 82.6 dB against 80.2).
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
    // Ratios whose output rate, in lowest terms, is at most this but more
    // than 1 take the flat design (a quarter of their outputs or more fall
    // on source frames, at gains that differ from phase to phase through
    // the short design's ripple), and so does upsampling.
    static constexpr std::int32_t kMaxFlatPhases = 4;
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
    // With exact phases, the rows shifted for groups of four frames and how
    // many a phase has (see audio/ResampleGroups.h): null and 0 for a
    // ratio that has none.
    const float* GroupRows() const noexcept { return groupRows_; }
    std::int32_t GroupRowsPerPhase() const noexcept { return groupRowsPerPhase_; }

private:
    ResampleFilter() = default;

    std::unique_ptr<float[]> storage_;
    float* taps_ = nullptr;  // in storage_, at a 64-byte boundary
    float* groupRows_ = nullptr;  // in storage_, after the rows
    std::int32_t groupRowsPerPhase_ = 0;
    std::int32_t halfLength_ = 0;
    std::int32_t rowLength_ = 0;
    std::int32_t phases_ = 0;
    bool exact_ = false;
};

} // namespace qm

#endif // QM_AUDIO_RESAMPLEFILTER_H
