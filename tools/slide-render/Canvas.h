// An RGB picture the tool draws on: the timeline sheet and the player's
// status line.
#ifndef SLIDE_RENDER_CANVAS_H
#define SLIDE_RENDER_CANVAS_H

#include <cstdint>
#include <vector>

namespace render {

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
};

// Tightly packed RGB24, row after row.
class Canvas {
public:
    Canvas(int width, int height, Rgb background);

    int Width() const { return width_; }
    int Height() const { return height_; }
    std::uint8_t* Row(int y) { return pixels_.data() + static_cast<std::size_t>(y) * Stride(); }
    const std::uint8_t* Row(int y) const { return pixels_.data() + static_cast<std::size_t>(y) * Stride(); }
    int Stride() const { return width_ * 3; }

    // A rectangle, clipped to the canvas.
    void Fill(int x, int y, int w, int h, Rgb colour);
    // colour over the pixel at x, y with coverage 0 (none) to 255 (opaque).
    void Blend(int x, int y, Rgb colour, int coverage);

private:
    int width_;
    int height_;
    std::vector<std::uint8_t> pixels_;
};

} // namespace render

#endif
