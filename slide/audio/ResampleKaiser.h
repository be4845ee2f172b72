// The band-limited converter's flat low-pass: a Kaiser-windowed sinc whose
// passband ripples no more than its stopband, 92 dB down (at most 0.0003 dB
// in the passband). Its cutoff follows the lower of the two rates; its
// length is what Kaiser's estimate asks for the transition band from 0.9 of
// the lower Nyquist frequency to that frequency, rounded up to whole blocks
// of taps.
#ifndef QM_AUDIO_RESAMPLEKAISER_H
#define QM_AUDIO_RESAMPLEKAISER_H

#include <cstdint>

namespace qm {

class KaiserLowpass {
public:
    // For ratio, the lower rate over the source rate (0 < ratio <= 1).
    explicit KaiserLowpass(double ratio) noexcept;

    // The kernel reaches HalfLength() source frames either side of 0.
    std::int32_t HalfLength() const noexcept { return halfLength_; }
    // The kernel at t source frames from its centre.
    double operator()(double t) const noexcept;

private:
    double cutoff_;  // cycles per source frame, at the middle of the transition band
    double beta_;    // the window's shape
    double i0Beta_;
    std::int32_t halfLength_;
};

// The same kernel for upsampling, the same for every ratio then, tabulated
// once on first use: reading it costs a cubic interpolation instead of a
// Bessel function's series, which makes a table of 160 rows of 128 taps
// (44100 to 48000) 20 times quicker to fill.
class KaiserUpsamplingLowpass {
public:
    static const KaiserUpsamplingLowpass& Get() noexcept;

    std::int32_t HalfLength() const noexcept { return halfLength_; }
    // The kernel at t source frames from its centre, |t| <= HalfLength().
    double operator()(double t) const noexcept;

    static constexpr int kStepsPerFrame = 64;
    // The half length the design takes at ratio 1 (128 taps).
    static constexpr int kMaxHalfLength = 64;

private:
    KaiserUpsamplingLowpass() noexcept;

    std::int32_t halfLength_;
    // The kernel at steps -1 .. kMaxHalfLength * kStepsPerFrame + 2, from
    // value_[0]: 0 from HalfLength() on.
    double value_[kMaxHalfLength * kStepsPerFrame + 4];
};

} // namespace qm

#endif // QM_AUDIO_RESAMPLEKAISER_H
