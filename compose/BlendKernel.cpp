/*
 * Blends and fades 8-bit samples: the public functions pass their arguments to the form the kernel
 * table holds, and the Reference functions do the same sums in plain loops, which the table falls
 * back on.
 */
#include "BlendKernel.h"

#include "ComposeKernels.h"

#include <algorithm>

namespace qm::compose {

void Dissolve(std::uint8_t* dst, const std::uint8_t* a, const std::uint8_t* b, std::size_t count,
              float weight) noexcept
{
    ComposeKernels().dissolve.run(dst, a, b, count, weight);
}

void DissolveReference(std::uint8_t* dst, const std::uint8_t* a, const std::uint8_t* b,
                       std::size_t count, float weight) noexcept
{
    const float other = 1.f - weight;
    for (std::size_t i = 0; i < count; ++i) {
        // With a weight of 0.25, a sample of 200 in a and 100 in b gives 50 + 75 = 125; the cast
        // below drops any fraction.
        const float mixed = static_cast<float>(a[i]) * weight + static_cast<float>(b[i]) * other;
        dst[i] = static_cast<std::uint8_t>(mixed);
    }
}

void Fade(std::uint8_t* dst, const std::uint8_t* src, std::size_t count, std::int32_t factor,
          std::int32_t level, std::int32_t add) noexcept
{
    ComposeKernels().fade.run(dst, src, count, factor, level, add);
}

void FadeReference(std::uint8_t* dst, const std::uint8_t* src, std::size_t count, std::int32_t factor,
                   std::int32_t level, std::int32_t add) noexcept
{
    // With level 16, factor 32768 and add kLumaFadeAdd, a sample of 116 gives (3276800 + 1081344)
    // >> 16 = 66, half way to 16.
    for (std::size_t i = 0; i < count; ++i)
        dst[i] = static_cast<std::uint8_t>(((src[i] - level) * factor + add) >> 16);
}

void LumaBlend(std::uint8_t* dst, const std::uint8_t* a, const std::uint8_t* b, const std::uint16_t* order,
               std::size_t count, float edge, float scale) noexcept
{
    ComposeKernels().lumaBlend.run(dst, a, b, order, count, edge, scale);
}

void LumaBlendReference(std::uint8_t* dst, const std::uint8_t* a, const std::uint8_t* b,
                        const std::uint16_t* order, std::size_t count, float edge, float scale) noexcept
{
    for (std::size_t i = 0; i < count; ++i) {
        // With edge 300 and scale 0.01, order 250 gives a t of about 0.5, order 100 is held at 1,
        // and order 300 or more gives 0.
        const float t = std::min(std::max((edge - static_cast<float>(order[i])) * scale, 0.f), 1.f);
        const float mixed = static_cast<float>(a[i]) * (1.f - t) + static_cast<float>(b[i]) * t;
        dst[i] = static_cast<std::uint8_t>(mixed);
    }
}

} // namespace qm::compose
