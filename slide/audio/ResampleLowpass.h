// The band-limited converter's low-pass as a continuous function of time, in
// periods of the lower of the two rates, so that one kernel serves every
// ratio: a conversion samples it at its phases, stretched by the ratio when
// it downsamples.
//
// It is the minimax design, over kSpan periods, of a low-pass flat to 0.9
// of the Nyquist frequency and stopped from that frequency on (Lawson's
// iteratively reweighted least squares, on a sum of cosines that vanish at
// the ends). A window design ripples as much in the passband as in the
// stopband; this one puts up to 0.084 dB of ripple in the passband and keeps
// the stopband at least 91 dB down, which takes about 40 % fewer taps for
// the same transition band.
#ifndef QM_AUDIO_RESAMPLELOWPASS_H
#define QM_AUDIO_RESAMPLELOWPASS_H

namespace qm {

class ResampleLowpass {
public:
    // The kernel is zero beyond kSpan / 2 periods either side of 0. 73.5 is
    // the most that fits 48000 to 44100, the commonest conversion, in 80
    // taps (73.5 * 48000 / 44100 = 80).
    static constexpr double kSpan = 73.5;
    static constexpr double kPassbandEdge = 0.45;  // cycles per period: 0.9 of Nyquist
    static constexpr double kStopbandEdge = 0.5;

    // The kernel, designed on first use (a few milliseconds, once per
    // process).
    static const ResampleLowpass& Get() noexcept;

    // The kernel at t periods from its centre; its integral is about 1.
    double operator()(double t) const noexcept;

    // Steps per period of the tables the kernel is read from.
    static constexpr int kStepsPerPeriod = 64;
    static constexpr int kSteps = static_cast<int>(kSpan / 2 * kStepsPerPeriod);

private:
    ResampleLowpass() noexcept;

    // The kernel and its slope at every step from 0 to kSpan / 2, between
    // which operator() interpolates by cubic Hermite polynomials.
    double value_[kSteps + 1];
    double slope_[kSteps + 1];
};

} // namespace qm

#endif // QM_AUDIO_RESAMPLELOWPASS_H
