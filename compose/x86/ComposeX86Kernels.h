// The x86 forms of the composition's kernels, each defined in a file built
// for its instruction set; each does what its reference in BlendKernel.h or
// ScaleKernel.h does, with the same bytes.
#ifndef QM_COMPOSE_X86_COMPOSEX86KERNELS_H
#define QM_COMPOSE_X86_COMPOSEX86KERNELS_H

#include <cstddef>
#include <cstdint>

namespace qm::compose {

void DissolveSse2(std::uint8_t* dst, const std::uint8_t* a, const std::uint8_t* b, std::size_t count,
                  float weight) noexcept;
void FadeSse2(std::uint8_t* dst, const std::uint8_t* src, std::size_t count, std::int32_t factor,
              std::int32_t level, std::int32_t add) noexcept;
void LumaBlendSse2(std::uint8_t* dst, const std::uint8_t* a, const std::uint8_t* b, const std::uint16_t* order,
                   std::size_t count, float edge, float scale) noexcept;
void MixRowsSse2(std::uint16_t* mixed, const std::uint8_t* top, const std::uint8_t* bottom, std::int32_t count,
                 std::int32_t down) noexcept;

void DissolveAvx2(std::uint8_t* dst, const std::uint8_t* a, const std::uint8_t* b, std::size_t count,
                  float weight) noexcept;
void FadeAvx2(std::uint8_t* dst, const std::uint8_t* src, std::size_t count, std::int32_t factor,
              std::int32_t level, std::int32_t add) noexcept;
void LumaBlendAvx2(std::uint8_t* dst, const std::uint8_t* a, const std::uint8_t* b, const std::uint16_t* order,
                   std::size_t count, float edge, float scale) noexcept;
void MixRowsAvx2(std::uint16_t* mixed, const std::uint8_t* top, const std::uint8_t* bottom, std::int32_t count,
                 std::int32_t down) noexcept;

} // namespace qm::compose

#endif // QM_COMPOSE_X86_COMPOSEX86KERNELS_H
