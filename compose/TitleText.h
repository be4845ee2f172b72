// Titles as pictures: a font read once per file, and the picture of one
// title clip (its lines laid out, shaped and drawn with outline and shadow)
// made once while the clip shows. The build without text layout has the
// same functions, answering CM_ERROR_UNSUPPORTED.
#ifndef QM_COMPOSE_TITLETEXT_H
#define QM_COMPOSE_TITLETEXT_H

#include <QM_SlideDecoder/QM_Compose.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qm::compose {

// A font file's bytes and the faces made of them; used on the thread of
// the composition that holds it.
class TitleFont;

// Whether this build lays out text at all.
bool TitlesAvailable() noexcept;

// Reads the font file at `path` (null: the library's default font) and
// checks that it holds a face. CM_OK with *font set, CM_ERROR_SOURCE (it
// cannot be read or holds no face), CM_ERROR_UNSUPPORTED (no text layout
// in this build). May throw std::bad_alloc.
std::int32_t LoadTitleFont(const char16_t* path, std::shared_ptr<TitleFont>& font);

// A title drawn once: straight (not premultiplied) colour and alpha in a
// box of the output frame, 4:2:0 like the frames. X and Y are even, so the
// chroma samples of the box sit on the frame's; the box lies inside the
// frame, and is empty (Width or Height 0) where nothing is drawn.
struct TitlePicture {
    std::int32_t X = 0;
    std::int32_t Y = 0;
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    std::vector<std::uint8_t> Luma;        // Width x Height
    std::vector<std::uint8_t> Alpha;       // Width x Height, 0 transparent to 255 opaque
    std::vector<std::uint8_t> U;           // ChromaWidth() x ChromaHeight()
    std::vector<std::uint8_t> V;
    std::vector<std::uint8_t> ChromaAlpha; // the mean of the Alpha samples under each chroma sample

    std::int32_t ChromaWidth() const noexcept { return (Width + 1) / 2; }
    std::int32_t ChromaHeight() const noexcept { return (Height + 1) / 2; }
    bool Empty() const noexcept { return Width <= 0 || Height <= 0; }
};

// Draws `text` (UTF-16, lines at '\n') in `font` as params say into
// *picture, for a frame of width x height. CM_OK, CM_ERROR_NO_MEMORY, or
// CM_ERROR_UNSUPPORTED.
std::int32_t RenderTitle(TitleFont& font, const std::u16string& text, const CMTitleParams& params,
                         std::int32_t width, std::int32_t height, TitlePicture& picture) noexcept;

} // namespace qm::compose

#endif // QM_COMPOSE_TITLETEXT_H
