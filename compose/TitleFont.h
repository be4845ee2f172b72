// A font as titles use it: the file's bytes held in memory, a FreeType face
// that draws its glyphs and a HarfBuzz font that shapes text with it, both
// made of the same bytes so that the glyph ids of the one are the other's.
#ifndef QM_COMPOSE_TITLEFONT_H
#define QM_COMPOSE_TITLEFONT_H

#include "TitleText.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace qm::compose {

class TitleFont {
public:
    // Makes the faces of a font file's bytes: null when FreeType finds no
    // face in them. May throw std::bad_alloc.
    static std::unique_ptr<TitleFont> Open(std::vector<std::uint8_t> bytes);
    ~TitleFont();
    TitleFont(const TitleFont&) = delete;
    TitleFont& operator=(const TitleFont&) = delete;

    // Sets both faces to `pixelsPerEm` (in 1/64 pixel). False when FreeType
    // refuses the size.
    bool SetSize(std::int32_t pixelsPerEm64) noexcept;
    FT_Face Face() const noexcept { return face_; }
    hb_font_t* Shaper() const noexcept { return shaper_; }

private:
    TitleFont() = default;

    std::vector<std::uint8_t> bytes_; // both faces read these for their lifetime
    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
    hb_font_t* shaper_ = nullptr;
};

} // namespace qm::compose

#endif // QM_COMPOSE_TITLEFONT_H
