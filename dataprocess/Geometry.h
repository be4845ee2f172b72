// Where the picture goes: the crop rectangle clamped to the source frame, and
// the fit of the cropped picture into the output frame.
#ifndef QM_DATAPROCESS_GEOMETRY_H
#define QM_DATAPROCESS_GEOMETRY_H

#include <QM_SlideDecoder/QM_DataProcess.h>

#include <cstdint>

namespace qm::dp {

struct Rect {
    std::int32_t x, y, width, height;

    bool operator==(const Rect& o) const noexcept
    {
        return x == o.x && y == o.y && width == o.width && height == o.height;
    }
};

// How the cropped picture is fitted to an output of another shape.
enum class FitMode : std::int32_t {
    Inside = SD_FIT_INSIDE,
    Stretch = SD_FIT_STRETCH,
    Fill = SD_FIT_FILL,
};

// The crop rectangle (left, top, right exclusive, bottom exclusive) clamped to
// a width x height frame. Sets inside to false, and answers the whole frame,
// when nothing of the rectangle lies inside the frame.
Rect ClampCrop(const SDRect& crop, std::int32_t width, std::int32_t height, bool& inside) noexcept;

// What is scaled to where: source is a rectangle of the cropped picture
// (all of it but for FitMode::Fill), target a rectangle of the output frame
// (all of it but for FitMode::Inside, which centres it on even coordinates).
struct Placement {
    Rect source;
    Rect target;
};

Placement PlacePicture(std::int32_t sourceWidth, std::int32_t sourceHeight, std::int32_t outputWidth,
                       std::int32_t outputHeight, FitMode mode) noexcept;

} // namespace qm::dp

#endif // QM_DATAPROCESS_GEOMETRY_H
