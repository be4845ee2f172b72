// UTF-8 to UTF-16 for paths: the library takes UTF-16 paths, the timeline
// and the command line speak UTF-8.
#ifndef SLIDE_RENDER_UTF_H
#define SLIDE_RENDER_UTF_H

#include <string>

namespace render {

// UTF-8 to UTF-16 (code points above U+FFFF become surrogate pairs). An
// invalid sequence becomes U+FFFD; the text is already validated where it
// comes from the JSON parser.
std::u16string Utf8ToUtf16(const std::string& text);

} // namespace render

#endif
