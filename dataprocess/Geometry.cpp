/*
 * Computes the crop and fit rectangles in integer arithmetic. ClampCrop cuts the crop to the
 * frame; PlacePicture starts with the whole source going to the whole output, then shrinks one
 * side of the target for Inside or of the source for Fill. Stretch and equal shapes keep the
 * starting rectangles.
 */
#include "Geometry.h"

#include <algorithm>

namespace qm::dp {
namespace {

// a * b / c rounded to nearest, for positive sides of at most kMaxFrameSide.
std::int32_t ScaleSide(std::int32_t a, std::int32_t b, std::int32_t c) noexcept
{
    // Adding c before dividing by 2c rounds to nearest, and 64 bits hold the doubled product: 640
    // * 1080 / 1920 becomes 1384320 / 3840 = 360.
    const std::int64_t n = 2 * std::int64_t(a) * std::int64_t(b) + c;
    return static_cast<std::int32_t>(n / (2 * std::int64_t(c)));
}

std::int32_t EvenCentre(std::int32_t outer, std::int32_t inner) noexcept
{
    // Clearing the lowest bit makes the offset even, so it falls on a whole 4:2:0 chroma sample:
    // 480 around 358 gives 61, then 60.
    return ((outer - inner) / 2) & ~1;
}

} // namespace

Rect ClampCrop(const SDRect& crop, std::int32_t width, std::int32_t height, bool& inside) noexcept
{
    const std::int32_t left = std::clamp(crop.left, 0, width);
    const std::int32_t top = std::clamp(crop.top, 0, height);
    const std::int32_t right = std::clamp(crop.right, 0, width);
    const std::int32_t bottom = std::clamp(crop.bottom, 0, height);
    inside = left < right && top < bottom;
    if (!inside)
        return Rect{0, 0, width, height};
    return Rect{left, top, right - left, bottom - top};
}

Placement PlacePicture(std::int32_t sourceWidth, std::int32_t sourceHeight, std::int32_t outputWidth,
                       std::int32_t outputHeight, FitMode mode) noexcept
{
    Placement p{{0, 0, sourceWidth, sourceHeight}, {0, 0, outputWidth, outputHeight}};
    // Cross products compare the shapes without division: 1920x1080 into 640x480 gives 921600
    // against 691200, so the source is wider. Inside then yields a 640x360 target at y 60, Fill a
    // 1440x1080 source at x 240.
    const std::int64_t sourceShape = std::int64_t(sourceWidth) * outputHeight;
    const std::int64_t outputShape = std::int64_t(outputWidth) * sourceHeight;
    const bool sourceWider = sourceShape > outputShape;
    if (mode == FitMode::Inside && sourceShape != outputShape) {
        if (sourceWider) {
            p.target.height = std::max(1, ScaleSide(outputWidth, sourceHeight, sourceWidth));
            p.target.y = EvenCentre(outputHeight, p.target.height);
        } else {
            p.target.width = std::max(1, ScaleSide(outputHeight, sourceWidth, sourceHeight));
            p.target.x = EvenCentre(outputWidth, p.target.width);
        }
    } else if (mode == FitMode::Fill && sourceShape != outputShape) {
        if (sourceWider) {
            p.source.width = std::max(1, ScaleSide(sourceHeight, outputWidth, outputHeight));
            p.source.x = EvenCentre(sourceWidth, p.source.width);
        } else {
            p.source.height = std::max(1, ScaleSide(sourceWidth, outputHeight, outputWidth));
            p.source.y = EvenCentre(sourceHeight, p.source.height);
        }
    }
    return p;
}

} // namespace qm::dp
