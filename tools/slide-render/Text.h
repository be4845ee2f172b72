// Text drawn on a canvas with FreeType and the DejaVu Sans font of
// Debian's fonts-dejavu-core; on Windows first the copy beside the program.
#ifndef SLIDE_RENDER_TEXT_H
#define SLIDE_RENDER_TEXT_H

#include "Canvas.h"

#include <string>
#include <vector>

namespace render {

class TextPainter {
public:
    // pixels: the font's height in pixels.
    explicit TextPainter(int pixels);
    ~TextPainter();
    TextPainter(const TextPainter&) = delete;
    TextPainter& operator=(const TextPainter&) = delete;

    // False when FreeType or the font is missing; drawing then draws
    // nothing.
    bool Ok() const { return face_ != nullptr; }

    // The advance of UTF-8 text in pixels.
    int Width(const std::string& text);
    // Draws UTF-8 text with its top at y, cut at maxWidth pixels (0: no
    // limit).
    void Draw(Canvas& canvas, int x, int y, const std::string& text, Rgb colour, int maxWidth = 0);

private:
    void* library_ = nullptr;   // FT_Library
    void* face_ = nullptr;      // FT_Face
    std::vector<unsigned char> fontData_;  // a font read into memory, which its face reads from
};

} // namespace render

#endif
