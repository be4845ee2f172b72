// The per-sample steps of transitions and fades on 8-bit picture planes.
// The dissolve and the fade round as FFmpeg's xfade and fade filters do, so
// that a dissolve or a fade here gives the bytes FFmpeg's filters give on
// the same frames; the luma wipe's blend is the dissolve's with a weight
// per sample.
//
// Each step has a plain reference here and vector forms in x86/, chosen at
// run time (ComposeKernels.h); every form gives the reference's bytes.
#ifndef QM_COMPOSE_BLENDKERNEL_H
#define QM_COMPOSE_BLENDKERNEL_H

#include <cstddef>
#include <cstdint>

namespace qm::compose {

// dst[i] = trunc(a[i] * weight + b[i] * (1 - weight)) in single precision
// (weight: the share of a, from 0 to 1). Ranges may be the same but must
// not otherwise overlap.
void Dissolve(std::uint8_t* dst, const std::uint8_t* a, const std::uint8_t* b, std::size_t count,
              float weight) noexcept;
void DissolveReference(std::uint8_t* dst, const std::uint8_t* a, const std::uint8_t* b,
                       std::size_t count, float weight) noexcept;

// dst[i] = ((src[i] - level) * factor + add) >> 16, the fade filter's step
// (factor 0 to 65535: 0 is the level, 65535 nearly the source), for the two
// pairs of level and add below (the vector forms take any pair with add >=
// level * 65535, and leave others to the reference). dst may be src.
void Fade(std::uint8_t* dst, const std::uint8_t* src, std::size_t count, std::int32_t factor,
          std::int32_t level, std::int32_t add) noexcept;
void FadeReference(std::uint8_t* dst, const std::uint8_t* src, std::size_t count, std::int32_t factor,
                   std::int32_t level, std::int32_t add) noexcept;

// The luma wipe's blend: with t = clamp((edge - order[i]) * scale, 0, 1)
// in single precision, dst[i] = trunc(a[i] * (1 - t) + b[i] * t), a the
// outgoing picture. t is exactly 0 or 1 away from the edge's ramp, so
// those samples are a's or b's own. Ranges may be the same but must not
// otherwise overlap.
void LumaBlend(std::uint8_t* dst, const std::uint8_t* a, const std::uint8_t* b, const std::uint16_t* order,
               std::size_t count, float edge, float scale) noexcept;
void LumaBlendReference(std::uint8_t* dst, const std::uint8_t* a, const std::uint8_t* b,
                        const std::uint16_t* order, std::size_t count, float edge, float scale) noexcept;

// The fade filter's constants: luma towards 16 (rounding with 1 << 15),
// chroma towards 128 (with the filter's own constant, which rounds a little
// below one half).
constexpr std::int32_t kLumaBlack = 16;
constexpr std::int32_t kLumaFadeAdd = (16 << 16) + 32768;
constexpr std::int32_t kChromaBlack = 128;
constexpr std::int32_t kChromaFadeAdd = 8421367;

} // namespace qm::compose

#endif // QM_COMPOSE_BLENDKERNEL_H
