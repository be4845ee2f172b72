// The luma wipe: the order in which each sample of a picture changes from
// the outgoing clip to the incoming one (its matte), and the picture at one
// step of the wipe.
//
// A matte holds, for every sample of the luma plane and of the chroma
// planes (at their own half size), an order value M from 0 to 65535, the
// matte value M / 65536. At the progress P (the incoming clip's share,
// step / length) and the softness s (0 to 1), the edge sits at
// u = P * (1 + s): a sample whose matte value lies at or beyond u still
// shows the outgoing clip, one below u - s the incoming one, and between
// the two it takes the incoming clip's share (u - m) / s. At P = 0 every
// sample is the outgoing clip's; the ramp reaches the last sample as P
// reaches 1. With s = 0 the edge is hard: a sample changes on the first
// step whose P passes its matte value.
#ifndef QM_COMPOSE_LUMAMATTE_H
#define QM_COMPOSE_LUMAMATTE_H

#include "PictureOps.h"

#include <cstdint>
#include <vector>

namespace qm::compose {

struct LumaMatte {
    std::vector<std::uint16_t> Luma;   // one order per luma sample
    std::vector<std::uint16_t> Chroma; // one per chroma sample, both chroma planes
};

// The matte value, 0 to below 1, of a built-in matte (CM_MATTE_*) at the
// point (x, y) of a width x height frame, in luma pixels: by column, by
// row, by the sum of the two fractions, by the distance from the centre
// over the corner's, or by the angle clockwise from 12 o'clock.
double BuiltInMatteValue(int kind, double x, double y, std::int32_t width, std::int32_t height) noexcept;

// A built-in matte of the planes' size: each sample's value at its centre
// (a chroma sample's centre is the centre of the 2x2 luma samples it
// covers), as the order floor(value * 65536); inverted, 65535 minus that.
// May throw std::bad_alloc.
LumaMatte BuiltInMatte(int kind, bool invert, const Planes& planes);

// A matte from a picture's luma (a YV12 picture of the planes' size, the
// matte file as a slide shows it): video range stretched to the order,
// (clamp(Y, 16, 235) - 16) * 65535 / 219 rounded, so that black changes
// first and white last; the chroma planes' order from the luma scaled to
// their size as a crop is (ScalePlane). May throw std::bad_alloc.
LumaMatte MatteFromPicture(const std::uint8_t* picture, bool invert, const Planes& planes);

// What LumaBlend takes at the progress and the softness: the edge
// u * 65536 in order units, and 1 / (s * 65536), at most 2^24 (the hard
// edge's: a sample below the edge then takes a share of 1, since its
// distance to the edge is at least 2^-23 for every edge of a transition of
// fewer than 65536 frames).
struct LumaEdge {
    float Edge;
    float Scale;
};
LumaEdge LumaEdgeAt(float progress, double softness) noexcept;

// dst = the wipe from a to b at the edge, on every plane (the chroma planes
// with the matte's chroma order).
void LumaWipePicture(const Planes& planes, std::uint8_t* dst, const std::uint8_t* a, const std::uint8_t* b,
                     const LumaMatte& matte, const LumaEdge& edge) noexcept;

} // namespace qm::compose

#endif // QM_COMPOSE_LUMAMATTE_H
