/*
 * Builds the per-sample order of a luma wipe and applies it at one step. A matte comes either from
 * a formula over the frame or from a picture's brightness, and does not depend on progress, so one
 * matte serves every step of a transition. For each step, LumaEdgeAt turns progress and softness
 * into a threshold and a slope in the matte's own units, and LumaWipePicture passes them to the
 * blend kernel for each plane.
 */
#include "LumaMatte.h"

#include "BlendKernel.h"

#include <QM_SlideDecoder/QM_Compose.h>

#include <algorithm>
#include <cmath>

namespace qm::compose {

constexpr double kPi = 3.14159265358979323846;

double BuiltInMatteValue(int kind, double x, double y, std::int32_t width, std::int32_t height) noexcept
{
    const double across = x / width;
    const double down = y / height;
    const double dx = x - width / 2.0;
    const double dy = y - height / 2.0;
    switch (kind) {
    case CM_MATTE_LEFT_TO_RIGHT:
        return across;
    case CM_MATTE_TOP_TO_BOTTOM:
        return down;
    case CM_MATTE_DIAGONAL:
        return (across + down) / 2.0;
    case CM_MATTE_CIRCLE:
        // The divisor is the distance from centre to corner, so the corner itself gives 1 and the
        // circle reaches the corners last.
        return std::hypot(dx, dy) / std::hypot(width / 2.0, height / 2.0);
    // Any kind not listed above is treated as the clock wipe. A point straight left of the centre
    // has the angle -pi/2, which wraps to 3pi/2 and gives 0.75.
    default: {
        // Clockwise on the screen, whose y grows downwards: 0 straight up,
        // a quarter to the right.
        const double angle = std::atan2(dx, -dy);
        return (angle < 0.0 ? angle + 2.0 * kPi : angle) / (2.0 * kPi);
    }
    }
}

static std::uint16_t OrderOf(double value, bool invert) noexcept
{
    // A value of 1 scales to 65536, which would wrap to 0 in 16 bits and change first instead of
    // last, hence the cap at 65535. It does occur: with a luma width of 5, the third chroma column
    // has its centre at 2.5 * 2 = 5, the full width.
    const double scaled = std::floor(std::clamp(value, 0.0, 1.0) * 65536.0);
    const auto order = static_cast<std::uint16_t>(std::min(scaled, 65535.0));
    return invert ? static_cast<std::uint16_t>(65535 - order) : order;
}

// One plane of a built-in matte; step: the luma pixels per sample.
static void FillBuiltIn(std::vector<std::uint16_t>& order, int kind, bool invert, const Planes& planes,
                        std::int32_t width, std::int32_t height, double step)
{
    order.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    std::size_t at = 0;
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x) {
            // Positions are in luma pixels on every plane, so the luma size stays the divisor for
            // chroma too, and both planes change in step.
            const double value = BuiltInMatteValue(kind, (x + 0.5) * step, (y + 0.5) * step, planes.Width,
                                                   planes.Height);
            order[at++] = OrderOf(value, invert);
        }
}

LumaMatte BuiltInMatte(int kind, bool invert, const Planes& planes)
{
    LumaMatte matte;
    FillBuiltIn(matte.Luma, kind, invert, planes, planes.Width, planes.Height, 1.0);
    FillBuiltIn(matte.Chroma, kind, invert, planes, planes.ChromaWidth(), planes.ChromaHeight(), 2.0);
    return matte;
}

static void FillFromLuma(std::vector<std::uint16_t>& order, const std::uint8_t* luma, std::size_t count,
                         bool invert)
{
    order.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const int level = std::clamp(int(luma[i]), 16, 235) - 16;
        // Adding 109, half of 219, rounds to nearest. Luma 126 gives level 110 and the order
        // 32917; 235 gives exactly 65535. The largest product, 219 * 65535, fits in an int.
        const auto value = static_cast<std::uint16_t>((level * 65535 + 219 / 2) / 219);
        order[i] = invert ? static_cast<std::uint16_t>(65535 - value) : value;
    }
}

LumaMatte MatteFromPicture(const std::uint8_t* picture, bool invert, const Planes& planes)
{
    LumaMatte matte;
    FillFromLuma(matte.Luma, picture, planes.LumaBytes(), invert);
    std::vector<std::uint8_t> small(planes.ChromaBytes());
    const Rect whole{0.0, 0.0, double(planes.Width), double(planes.Height)};
    const Rect half{0.0, 0.0, double(planes.ChromaWidth()), double(planes.ChromaHeight())};
    // At alpha 256 the scaled samples replace what is in the buffer, so its initial zeros do not
    // mix in.
    ScalePlane(Plane{small.data(), planes.ChromaWidth(), planes.ChromaHeight()}, half,
               ConstPlane{picture, planes.Width, planes.Height}, whole, 256);
    FillFromLuma(matte.Chroma, small.data(), small.size(), invert);
    return matte;
}

LumaEdge LumaEdgeAt(float progress, double softness) noexcept
{
    constexpr double kHardScale = 16777216.0; // 2^24
    // The test keeps a softness of 0 out of the division, and the minimum keeps a tiny softness
    // from exceeding the hard edge's slope.
    const double scale = softness > 0.0 ? std::min(kHardScale, 1.0 / (softness * 65536.0)) : kHardScale;
    // At progress 0.5 and softness 0.25 the edge is 0.5 * 1.25 * 65536 = 40960 and the scale 1 /
    // 16384, so the ramp spans the orders 24576 to 40960.
    return LumaEdge{static_cast<float>(double(progress) * (1.0 + softness) * 65536.0), static_cast<float>(scale)};
}

void LumaWipePicture(const Planes& planes, std::uint8_t* dst, const std::uint8_t* a, const std::uint8_t* b,
                     const LumaMatte& matte, const LumaEdge& edge) noexcept
{
    const std::size_t luma = planes.LumaBytes();
    const std::size_t chroma = planes.ChromaBytes();
    LumaBlend(dst, a, b, matte.Luma.data(), luma, edge.Edge, edge.Scale);
    for (const std::size_t offset : {luma, luma + chroma})
        LumaBlend(dst + offset, a + offset, b + offset, matte.Chroma.data(), chroma, edge.Edge, edge.Scale);
}

} // namespace qm::compose
