// The per-plane loops that FFmpeg's scaler does not offer: table lookup,
// fill, copy, 3x3 smoothing and sharpening, mirroring. Each works on a plane
// (or a rectangle of one), in place but for Copy.
#ifndef QM_DATAPROCESS_PLANEOPS_H
#define QM_DATAPROCESS_PLANEOPS_H

#include "ColourTable.h"
#include "FrameLayout.h"

#include <cstdint>

namespace qm::dp {

void ApplyTable(const Plane& plane, const ByteTable& table) noexcept;

void Fill(const Plane& plane, std::uint8_t value) noexcept;

// Copies from into to (both of to's width and height), each sample through
// table when it is given.
void Copy(const Plane& from, const Plane& to, const ByteTable* table = nullptr) noexcept;

// The 3x3 kernel [1 2 1] x [1 2 1] / 16, edges repeated. scratch holds at
// least width x height values.
void Smooth(const Plane& plane, std::uint16_t* scratch) noexcept;

// Unsharp masking with the same kernel: p + (p - smoothed p), clamped.
void Sharpen(const Plane& plane, std::uint16_t* scratch) noexcept;

// Horizontal: every row reversed. Vertical: the rows in reverse order.
void MirrorHorizontally(const Plane& plane) noexcept;
void MirrorVertically(const Plane& plane) noexcept;

} // namespace qm::dp

#endif // QM_DATAPROCESS_PLANEOPS_H
