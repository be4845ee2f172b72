// The step that lays a title over a picture: one 8-bit plane over another
// with an alpha per sample, scaled by the title's opacity of the frame (its
// fades and its track's opacity).
#ifndef QM_COMPOSE_TITLEKERNEL_H
#define QM_COMPOSE_TITLEKERNEL_H

#include <cstddef>
#include <cstdint>

namespace qm::compose {

// With e = (alpha[i] * opacity) >> 8 (opacity 0 to 256, 256 leaves alpha
// as it is) and t = src[i] * e + dst[i] * (255 - e) + 128:
// dst[i] = (t + (t >> 8)) >> 8, which is t / 255 rounded to nearest.
// Sixteen samples at a time where the target has SSE2. The ranges must
// not overlap.
void BlendOver(std::uint8_t* dst, const std::uint8_t* src, const std::uint8_t* alpha, std::size_t count,
               std::int32_t opacity) noexcept;
// The same, one sample at a time: the reference the fast form is tested
// against.
void BlendOverReference(std::uint8_t* dst, const std::uint8_t* src, const std::uint8_t* alpha, std::size_t count,
                        std::int32_t opacity) noexcept;

} // namespace qm::compose

#endif // QM_COMPOSE_TITLEKERNEL_H
