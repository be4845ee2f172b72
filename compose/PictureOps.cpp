/*
 * Combines whole YV12 pictures by splitting them into planes and running a sample loop or kernel
 * on each. In the two-picture transitions, weight is the share of a, the outgoing picture, so it
 * falls from 1 to 0 as the transition advances. Planes are found by offset alone, V directly after
 * Y and U after V, so every buffer must be tightly packed at the size given.
 */
#include "PictureOps.h"

#include "BlendKernel.h"

#include <QM_SlideDecoder/QM_Compose.h>

#include <algorithm>
#include <cstring>

namespace qm::compose {

void FadePicture(const Planes& planes, std::uint8_t* dst, const std::uint8_t* src, std::int32_t factor) noexcept
{
    const std::size_t luma = planes.LumaBytes();
    // The two chroma planes are adjacent and share one black level, so a single call fades both.
    const std::size_t chroma = 2 * planes.ChromaBytes();
    Fade(dst, src, luma, factor, kLumaBlack, kLumaFadeAdd);
    Fade(dst + luma, src + luma, chroma, factor, kChromaBlack, kChromaFadeAdd);
}

void DissolvePicture(const Planes& planes, std::uint8_t* dst, const std::uint8_t* a, const std::uint8_t* b,
                     float weight) noexcept
{
    // The weighting is the same for every sample whatever its plane, so the picture is treated as
    // one run of bytes.
    Dissolve(dst, a, b, planes.LumaBytes() + 2 * planes.ChromaBytes(), weight);
}

static float Mix(float a, float b, float weight) noexcept
{
    return a * weight + b * (1.f - weight);
}

static float SmoothStep(float edge0, float edge1, float x) noexcept
{
    // The clamp makes the curve flat outside the edges; the edges must differ, or this divides by
    // zero.
    const float t = std::clamp((x - edge0) / (edge1 - edge0), 0.f, 1.f);
    return t * t * (3.f - 2.f * t);
}

static void DipPlane(std::uint8_t* dst, const std::uint8_t* a, const std::uint8_t* b, std::size_t count,
                     float weight, float colour) noexcept
{
    // The phase by which the two halves overlap, as xfade's fadeblack has it.
    constexpr float kPhase = 0.2f;
    // At weight 1 both factors are 1 and the result is a. At 0.9 this one is 0.5, so a is already
    // half colour. From 0.8 down it is 0 and a is gone. The other factor reaches 0 at weight 0.2,
    // where its half is purely b, and the outer mix fades out the last of the colour by weight 0.
    const float toColour = SmoothStep(1.f - kPhase, 1.f, weight);
    const float fromColour = SmoothStep(kPhase, 1.f, weight);
    for (std::size_t i = 0; i < count; ++i) {
        const float out = Mix(Mix(a[i], colour, toColour), Mix(colour, b[i], fromColour), weight);
        // The cast truncates instead of rounding. With weight in 0 to 1, each mix stays between
        // its inputs, so the result fits a byte.
        dst[i] = static_cast<std::uint8_t>(out);
    }
}

void DipPicture(const Planes& planes, std::uint8_t* dst, const std::uint8_t* a, const std::uint8_t* b,
                float weight, std::uint32_t colour) noexcept
{
    const std::size_t luma = planes.LumaBytes();
    const std::size_t chroma = planes.ChromaBytes();
    const float y = static_cast<float>((colour >> 16) & 0xFF);
    const float u = static_cast<float>((colour >> 8) & 0xFF);
    const float v = static_cast<float>(colour & 0xFF);
    DipPlane(dst, a, b, luma, weight, y);
    // V is stored before U, the reverse of their order in the packed colour.
    DipPlane(dst + luma, a + luma, b + luma, chroma, weight, v);
    DipPlane(dst + luma + chroma, a + luma + chroma, b + luma + chroma, chroma, weight, u);
}

// Rows are copied with memcpy, so dst must not overlap a or b.
static void WipePlane(std::uint8_t* dst, const std::uint8_t* a, const std::uint8_t* b, std::int32_t width,
                      std::int32_t height, float weight, int kind) noexcept
{
    const bool across = kind == CM_TRANSITION_WIPE_LEFT || kind == CM_TRANSITION_WIPE_RIGHT;
    const bool towardsStart = kind == CM_TRANSITION_WIPE_LEFT || kind == CM_TRANSITION_WIPE_UP;
    const float side = static_cast<float>(across ? width : height);
    // For a left wipe on a plane 720 wide at weight 0.25 the edge is 180: columns 0 to 180 come
    // from a and 181 onwards from b.
    const std::int32_t edge = static_cast<std::int32_t>(side * (towardsStart ? weight : 1.f - weight));
    // Beyond the edge: the incoming picture for left and up, the outgoing
    // one for right and down.
    const std::uint8_t* beyond = towardsStart ? b : a;
    const std::uint8_t* before = towardsStart ? a : b;
    const std::size_t row = static_cast<std::size_t>(width);
    for (std::int32_t y = 0; y < height; ++y) {
        const std::size_t at = static_cast<std::size_t>(y) * row;
        if (across) {
            // The column at the edge belongs to the first part, hence the + 1. The edge can equal
            // the width, at weight 1 for a left wipe, and the clamp then keeps the copy within the
            // row.
            const std::size_t split = static_cast<std::size_t>(std::clamp(edge + 1, 0, width));
            std::memcpy(dst + at, before + at, split);
            std::memcpy(dst + at + split, beyond + at + split, row - split);
        } else {
            std::memcpy(dst + at, (y > edge ? beyond : before) + at, row);
        }
    }
}

void WipePicture(const Planes& planes, std::uint8_t* dst, const std::uint8_t* a, const std::uint8_t* b,
                 float weight, int kind) noexcept
{
    const std::size_t luma = planes.LumaBytes();
    const std::size_t chroma = planes.ChromaBytes();
    WipePlane(dst, a, b, planes.Width, planes.Height, weight, kind);
    for (std::size_t offset : {luma, luma + chroma})
        WipePlane(dst + offset, a + offset, b + offset, planes.ChromaWidth(), planes.ChromaHeight(), weight, kind);
}

// Halving in floating point keeps odd positions exact: an X of 5 becomes 2.5, and the scaler
// interpolates the half sample.
static Rect Halved(const Rect& rect) noexcept
{
    return Rect{rect.X / 2.0, rect.Y / 2.0, rect.Width / 2.0, rect.Height / 2.0};
}

void PlacePicture(const Planes& planes, std::uint8_t* dst, const std::uint8_t* src, const Rect& from,
                  const Rect& to, std::int32_t alpha) noexcept
{
    const std::size_t luma = planes.LumaBytes();
    const std::size_t chroma = planes.ChromaBytes();
    // Below alpha 256 the scaler reads dst as the background, so dst must already hold a picture.
    // Samples outside the rectangle are left as they were, and a rectangle without area changes
    // nothing.
    ScalePlane(Plane{dst, planes.Width, planes.Height}, to, ConstPlane{src, planes.Width, planes.Height}, from,
               alpha);
    for (const std::size_t offset : {luma, luma + chroma})
        ScalePlane(Plane{dst + offset, planes.ChromaWidth(), planes.ChromaHeight()}, Halved(to),
                   ConstPlane{src + offset, planes.ChromaWidth(), planes.ChromaHeight()}, Halved(from), alpha);
}

} // namespace qm::compose
