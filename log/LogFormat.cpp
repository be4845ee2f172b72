/*
 * Turns a UTF-16 printf-style format and its arguments into UTF-8. Format alternates between
 * copying literal text and handling one directive: ParseDirective reads it into a Directive
 * without touching the arguments, then AppendConversion fetches them and appends the result.
 * Numbers and pointers go through snprintf with a rebuilt narrow directive, while strings and
 * characters are converted and padded here. All helpers advance one shared Arguments list, so each
 * directive must consume exactly the arguments its type calls for, in order, or every later one is
 * misread.
 */
#include "LogFormat.h"

#include <common/Utf16.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <new>
#include <type_traits>

namespace qm {
namespace {

// Upper limit for widths and precisions, which bounds the padding a single directive can ask for.
constexpr int kMaxField = 1 << 16;

// The argument list, passed by reference so that every helper advances the
// same list (a va_list passed by value may be a copy).
struct Arguments {
    va_list list;
};

enum class Length { None, hh, h, l, ll, j, z, t, L };

// One directive, as parsed from the format; no argument has been read yet.
struct Directive {
    std::string flags;
    bool widthFromArgument = false;
    int width = -1;  // -1: none
    bool precisionFromArgument = false;
    int precision = -1;  // -1: none
    Length length = Length::None;
    // Stays 0 until ParseDirective reaches the conversion letter; fits a char because units above
    // 0x7F are refused first.
    char conversion = 0;
};

bool IsFlag(char16_t c)
{
    return c == u'-' || c == u'+' || c == u' ' || c == u'#' || c == u'0';
}

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Reads a run of digits and clamps it to kMaxField. Accumulation stops once the value passes the
// limit, so the int cannot overflow, but the remaining digits are still skipped: 99999999 stops
// growing at 99999 and returns 65536. With no digits it returns 0 and leaves p alone.
int ParseNumber(const char16_t*& p)
{
    int value = 0;
    while (IsDigit(*p)) {
        if (value <= kMaxField)
            value = value * 10 + (*p - u'0');
        ++p;
    }
    return value < kMaxField ? value : kMaxField;
}

// Takes the longest modifier, so "hh" and "ll" are tried before "h" and "l". When none is present
// p does not move, and the same unit is then read as the conversion letter.
Length ParseLength(const char16_t*& p)
{
    switch (*p) {
    case u'h':
        ++p;
        if (*p == u'h') {
            ++p;
            return Length::hh;
        }
        return Length::h;
    case u'l':
        ++p;
        if (*p == u'l') {
            ++p;
            return Length::ll;
        }
        return Length::l;
    case u'j': ++p; return Length::j;
    case u'z': ++p; return Length::z;
    case u't': ++p; return Length::t;
    case u'L': ++p; return Length::L;
    default: return Length::None;
    }
}

bool IsIntegerConversion(char c)
{
    return c == 'd' || c == 'i' || c == 'u' || c == 'x' || c == 'X' || c == 'o';
}

bool IsFloatConversion(char c)
{
    return c == 'f' || c == 'F' || c == 'e' || c == 'E' || c == 'g' || c == 'G' || c == 'a' ||
           c == 'A';
}

// Whether this library knows the argument type the directive takes.
bool IsKnown(const Directive& d)
{
    const Length n = d.length;
    if (IsIntegerConversion(d.conversion))
        return n != Length::L;
    if (IsFloatConversion(d.conversion))
        return n == Length::None || n == Length::l || n == Length::L;
    switch (d.conversion) {
    case 'c': return n == Length::None || n == Length::l;
    case 's': return n == Length::None || n == Length::l || n == Length::h;
    case 'p': return n == Length::None;
    case '%':
        // Only a bare "%%" is accepted; something like "%5%" counts as unknown and ends
        // formatting.
        return n == Length::None && d.flags.empty() && d.width < 0 && d.precision < 0 &&
               !d.widthFromArgument && !d.precisionFromArgument;
    default: return false;
    }
}

// Parses the directive after its '%'; p ends after the conversion letter.
// Returns false for a directive this library does not know.
bool ParseDirective(const char16_t*& p, Directive& d)
{
    // Flags are consumed before the width, so in "%08d" the 0 is a flag and the width is 8.
    while (IsFlag(*p))
        d.flags += static_cast<char>(*p++);
    if (*p == u'*') {
        d.widthFromArgument = true;
        ++p;
    } else if (IsDigit(*p)) {
        d.width = ParseNumber(p);
    }
    if (*p == u'.') {
        ++p;
        if (*p == u'*') {
            d.precisionFromArgument = true;
            ++p;
        } else {
            // A dot without digits gives precision 0, as in printf, which differs from -1 for no
            // precision at all.
            d.precision = ParseNumber(p);
        }
    }
    d.length = ParseLength(p);
    // Stopping before the terminator keeps p inside the format when it ends in the middle of a
    // directive, such as "%-5".
    if (*p == 0 || *p > 0x7F)
        return false;
    d.conversion = static_cast<char>(*p++);
    return IsKnown(d);
}

// Reads the `*` arguments, with printf's rules: a negative width means the
// '-' flag, a negative precision means none.
void ReadStarArguments(Directive& d, Arguments& args)
{
    if (d.widthFromArgument) {
        // Held in a long long so that negating the smallest int does not overflow. An argument of
        // -8 becomes the '-' flag with width 8.
        const long long w = va_arg(args.list, int);
        if (w < 0)
            d.flags += '-';
        const long long magnitude = w < 0 ? -w : w;
        d.width = static_cast<int>(magnitude < kMaxField ? magnitude : kMaxField);
    }
    if (d.precisionFromArgument) {
        const int p = va_arg(args.list, int);
        d.precision = p < 0 ? -1 : (p < kMaxField ? p : kMaxField);
    }
}

bool HasFlag(const Directive& d, char flag) { return d.flags.find(flag) != std::string::npos; }

// The narrow printf directive for d, with `length` as its length modifier.
std::string NarrowDirective(const Directive& d, const char* length)
{
    // Rebuilt from the parsed fields, so star arguments appear as plain numbers and the clamped
    // limits apply: "%*d" with 6 becomes "%6lld" when the length is "ll".
    std::string directive = "%" + d.flags;
    if (d.width >= 0)
        directive += std::to_string(d.width);
    if (d.precision >= 0)
        directive += "." + std::to_string(d.precision);
    directive += length;
    directive += d.conversion;
    return directive;
}

// T must be exactly the type that the directive names, since snprintf reads value as a variadic
// argument. Short results use the stack buffer; the return value excludes the terminator, so 127
// characters still fit and 128 take the second pass. A negative result appends nothing.
template <typename T>
void AppendPrintf(std::string& out, const std::string& directive, T value)
{
    char small[128];
    const int n = std::snprintf(small, sizeof small, directive.c_str(), value);
    if (n < 0)
        return;
    if (static_cast<std::size_t>(n) < sizeof small) {
        out.append(small, static_cast<std::size_t>(n));
        return;
    }
    const std::size_t at = out.size();
    // One extra byte makes room for the terminator snprintf writes; the last resize drops it
    // again.
    out.resize(at + static_cast<std::size_t>(n) + 1);
    std::snprintf(&out[at], static_cast<std::size_t>(n) + 1, directive.c_str(), value);
    out.resize(at + static_cast<std::size_t>(n));
}

// Reads the argument with the type its length modifier names, then widens it to long long so that
// one "ll" directive prints every case. Types narrower than int arrive promoted to int, so they
// are fetched as int and cut down afterwards: 200 under "%hhd" prints -56.
void AppendSigned(std::string& out, const Directive& d, Arguments& args)
{
    long long value = 0;
    switch (d.length) {
    case Length::hh: value = static_cast<signed char>(va_arg(args.list, int)); break;
    case Length::h: value = static_cast<short>(va_arg(args.list, int)); break;
    case Length::l: value = va_arg(args.list, long); break;
    case Length::ll: value = va_arg(args.list, long long); break;
    case Length::j: value = static_cast<long long>(va_arg(args.list, std::intmax_t)); break;
    case Length::z:
        value = static_cast<std::make_signed_t<std::size_t>>(va_arg(args.list, std::size_t));
        break;
    case Length::t: value = va_arg(args.list, std::ptrdiff_t); break;
    default: value = va_arg(args.list, int); break;
    }
    AppendPrintf(out, NarrowDirective(d, "ll"), value);
}

// The unsigned counterpart of AppendSigned. Narrowing before widening matters here too: -1 under
// "%hhx" prints ff rather than sixteen f digits.
void AppendUnsigned(std::string& out, const Directive& d, Arguments& args)
{
    unsigned long long value = 0;
    switch (d.length) {
    case Length::hh: value = static_cast<unsigned char>(va_arg(args.list, int)); break;
    case Length::h: value = static_cast<unsigned short>(va_arg(args.list, int)); break;
    case Length::l: value = va_arg(args.list, unsigned long); break;
    case Length::ll: value = va_arg(args.list, unsigned long long); break;
    case Length::j: value = static_cast<unsigned long long>(va_arg(args.list, std::uintmax_t)); break;
    case Length::z: value = va_arg(args.list, std::size_t); break;
    case Length::t:
        value = static_cast<std::make_unsigned_t<std::ptrdiff_t>>(va_arg(args.list, std::ptrdiff_t));
        break;
    default: value = va_arg(args.list, unsigned int); break;
    }
    AppendPrintf(out, NarrowDirective(d, "ll"), value);
}

// A float argument is promoted to double by the variadic call, so only long double needs a
// separate read.
void AppendFloat(std::string& out, const Directive& d, Arguments& args)
{
    if (d.length == Length::L)
        AppendPrintf(out, NarrowDirective(d, "L"), va_arg(args.list, long double));
    else
        AppendPrintf(out, NarrowDirective(d, ""), va_arg(args.list, double));
}

// Appends text (UTF-8) padded with spaces to the directive's width, which
// counts `characters` units.
void AppendPadded(std::string& out, const Directive& d, const std::string& text, int characters)
{
    // A width of -1 (none) never exceeds the count, so it adds no padding.
    const int padding = d.width > characters ? d.width - characters : 0;
    if (HasFlag(d, '-')) {
        out += text;
        out.append(static_cast<std::size_t>(padding), ' ');
    } else {
        out.append(static_cast<std::size_t>(padding), ' ');
        out += text;
    }
}

void AppendWideString(std::string& out, const Directive& d, const char16_t* s)
{
    static const char16_t kNull[] = u"(null)";
    const char16_t* p = s != nullptr ? s : kNull;
    std::string text;
    int characters = 0;
    // Counts code points, not bytes or UTF-16 units, so a surrogate pair uses one unit of
    // precision and is kept whole.
    while (*p != 0 && (d.precision < 0 || characters < d.precision)) {
        utf16::AppendCodePoint(text, utf16::NextCodePointReplacing(p));
        ++characters;
    }
    AppendPadded(out, d, text, characters);
}

// Here width and precision count bytes, as no decoding takes place, so a precision can cut a
// multi-byte UTF-8 sequence.
void AppendNarrowString(std::string& out, const Directive& d, const char* s)
{
    const char* p = s != nullptr ? s : "(null)";
    std::string text;
    while (*p != 0 && (d.precision < 0 || static_cast<int>(text.size()) < d.precision))
        text += *p++;
    AppendPadded(out, d, text, static_cast<int>(text.size()));
}

void AppendCharacter(std::string& out, const Directive& d, int c)
{
    // AppendCodePoint requires a value up to U+10FFFF that is no surrogate; anything else prints
    // as U+FFFD.
    const bool valid = c >= 0 && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
    std::string text;
    utf16::AppendCodePoint(text, valid ? static_cast<char32_t>(c) : utf16::kReplacementCharacter);
    AppendPadded(out, d, text, 1);
}

void AppendConversion(std::string& out, Directive& d, Arguments& args)
{
    // Star arguments precede the value in the list, width before precision, so they must be read
    // first.
    ReadStarArguments(d, args);
    const char c = d.conversion;
    if (c == 'd' || c == 'i')
        AppendSigned(out, d, args);
    else if (IsIntegerConversion(c))
        AppendUnsigned(out, d, args);
    else if (IsFloatConversion(c))
        AppendFloat(out, d, args);
    else if (c == 'c')
        AppendCharacter(out, d, va_arg(args.list, int));
    else if (c == 's' && d.length == Length::h)
        AppendNarrowString(out, d, va_arg(args.list, const char*));
    else if (c == 's')
        AppendWideString(out, d, va_arg(args.list, const char16_t*));
    else if (c == 'p')
        AppendPrintf(out, NarrowDirective(d, ""), va_arg(args.list, void*));
    else
        out += '%';
}

// Copies the format text from p up to the next '%' or the end.
const char16_t* AppendLiteral(std::string& out, const char16_t* p)
{
    while (*p != 0 && *p != u'%')
        utf16::AppendCodePoint(out, utf16::NextCodePointReplacing(p));
    return p;
}

void Format(std::string& out, const char16_t* format, Arguments& args)
{
    const char16_t* p = format;
    while (*p != 0) {
        p = AppendLiteral(out, p);
        if (*p == 0)
            return;
        const char16_t* directiveStart = p++;
        Directive d;
        if (!ParseDirective(p, d)) {
            // Restarts at the '%' itself, so the unknown directive appears unchanged along with
            // all text after it.
            AppendUtf8(out, directiveStart);
            return;
        }
        AppendConversion(out, d, args);
    }
}

} // namespace

// Unlike the utf16 function it calls, this one accepts null. The replacing policy never refuses
// text, so the returned bool carries nothing.
void AppendUtf8(std::string& out, const char16_t* text)
{
    if (text == nullptr) {
        out += "(null)";
        return;
    }
    utf16::AppendUtf8(out, text, utf16::Utf16Policy::kReplace);
}

std::string FormatLine(const char16_t* format, va_list args) noexcept
{
    std::string out;
    Arguments copy;
    va_copy(copy.list, args);
    try {
        if (format == nullptr)
            out = "(null)";
        else
            Format(out, format, copy);
    } catch (const std::bad_alloc&) {
        // Drops the partial text, so callers get a complete line or an empty one; va_end below
        // runs on this path as well.
        out.clear();
    }
    va_end(copy.list);
    return out;
}

} // namespace qm
