// Whole YV12 pictures of one size put together: the steps of the
// transitions and of the fades, plane by plane.
#ifndef QM_COMPOSE_PICTUREOPS_H
#define QM_COMPOSE_PICTUREOPS_H

#include "ScaleKernel.h"

#include <cstdint>

namespace qm::compose {

// The planes of a width x height YV12 picture, tightly packed: Y, then V,
// then U.
struct Planes {
    std::int32_t Width = 0;
    std::int32_t Height = 0;

    std::int32_t ChromaWidth() const noexcept { return (Width + 1) / 2; }
    std::int32_t ChromaHeight() const noexcept { return (Height + 1) / 2; }
    std::uint64_t LumaBytes() const noexcept { return std::uint64_t(Width) * std::uint64_t(Height); }
    std::uint64_t ChromaBytes() const noexcept
    {
        return std::uint64_t(ChromaWidth()) * std::uint64_t(ChromaHeight());
    }
};

// dst = src faded towards black by the fade filter's factor (0 black, 65535
// unchanged). dst may be src.
void FadePicture(const Planes& planes, std::uint8_t* dst, const std::uint8_t* src, std::int32_t factor) noexcept;

// dst = a * weight + b * (1 - weight), xfade's fade.
void DissolvePicture(const Planes& planes, std::uint8_t* dst, const std::uint8_t* a, const std::uint8_t* b,
                     float weight) noexcept;

// xfade's fadeblack with the colour 0x00YYUUVV in place of black: a goes to
// the colour and the colour to b, the two phases overlapping.
void DipPicture(const Planes& planes, std::uint8_t* dst, const std::uint8_t* a, const std::uint8_t* b,
                float weight, std::uint32_t colour) noexcept;

// xfade's wipes (CM_TRANSITION_WIPE_*): on each plane, the edge sits at
// trunc(side * weight) (left, up) or trunc(side * (1 - weight)) (right,
// down) of that plane's own width or height; samples beyond it (x > edge,
// or y > edge) come from one picture, the others from the other.
void WipePicture(const Planes& planes, std::uint8_t* dst, const std::uint8_t* a, const std::uint8_t* b,
                 float weight, int kind) noexcept;

// Scales the part `from` of src (a picture of the same size, in luma
// pixels) into the rectangle `to` of dst (luma pixels, may reach outside),
// laid over dst with alpha (0 to 256, 256 replaces): each plane with its
// own ScalePlane, the chroma planes at half the rectangles.
void PlacePicture(const Planes& planes, std::uint8_t* dst, const std::uint8_t* src, const Rect& from,
                  const Rect& to, std::int32_t alpha) noexcept;

} // namespace qm::compose

#endif // QM_COMPOSE_PICTUREOPS_H
