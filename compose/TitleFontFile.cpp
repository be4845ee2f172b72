// The font file by a UTF-8 name: the host's path converted, or the default
// font's path fixed when the library is built (QM_TITLE_DEFAULT_FONT).
#include "TitleFontFile.h"

#include <common/Utf16.h>

#include <fstream>
#include <iterator>
#include <string>

namespace qm::compose {

std::vector<std::uint8_t> ReadTitleFontFile(const char16_t* path)
{
    std::string name;
    if (path == nullptr)
        name = QM_TITLE_DEFAULT_FONT;
    else if (!utf16::PathToUtf8(path, name))
        return {};
    std::ifstream in(name, std::ios::binary);
    if (!in)
        return {};
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return {};
    return bytes;
}

} // namespace qm::compose
