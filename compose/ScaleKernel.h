// Bilinear scaling of one 8-bit picture plane into a rectangle of another,
// laid over what is there with an opacity: the step of crops (pan and zoom)
// and of pictures placed in a corner.
#ifndef QM_COMPOSE_SCALEKERNEL_H
#define QM_COMPOSE_SCALEKERNEL_H

#include <cstdint>

namespace qm::compose {

// A rectangle on a plane, in that plane's pixels; pixel x covers [x, x + 1).
struct Rect {
    double X = 0.0;
    double Y = 0.0;
    double Width = 0.0;
    double Height = 0.0;
};

// One plane of `width` x `height` samples, rows one after another.
struct Plane {
    std::uint8_t* Samples;
    std::int32_t Width;
    std::int32_t Height;
};
struct ConstPlane {
    const std::uint8_t* Samples;
    std::int32_t Width;
    std::int32_t Height;
};

// Every sample of dst whose centre lies inside `to` becomes the sample of
// src at the matching place inside `from` (centres mapped onto centres,
// bilinear between the four nearest samples with 8-bit weights, samples
// past the edge of `from` or of the plane repeating the edge), mixed with
// what dst holds: (new * alpha + old * (256 - alpha) + 128) >> 8, alpha 0
// to 256 (256 replaces). `to` may reach outside dst; dst and src must not
// overlap.
void ScalePlane(const Plane& dst, const Rect& to, const ConstPlane& src, const Rect& from,
                std::int32_t alpha) noexcept;

// The vertical half of the scaling: mixed[i] = top[i] * (256 - down) +
// bottom[i] * down (down 0 to 256), in the form ComposeKernels.h chose.
void MixRows(std::uint16_t* mixed, const std::uint8_t* top, const std::uint8_t* bottom, std::int32_t count,
             std::int32_t down) noexcept;
// The same, one sample at a time: the reference.
void MixRowsReference(std::uint16_t* mixed, const std::uint8_t* top, const std::uint8_t* bottom,
                      std::int32_t count, std::int32_t down) noexcept;

} // namespace qm::compose

#endif // QM_COMPOSE_SCALEKERNEL_H
