// The inner loop of the band-limited converter: each output frame is the
// dot product of a row of filter taps with the source frames under it, for
// one or two channels stored as separate planes, rounded to 16 bits. Vector
// forms (AVX-512, and AVX2 with FMA, chosen at run time on x86-64; SSE2;
// NEON) stand beside a plain reference that a test compares them with.
#ifndef QM_AUDIO_RESAMPLEKERNEL_H
#define QM_AUDIO_RESAMPLEKERNEL_H

#include <cstdint>

namespace qm {

// Rows of taps are padded to a multiple of this many taps (64 bytes), so the
// vector forms need no tail and an aligned row never splits a cache line.
constexpr std::int32_t kTapBlock = 16;

// A run of output frames on the grid. Frame k reads the planes from
// `offset` on, for rowLength taps (the planes must be readable that far),
// with the row of its phase `frac` (0 <= frac < outRate): with exact
// phases row frac, otherwise the blend of the rows around frac * phases /
// outRate. Between frames offset grows by wholeStep and frac by fracStep,
// carrying into offset at outRate.
struct FilterRun {
    const float* plane[2];
    std::int32_t planes;       // 1 or 2
    std::int32_t outChannels;  // 1 or 2; a single plane is written to both
    const float* rows;
    std::int32_t rowLength;    // a multiple of kTapBlock
    bool exact;
    std::int32_t phases;
    std::int64_t outRate;
    std::int64_t wholeStep;
    std::int64_t fracStep;
};

// Writes `frames` interleaved frames to out, starting at offset and frac,
// and leaves both at the next frame. Sums are rounded to nearest and
// clamped to 16 bits. A form gives a frame the same bytes whichever frames
// it computes with it, so runs split anywhere give what one run gives.
void FilterFrames(const FilterRun& run, std::int64_t& offset, std::int64_t& frac, std::int16_t* out,
                  std::int64_t frames) noexcept;

// The same, one tap at a time.
void FilterFramesReference(const FilterRun& run, std::int64_t& offset, std::int64_t& frac, std::int16_t* out,
                           std::int64_t frames) noexcept;

// Which form FilterFrames uses on this machine: "avx512", "avx2", "sse2",
// "neon" or "reference".
const char* FilterKernelName() noexcept;

// Every form this machine can run, the one FilterFrames uses first, so that
// a test can compare each with the reference.
using FilterFramesFn = void (*)(const FilterRun&, std::int64_t&, std::int64_t&, std::int16_t*,
                                std::int64_t) noexcept;
struct FilterKernel {
    FilterFramesFn frames;
    const char* name;
};
constexpr std::int32_t kMaxFilterKernels = 4;
std::int32_t FilterKernels(FilterKernel (&kernels)[kMaxFilterKernels]) noexcept;

// Makes FilterFrames use the named form of FilterKernels from now on, so
// that a benchmark can measure a form this processor would not be given
// (AVX2 on a machine with AVX-512). False, and no change, for a form this
// machine does not run. Not for hosts; call it while nothing converts.
bool UseFilterKernel(const char* name) noexcept;

} // namespace qm

#endif // QM_AUDIO_RESAMPLEKERNEL_H
