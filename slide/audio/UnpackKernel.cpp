#include "audio/UnpackKernel.h"

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define QM_UNPACK_SSE2 1
#endif

namespace qm {
namespace {

#if defined(QM_UNPACK_SSE2)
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

// Four frames at a time (eight for mono); returns the frames done, which
// the reference finishes.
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
#endif

} // namespace

void UnpackToPlanes(const std::int16_t* in, std::int64_t frames, std::int32_t inChannels, std::int32_t planes,
                    float* first, float* second) noexcept
{
    std::int64_t done = 0;
#if defined(QM_UNPACK_SSE2)
    done = UnpackPacked(in, frames, inChannels, planes, first, second);
#endif
    UnpackToPlanesReference(in + done * inChannels, frames - done, inChannels, planes, first + done,
                            planes == 2 ? second + done : second);
}

void UnpackToPlanesReference(const std::int16_t* in, std::int64_t frames, std::int32_t inChannels,
                             std::int32_t planes, float* first, float* second) noexcept
{
    if (planes == 2) {
        for (std::int64_t i = 0; i < frames; ++i) {
            first[i] = in[2 * i];
            second[i] = in[2 * i + 1];
        }
    } else if (inChannels == 2) {
        for (std::int64_t i = 0; i < frames; ++i)
            first[i] = static_cast<float>(in[2 * i] / 2 + in[2 * i + 1] / 2);
    } else {
        for (std::int64_t i = 0; i < frames; ++i)
            first[i] = in[i];
    }
}

} // namespace qm
