// Owned copies of the UTF-16 paths that hosts pass in.
#ifndef QM_SLIDE_WIDESTRING_H
#define QM_SLIDE_WIDESTRING_H

#include <QM_SlideDecoder/QM_SlideDecoder.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <new>

namespace qm {

using WidePath = std::unique_ptr<SDChar16[]>;

inline std::size_t WideLength(const SDChar16* s) noexcept
{
    std::size_t n = 0;
    while (s[n] != 0)
        ++n;
    return n;
}

// A copy of s, or null when s is null or the copy cannot be allocated.
inline WidePath CopyWide(const SDChar16* s) noexcept
{
    if (s == nullptr)
        return nullptr;
    const std::size_t n = WideLength(s) + 1;
    WidePath copy(new (std::nothrow) SDChar16[n]);
    if (copy)
        std::memcpy(copy.get(), s, n * sizeof(SDChar16));
    return copy;
}

} // namespace qm

#endif // QM_SLIDE_WIDESTRING_H
