// Formatting of the log's UTF-16 printf-style formats into UTF-8 text.
#ifndef QM_LOG_LOGFORMAT_H
#define QM_LOG_LOGFORMAT_H

#include <cstdarg>
#include <string>

namespace qm {

// Formats `format` (UTF-16, null-terminated) with the arguments in `args`
// into UTF-8, as printf would. Conversions and the arguments they take:
//   %d %i            int (int32); hh h l ll j z t select char, short, long,
//                    long long, intmax_t, size_t, ptrdiff_t as in C
//   %u %x %X %o      unsigned int, with the same length modifiers
//   %f %F %e %E %g %G %a %A
//                    double (l allowed, no effect); L takes a long double
//   %c %lc           int holding a Unicode code point
//   %s %ls           const char16_t*, UTF-16; null prints "(null)"
//   %hs              const char*, bytes copied as they are
//   %p               void*
//   %%               a percent sign
// Flags (- + space # 0), width and precision, including `*` (an int
// argument), behave as in printf; for %s and %ls the width and precision
// count characters (code points), never splitting a surrogate pair. Widths
// and precisions above 65536 are clamped to it. UTF-16 is converted
// correctly, and an unpaired surrogate becomes U+FFFD.
// Any other directive (%n included) is copied literally together with the
// rest of the format, and no further argument is read: the arguments a
// directive of unknown type would take cannot be skipped safely.
// A null format gives "(null)". `args` is left as it was (the function
// works on a copy). If memory runs out the result is empty. Thread-safe.
std::string FormatLine(const char16_t* format, va_list args) noexcept;

// Appends `text` (UTF-16, null-terminated; null appends "(null)") to `out`
// as UTF-8, with U+FFFD for each unpaired surrogate. May throw
// std::bad_alloc.
void AppendUtf8(std::string& out, const char16_t* text);

} // namespace qm

#endif // QM_LOG_LOGFORMAT_H
