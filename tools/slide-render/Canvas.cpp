/*
 * Keeps a packed 8-bit RGB picture in memory and draws solid rectangles and single blended pixels
 * on it. The constructor sizes the buffer from the clamped width and height, then paints it
 * through Fill. Both drawing methods clip for themselves, because Row computes a pointer without
 * checking y.
 */
#include "Canvas.h"

#include <algorithm>

namespace render {

Canvas::Canvas(int width, int height, Rgb background)
    : width_(std::max(width, 1)), height_(std::max(height, 1)),
      pixels_(static_cast<std::size_t>(width_) * height_ * 3)
{
    Fill(0, 0, width_, height_, background);
}

void Canvas::Fill(int x, int y, int w, int h, Rgb colour)
{
    const int x0 = std::max(x, 0), x1 = std::min(x + w, width_);
    const int y0 = std::max(y, 0), y1 = std::min(y + h, height_);
    for (int row = y0; row < y1; ++row) {
        std::uint8_t* p = Row(row) + x0 * 3;
        for (int col = x0; col < x1; ++col, p += 3) {
            p[0] = colour.r;
            p[1] = colour.g;
            p[2] = colour.b;
        }
    }
}

void Canvas::Blend(int x, int y, Rgb colour, int coverage)
{
    if (x < 0 || y < 0 || x >= width_ || y >= height_ || coverage <= 0)
        return;
    std::uint8_t* p = Row(y) + x * 3;
    const int a = std::min(coverage, 255);
    // Adding 127 rounds to nearest: 200 over 100 at coverage 129 gives 38527 / 255 = 151, where
    // plain truncation gives 150.
    p[0] = static_cast<std::uint8_t>((colour.r * a + p[0] * (255 - a) + 127) / 255);
    p[1] = static_cast<std::uint8_t>((colour.g * a + p[1] * (255 - a) + 127) / 255);
    p[2] = static_cast<std::uint8_t>((colour.b * a + p[2] * (255 - a) + 127) / 255);
}

} // namespace render
