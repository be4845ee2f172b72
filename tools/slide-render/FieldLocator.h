// Where a field named by its path (video.sources[1].dStart) is written in a
// timeline's text, so that an error about it can give its line and column.
#ifndef SLIDE_RENDER_FIELDLOCATOR_H
#define SLIDE_RENDER_FIELDLOCATOR_H

#include <cstddef>
#include <string>

namespace render {

// The byte offset of the field's key (or, for an array element, of its
// value) in text, which must be valid JSON with comments. False when the
// path is not found or names nothing in the text.
bool LocateField(const std::string& text, const std::string& path, std::size_t& offset);

} // namespace render

#endif
