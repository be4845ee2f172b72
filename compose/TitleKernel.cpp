#include "TitleKernel.h"

#include "ComposeKernels.h"

namespace qm::compose {

void BlendOver(std::uint8_t* dst, const std::uint8_t* src, const std::uint8_t* alpha, std::size_t count,
               std::int32_t opacity) noexcept
{
    ComposeKernels().titleBlend.run(dst, src, alpha, count, opacity);
}

void BlendOverReference(std::uint8_t* dst, const std::uint8_t* src, const std::uint8_t* alpha, std::size_t count,
                        std::int32_t opacity) noexcept
{
    for (std::size_t i = 0; i < count; ++i) {
        const std::int32_t e = (alpha[i] * opacity) >> 8;
        const std::int32_t t = src[i] * e + dst[i] * (255 - e) + 128;
        dst[i] = static_cast<std::uint8_t>((t + (t >> 8)) >> 8);
    }
}

} // namespace qm::compose
