/*
 * Turns a zero-terminated UTF-16 path into UTF-8 and refuses malformed text instead of replacing
 * it. PathToUtf8 walks the code units, joins surrogate pairs into one code point and has
 * AppendUtf8 add its one to four bytes to the caller's string.
 */
#include "PathUtf8.h"

#include <cstdint>
#include <new>

namespace decmgr {
namespace {

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Trailing bytes carry six bits each, highest first: 0x20AC becomes E2 82 AC. Surrogates must be
// refused by the caller.
void AppendUtf8(std::uint32_t cp, std::string& out)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

} // namespace

bool PathToUtf8(const SDChar16* path, std::string& out) noexcept
{
    if (path == nullptr || path[0] == 0)
        return false;
    try {
        out.clear();
        for (const SDChar16* p = path; *p != 0; ++p) {
            const char16_t c = *p;
            if (IsHighSurrogate(c)) {
                // Reading p[1] is valid at the end too: the terminating zero is there, and it is
                // no low surrogate.
                if (!IsLowSurrogate(p[1]))
                    return false;
                // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
                const std::uint32_t cp = 0x10000u + ((static_cast<std::uint32_t>(c) - 0xD800u) << 10)
                                       + (static_cast<std::uint32_t>(p[1]) - 0xDC00u);
                AppendUtf8(cp, out);
                ++p;
            } else if (IsLowSurrogate(c)) {
                return false;
            } else {
                AppendUtf8(c, out);
            }
        }
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

} // namespace decmgr
