// Reading a title's font file whole, by the host's UTF-16 path or, for a
// title that names none, the library's default font: a file of the system
// on Linux, the copy beside the DLL on Windows.
#ifndef QM_COMPOSE_TITLEFONTFILE_H
#define QM_COMPOSE_TITLEFONTFILE_H

#include <cstdint>
#include <vector>

namespace qm::compose {

// The bytes of the font file at `path` (null: the default font), empty
// when it cannot be read. May throw std::bad_alloc.
std::vector<std::uint8_t> ReadTitleFontFile(const char16_t* path);

} // namespace qm::compose

#endif // QM_COMPOSE_TITLEFONTFILE_H
