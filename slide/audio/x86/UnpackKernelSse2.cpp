// The converter's input step in SSE2: four stereo frames (eight mono ones)
// at a time; the reference finishes the tail.
#include "audio/UnpackKernel.h"
#include "audio/x86/X86Kernels.h"

#include <emmintrin.h>

namespace qm {
namespace {

// Four interleaved stereo frames as 32-bit lanes: the left samples sit in
// the low halves (shifted up and back to extend their sign), the right ones
// in the high halves.
inline __m128i Lefts(__m128i frames) noexcept
{
    return _mm_srai_epi32(_mm_slli_epi32(frames, 16), 16);
}

inline __m128i Rights(__m128i frames) noexcept
{
    return _mm_srai_epi32(frames, 16);
}

// x / 2 in four lanes, truncated toward zero as C++ divides: adding 1 to the negative ones before the
// arithmetic shift rounds toward zero rather than down.
inline __m128i Halves(__m128i x) noexcept
{
    return _mm_srai_epi32(_mm_sub_epi32(x, _mm_srai_epi32(x, 31)), 1);
}

// The frames done.
std::int64_t UnpackPacked(const std::int16_t* in, std::int64_t frames, std::int32_t inChannels,
                          std::int32_t planes, float* first, float* second) noexcept
{
    std::int64_t i = 0;
    if (inChannels == 1) {
        for (; i + 8 <= frames; i += 8) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
            _mm_storeu_ps(first + i, _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(x, x), 16)));
            _mm_storeu_ps(first + i + 4, _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpackhi_epi16(x, x), 16)));
        }
    } else if (planes == 2) {
        for (; i + 4 <= frames; i += 4) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * i));
            _mm_storeu_ps(first + i, _mm_cvtepi32_ps(Lefts(x)));
            _mm_storeu_ps(second + i, _mm_cvtepi32_ps(Rights(x)));
        }
    } else {
        for (; i + 4 <= frames; i += 4) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * i));
            const __m128i mono = _mm_add_epi32(Halves(Lefts(x)), Halves(Rights(x)));
            _mm_storeu_ps(first + i, _mm_cvtepi32_ps(mono));
        }
    }
    return i;
}

} // namespace

void UnpackToPlanesSse2(const std::int16_t* in, std::int64_t frames, std::int32_t inChannels, std::int32_t planes,
                        float* first, float* second) noexcept
{
    const std::int64_t done = UnpackPacked(in, frames, inChannels, planes, first, second);
    UnpackToPlanesReference(in + done * inChannels, frames - done, inChannels, planes, first + done,
                            planes == 2 ? second + done : second);
}

} // namespace qm
