// The text painter of a build without FreeType (the Windows cross build):
// as Text.h says of a missing font, it measures and draws nothing, so the
// sheet comes out without its labels.
#include "Text.h"

namespace render {

TextPainter::TextPainter(int) {}

TextPainter::~TextPainter() = default;

int TextPainter::Width(const std::string&) { return 0; }

void TextPainter::Draw(Canvas&, int, int, const std::string&, Rgb, int) {}

} // namespace render
