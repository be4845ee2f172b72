// The lines of a title as glyphs in the order they are seen, left to right:
// each line's characters given their bidirectional levels (FriBidi), cut
// into runs of one level and one script, each run shaped with its script
// and direction (HarfBuzz), and the runs put in display order.
#ifndef QM_COMPOSE_TITLELAYOUT_H
#define QM_COMPOSE_TITLELAYOUT_H

#include "TitleFont.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qm::compose {

// A glyph of the font at its pen position from the line's origin (its left
// end on the baseline), in 1/64 pixel, Y down.
struct PlacedGlyph {
    std::uint32_t Glyph = 0;
    std::int32_t X = 0;
    std::int32_t Y = 0;
};

struct LaidLine {
    std::vector<PlacedGlyph> Glyphs;
    std::int32_t Advance = 0; // the line's width: the sum of its glyphs' advances, 1/64 pixel
};

// The lines of `text` (UTF-16, one line per '\n'; an unpaired surrogate
// reads as U+FFFD) in `font` at the size set on it. May throw
// std::bad_alloc.
std::vector<LaidLine> LayOutLines(const TitleFont& font, const std::u16string& text);

} // namespace qm::compose

#endif // QM_COMPOSE_TITLELAYOUT_H
