// The per-sample steps of transitions and fades on 8-bit picture planes.
// Each rounds as FFmpeg's xfade and fade filters do, so that a dissolve or
// a fade here gives the bytes FFmpeg's filters give on the same frames.
#ifndef QM_COMPOSE_BLENDKERNEL_H
#define QM_COMPOSE_BLENDKERNEL_H

#include <cstddef>
#include <cstdint>

namespace qm::compose {

// dst[i] = trunc(a[i] * weight + b[i] * (1 - weight)) in single precision
// (weight: the share of a, from 0 to 1), four or sixteen samples at a time
// where the target has vectors. Ranges may be the same but must not
// otherwise overlap.
void Dissolve(std::uint8_t* dst, const std::uint8_t* a, const std::uint8_t* b, std::size_t count,
              float weight) noexcept;
// The same, one sample at a time: the reference the fast form is tested
// against.
void DissolveReference(std::uint8_t* dst, const std::uint8_t* a, const std::uint8_t* b,
                       std::size_t count, float weight) noexcept;

// dst[i] = ((src[i] - level) * factor + add) >> 16, the fade filter's step
// (factor 0 to 65535: 0 is the level, 65535 nearly the source), sixteen
// samples at a time where the target has vectors, for the two pairs of
// level and add below (any pair with add >= level * 65535). dst may be
// src.
void Fade(std::uint8_t* dst, const std::uint8_t* src, std::size_t count, std::int32_t factor,
          std::int32_t level, std::int32_t add) noexcept;
// The same, one sample at a time: the reference.
void FadeReference(std::uint8_t* dst, const std::uint8_t* src, std::size_t count, std::int32_t factor,
                   std::int32_t level, std::int32_t add) noexcept;

// The fade filter's constants: luma towards 16 (rounding with 1 << 15),
// chroma towards 128 (with the filter's own constant, which rounds a little
// below one half).
constexpr std::int32_t kLumaBlack = 16;
constexpr std::int32_t kLumaFadeAdd = (16 << 16) + 32768;
constexpr std::int32_t kChromaBlack = 128;
constexpr std::int32_t kChromaFadeAdd = 8421367;

} // namespace qm::compose

#endif // QM_COMPOSE_BLENDKERNEL_H
