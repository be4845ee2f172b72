/*
 * Changes 8-bit planes row by row, stepping by stride but touching only width samples, so a plane
 * may be a rectangle inside a larger one. Smooth and Sharpen share two passes: HorizontalSums
 * fills scratch from the whole plane, then ForEachSmoothed adds the rows of sums vertically and
 * passes each result to a lambda that writes the pixel.
 */
#include "PlaneOps.h"

#include <algorithm>
#include <cstring>

namespace qm::dp {
namespace {

std::uint8_t* Row(const Plane& p, std::int32_t y) noexcept
{
    return p.data + std::size_t(y) * std::size_t(p.stride);
}

// scratch row y = the horizontal [1 2 1] sums of plane row y (0..1020).
void HorizontalSums(const Plane& p, std::uint16_t* scratch) noexcept
{
    const std::int32_t w = p.width;
    for (std::int32_t y = 0; y < p.height; ++y) {
        const std::uint8_t* s = Row(p, y);
        std::uint16_t* d = scratch + std::size_t(y) * std::size_t(w);
        // Both neighbours of a lone column are the pixel itself, so its sum is 1 + 2 + 1 times its
        // value; the general code would read s[1] past the row.
        if (w == 1) {
            d[0] = static_cast<std::uint16_t>(4 * s[0]);
            continue;
        }
        // The missing left neighbour repeats s[0], which raises its factor from 2 to 3.
        d[0] = static_cast<std::uint16_t>(3 * s[0] + s[1]);
        for (std::int32_t x = 1; x < w - 1; ++x)
            d[x] = static_cast<std::uint16_t>(s[x - 1] + 2 * s[x] + s[x + 1]);
        d[w - 1] = static_cast<std::uint16_t>(s[w - 2] + 3 * s[w - 1]);
    }
}

// Calls out(row, x, smoothed) for every pixel, row by row; smoothed is the
// 3x3 result of the pixel, computed from the sums in scratch only, so out
// may overwrite the plane.
template <class Out>
void ForEachSmoothed(const Plane& p, const std::uint16_t* scratch, Out out) noexcept
{
    const std::size_t w = std::size_t(p.width);
    for (std::int32_t y = 0; y < p.height; ++y) {
        // Clamping the row index repeats the first and last rows, and also covers a plane of
        // height 1.
        const std::uint16_t* above = scratch + std::size_t(std::max(y - 1, 0)) * w;
        const std::uint16_t* here = scratch + std::size_t(y) * w;
        const std::uint16_t* below = scratch + std::size_t(std::min(y + 1, p.height - 1)) * w;
        std::uint8_t* row = Row(p, y);
        for (std::size_t x = 0; x < w; ++x) {
            // The kernel weights sum to 16, and 8 rounds to nearest. The largest case, 4 * 1020 +
            // 8 = 4088, shifts to 255, so the result fits a byte without clamping.
            const int smoothed = (above[x] + 2 * here[x] + below[x] + 8) >> 4;
            out(row, x, smoothed);
        }
    }
}

} // namespace

void ApplyTable(const Plane& plane, const ByteTable& table) noexcept
{
    for (std::int32_t y = 0; y < plane.height; ++y) {
        std::uint8_t* row = Row(plane, y);
        for (std::int32_t x = 0; x < plane.width; ++x)
            row[x] = table[row[x]];
    }
}

void Fill(const Plane& plane, std::uint8_t value) noexcept
{
    for (std::int32_t y = 0; y < plane.height; ++y)
        std::memset(Row(plane, y), value, std::size_t(plane.width));
}

void Copy(const Plane& from, const Plane& to, const ByteTable* table) noexcept
{
    for (std::int32_t y = 0; y < to.height; ++y) {
        const std::uint8_t* source = Row(from, y);
        std::uint8_t* target = Row(to, y);
        if (table == nullptr) {
            std::memcpy(target, source, std::size_t(to.width));
            continue;
        }
        for (std::int32_t x = 0; x < to.width; ++x)
            target[x] = (*table)[source[x]];
    }
}

void Smooth(const Plane& plane, std::uint16_t* scratch) noexcept
{
    HorizontalSums(plane, scratch);
    ForEachSmoothed(plane, scratch, [](std::uint8_t* row, std::size_t x, int smoothed) {
        row[x] = static_cast<std::uint8_t>(smoothed);
    });
}

// row[x] still holds the original when the lambda reads it, because each pixel is written once and
// the smoothed value comes from scratch. A pixel of 200 with a smoothed value of 100 gives 300,
// clamped to 255.
void Sharpen(const Plane& plane, std::uint16_t* scratch) noexcept
{
    HorizontalSums(plane, scratch);
    ForEachSmoothed(plane, scratch, [](std::uint8_t* row, std::size_t x, int smoothed) {
        row[x] = static_cast<std::uint8_t>(std::clamp(2 * row[x] - smoothed, 0, 255));
    });
}

void MirrorHorizontally(const Plane& plane) noexcept
{
    for (std::int32_t y = 0; y < plane.height; ++y) {
        std::uint8_t* row = Row(plane, y);
        std::reverse(row, row + plane.width);
    }
}

void MirrorVertically(const Plane& plane) noexcept
{
    // The two indices meet in the middle, so each pair is swapped once and the middle row of an
    // odd height stays put.
    for (std::int32_t top = 0, bottom = plane.height - 1; top < bottom; ++top, --bottom)
        std::swap_ranges(Row(plane, top), Row(plane, top) + plane.width, Row(plane, bottom));
}

} // namespace qm::dp
