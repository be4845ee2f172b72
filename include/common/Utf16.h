// UTF-16 text from hosts as UTF-8, under one of two policies named by what
// the text is for:
//   Utf16Policy::kStrict   paths. An unpaired surrogate refuses the whole
//                          text: such a path names no file, and a repaired
//                          one could name a different file.
//   Utf16Policy::kReplace  log text. Each unpaired surrogate becomes U+FFFD,
//                          so one bad unit never costs the whole line.
#ifndef QM_COMMON_UTF16_H
#define QM_COMMON_UTF16_H

#include <new>
#include <string>

namespace qm::utf16 {

enum class Utf16Policy { kStrict, kReplace };

constexpr char32_t kReplacementCharacter = 0xFFFD;

inline bool IsHighSurrogate(char32_t c) noexcept { return c >= 0xD800 && c <= 0xDBFF; }
inline bool IsLowSurrogate(char32_t c) noexcept { return c >= 0xDC00 && c <= 0xDFFF; }
inline bool IsSurrogate(char32_t c) noexcept { return c >= 0xD800 && c <= 0xDFFF; }

// Decodes the code point at p (not the terminator) and moves p past it. An
// unpaired surrogate comes back as itself (IsSurrogate is then true): the
// caller's policy decides what it becomes.
inline char32_t NextCodePoint(const char16_t*& p) noexcept
{
    const char16_t first = *p++;
    if (IsHighSurrogate(first) && IsLowSurrogate(*p)) {
        const char16_t second = *p++;
        return 0x10000 + ((static_cast<char32_t>(first) - 0xD800) << 10) + (static_cast<char32_t>(second) - 0xDC00);
    }
    return first;
}

// NextCodePoint with the replacing policy: never a surrogate.
inline char32_t NextCodePointReplacing(const char16_t*& p) noexcept
{
    const char32_t c = NextCodePoint(p);
    return IsSurrogate(c) ? kReplacementCharacter : c;
}

// Appends the UTF-8 form of the code point c (at most U+10FFFF, not a
// surrogate). May throw std::bad_alloc.
inline void AppendCodePoint(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Appends the null-terminated text to out as UTF-8. With kStrict it stops
// at the first unpaired surrogate and returns false (out then holds what
// came before it); with kReplace it always returns true. May throw
// std::bad_alloc.
inline bool AppendUtf8(std::string& out, const char16_t* text, Utf16Policy policy)
{
    for (const char16_t* p = text; *p != 0;) {
        char32_t c = NextCodePoint(p);
        if (IsSurrogate(c)) {
            if (policy == Utf16Policy::kStrict)
                return false;
            c = kReplacementCharacter;
        }
        AppendCodePoint(out, c);
    }
    return true;
}

// A host's null-terminated path as the UTF-8 file name to open, under the
// strict policy. Returns false, leaving out unspecified, for a null or empty
// path, an unpaired surrogate, or when memory runs out. Never throws.
inline bool PathToUtf8(const char16_t* path, std::string& out) noexcept
{
    if (path == nullptr || path[0] == 0)
        return false;
    try {
        out.clear();
        return AppendUtf8(out, path, Utf16Policy::kStrict);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

} // namespace qm::utf16

#endif // QM_COMMON_UTF16_H
