// UTF-16 paths from hosts, as the UTF-8 file names FFmpeg opens.
#ifndef QM_DECMGR_PATHUTF8_H
#define QM_DECMGR_PATHUTF8_H

#include <QM_SlideDecoder/QM_SlideDecoder.h>

#include <string>

namespace decmgr {

// Converts the null-terminated UTF-16 path to UTF-8 into out. Returns false,
// leaving out unspecified, for a null or empty path, an unpaired surrogate,
// or when memory runs out. Never throws.
bool PathToUtf8(const SDChar16* path, std::string& out) noexcept;

} // namespace decmgr

#endif
