// The inner loop of the band-limited converter: each output frame is the
// dot product of a row of filter taps with the source frames under it, for
// one or two channels stored as separate planes, rounded to 16 bits. Vector
// forms (AVX-512, AVX2 and SSE2 in x86/, NEON in arm/) stand
// beside the plain reference here, each giving the reference's bytes;
// audio/AudioKernels.h chooses one at run time, and tests/kernels checks
// each against the reference.
#ifndef QM_AUDIO_RESAMPLEKERNEL_H
#define QM_AUDIO_RESAMPLEKERNEL_H

#include <cstdint>

namespace qm {

// Rows of taps are padded to a multiple of this many taps (64 bytes), so the
// vector forms need no tail and an aligned row never splits a cache line.
constexpr std::int32_t kTapBlock = 16;
// Taps a row of FilterRun::groupRows holds beyond rowLength: room for a
// shift of up to seven frames, and 32 bytes, so that each row starts where
// the one before it did within a 32-byte boundary.
constexpr std::int32_t kGroupPad = 8;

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
    // With exact phases, optionally (see audio/ResampleGroups.h): the rows
    // again, each shifted by its frame's distance from the first of its
    // group of four, the groups starting at output frames whose index is a
    // multiple of four; groupRowsPerPhase rows of rowLength + kGroupPad
    // taps per phase, from a 32-byte boundary; groupPlace, the run's first
    // frame's index mod 4, where frac is that index times fracStep mod
    // outRate. Null where the table has none; the forms that do not read
    // them give the same bytes.
    const float* groupRows = nullptr;
    std::int32_t groupRowsPerPhase = 0;
    std::int64_t groupPlace = 0;
};

// Writes `frames` interleaved frames to out, starting at offset and frac,
// and leaves both at the next frame. Every form computes each sum in one
// order, so that the bytes do not depend on the processor, nor on where a
// run splits:
// - an interpolated tap is a + w * (b - a) of the rows a and b around the
//   phase, each operation rounded to float (no operation anywhere is a
//   fused multiply-add);
// - tap i times sample i, rounded, is added to lane i mod kTapBlock, the
//   lanes starting at zero and each adding its products in the order of i;
// - the sixteen lanes s are added as q[e] = (s[e] + s[8 + e]) +
//   (s[4 + e] + s[12 + e]) for e < 4, and then (q[0] + q[1]) + (q[2] + q[3]);
// - the sum is clamped to 16 bits and rounded to nearest, ties to even.
void FilterFrames(const FilterRun& run, std::int64_t& offset, std::int64_t& frac, std::int16_t* out,
                  std::int64_t frames) noexcept;

// The same, one tap at a time.
void FilterFramesReference(const FilterRun& run, std::int64_t& offset, std::int64_t& frac, std::int16_t* out,
                           std::int64_t frames) noexcept;

using FilterFramesFn = void (*)(const FilterRun&, std::int64_t&, std::int64_t&, std::int16_t*,
                                std::int64_t) noexcept;

// Which form FilterFrames uses: "avx512", "avx2", "sse2", "neon" or
// "reference" (see audio/AudioKernels.h).
const char* FilterKernelName() noexcept;

} // namespace qm

#endif // QM_AUDIO_RESAMPLEKERNEL_H
