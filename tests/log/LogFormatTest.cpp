// The log formatter: printf's results for the numeric conversions, UTF-16
// strings to UTF-8, the library's own formats, and directives it does not
// know.
#include "LogFormat.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace {

// Turns a variadic call into the va_list that FormatLine takes. The usual promotions apply: a char
// or short arrives as int, a float as double.
std::string Format(const char16_t* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = qm::FormatLine(format, args);
    va_end(args);
    return text;
}

// Copies each char into one UTF-16 unit, which is correct for ASCII alone; a multi-byte UTF-8
// character would come out as several wrong units.
std::u16string Widen(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// Gives the expected text from the C library itself. The buffer must hold the longest case:
// DBL_MAX under %f with precision 12 has 309 digits before the point and, with sign, point,
// decimals and brackets, needs 325 characters.
template <typename T>
std::string Printf(const std::string& directive, T value)
{
    char text[512];
    std::snprintf(text, sizeof text, directive.c_str(), value);
    return text;
}

struct Case {
    std::string actual;
    std::string expected;
};

// Uses EXPECT, so one mismatch does not hide the later ones. The index in the message counts from
// zero in the order of the list.
void ExpectAll(const std::vector<Case>& cases)
{
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(cases[i].actual, cases[i].expected) << "case " << i;
}

// Some entries combine flags that compete, such as a sign with zero padding, because the
// precedence between them is part of what printf defines.
const std::vector<std::string> kFlags = {"", "-", "+", " ", "#", "0", "-+", "+0", " 0", "#0", "-#"};
const std::vector<std::string> kWidths = {"", "1", "9"};
// The empty entry means no precision, while a lone "." means precision zero, so the two must give
// different results for %f.
const std::vector<std::string> kPrecisions = {"", ".", ".0", ".3", ".12"};

// Every conversion with every combination of flags, width and precision
// gives what printf gives for each value.
template <typename T>
void ExpectSameAsPrintf(const std::vector<const char*>& conversions, const std::vector<T>& values)
{
    // The lists give 11 * 3 * 5 = 165 directives per conversion, each tried with every value. The
    // value type T must be the one that the conversions read, because both sides pass it through a
    // variadic call.
    for (const char* conversion : conversions)
        for (const std::string& flags : kFlags)
            for (const std::string& width : kWidths)
                for (const std::string& precision : kPrecisions)
                    for (T value : values) {
                        // The brackets make leading and trailing padding visible in a failure
                        // message. Flags "+0", width "9", precision ".3" and conversion "d" give
                        // "[%+09.3d]".
                        const std::string directive = "[%" + flags + width + precision + conversion + "]";
                        ASSERT_EQ(Format(Widen(directive).c_str(), value), Printf(directive, value)) << directive << " " << value;
                    }
}

TEST(LogFormat, IntegerConversionsMatchPrintf)
{
    ExpectSameAsPrintf<int>({"d", "i", "u", "x", "X", "o"}, {0, 1, -1, 42, 0x7B, INT32_MIN, INT32_MAX});
}

TEST(LogFormat, FloatConversionsMatchPrintf)
{
    // The values include negative zero, the smallest denormal, both infinities and NaN, whose
    // sign, exponent or spelling is easy to get wrong.
    ExpectSameAsPrintf<double>({"f", "F", "e", "E", "g", "G", "a", "A"},
                               {0.0, -0.0, 0.1, 1.5, 2.25, -123456.789, 1e300, -1e-300,
                                std::numeric_limits<double>::denorm_min(), DBL_MAX, HUGE_VAL, -HUGE_VAL,
                                std::nan("")});
}

TEST(LogFormat, LengthModifiersTakeTheirTypes)
{
    // The short types keep the low bits of the promoted int: 70000 - 65536 = 4464, and 200 - 256 =
    // -56. The last case puts a long long between two ints, so reading it with the wrong size
    // could spoil the value after it.
    ExpectAll({
        {Format(u"%hd", 70000), "4464"},
        {Format(u"%hu", -1), "65535"},
        {Format(u"%hhd", 200), "-56"},
        {Format(u"%hhx", 0x1FF), "ff"},
        {Format(u"%ld", 123456L), "123456"},
        {Format(u"%lld", LLONG_MIN), "-9223372036854775808"},
        {Format(u"%llu", ULLONG_MAX), "18446744073709551615"},
        {Format(u"%jd", INTMAX_MAX), "9223372036854775807"},
        {Format(u"%zu", SIZE_MAX), std::to_string(SIZE_MAX)},
        {Format(u"%td", static_cast<std::ptrdiff_t>(-5)), "-5"},
        {Format(u"%lf", 1.5), "1.500000"},
        {Format(u"%Lf", 1.5L), "1.500000"},
        {Format(u"%d %lld %d", 1, 2LL, 3), "1 2 3"},
    });
}

TEST(LogFormat, StarTakesWidthAndPrecisionFromArguments)
{
    // A negative width from an argument means left-justify in the absolute width, and a negative
    // precision counts as not given, hence six decimals for 1.5. INT_MIN has no positive
    // counterpart in int; it ends up at the width limit of 65536: one digit and 65535 spaces.
    ExpectAll({
        {Format(u"[%*d]", 5, 42), "[   42]"},
        {Format(u"[%*d]", -5, 42), "[42   ]"},
        {Format(u"[%-*d]", -5, 42), "[42   ]"},
        {Format(u"[%.*f]", 2, 3.14159), "[3.14]"},
        {Format(u"[%.*f]", -1, 1.5), "[1.500000]"},
        {Format(u"[%*.*e]", 12, 2, 1234.5), "[    1.23e+03]"},
        {Format(u"[%*s]", 4, u"ab"), "[  ab]"},
        {Format(u"[%*d]", INT_MIN, 1), "[1" + std::string(65535, ' ') + "]"},
    });
}

TEST(LogFormat, WidthAndPrecisionAreClamped)
{
    // Both limits are 65536 characters. The second number does not fit in a 32-bit int, so reading
    // its digits must not overflow before the limit applies.
    EXPECT_EQ(Format(u"%70000d", 1).size(), 65536u);
    EXPECT_EQ(Format(u"%.99999999999d", 1).size(), 65536u);
}

TEST(LogFormat, StringsAreUtf16AndBecomeUtf8)
{
    const char16_t unpairedHigh[] = {u'a', 0xD800, u'b', 0};
    const char16_t unpairedLow[] = {0xDC00, u'x', 0};
    const char16_t highAtEnd[] = {u'z', 0xDBFF, 0};
    const char16_t swappedPair[] = {0xDC00, 0xD800, 0};
    ExpectAll({
        {Format(u"file[%s]", u"C:\\M\u00fasica\\\u65e5\u672c.wav"), "file[C:\\M\u00fasica\\\u65e5\u672c.wav]"},
        {Format(u"%s", u"\U0001D11E clef"), "\U0001D11E clef"},
        {Format(u"%ls", u"\u20ac"), "\u20ac"},
        {Format(u"%s", unpairedHigh), "a\uFFFDb"},
        {Format(u"%s", unpairedLow), "\uFFFDx"},
        {Format(u"%s", highAtEnd), "z\uFFFD"},
        {Format(u"%s", swappedPair), "\uFFFD\uFFFD"},
        {Format(u"%s", static_cast<const char16_t*>(nullptr)), "(null)"},
        {Format(u"[%-6s]", u"ab"), "[ab    ]"},
        {Format(u"[%3s]", u"\u00e9"), "[  \u00e9]"},
        {Format(u"[%.1s]", u"\U0001D11Ex"), "[\U0001D11E]"},
        {Format(u"[%.0s]", u"abc"), "[]"},
        {Format(u"[%5.2s]", u"abc"), "[   ab]"},
        {Format(u"%hs", "narrow"), "narrow"},
        {Format(u"[%.3hs]", "narrow"), "[nar]"},
        {Format(u"%hs", static_cast<const char*>(nullptr)), "(null)"},
    });
}

TEST(LogFormat, FormatTextIsUtf16Too)
{
    // A valid surrogate pair in the format gives one character. The lone high surrogate stands
    // right before the next directive, and replacing it must not swallow the percent sign.
    const char16_t format[] = {u'\u00e9', 0xD834, 0xDD1E, u' ', 0xD800, u'%', u'd', 0};
    EXPECT_EQ(Format(format, 7), "\u00e9\U0001D11E \uFFFD7");
}

TEST(LogFormat, CharactersAreCodePoints)
{
    // The argument is read as a whole code point, so U+1F600 needs no surrogate pair. Surrogate
    // values, values above 0x10FFFF and negative ones give U+FFFD.
    ExpectAll({
        {Format(u"%c", 'A'), "A"},
        {Format(u"%c", 0x263A), "\u263A"},
        {Format(u"%lc", 0x1F600), "\U0001F600"},
        {Format(u"%c", 0xD800), "\uFFFD"},
        {Format(u"%c", 0x110000), "\uFFFD"},
        {Format(u"%c", -1), "\uFFFD"},
        {Format(u"[%-3c]", 'x'), "[x  ]"},
        {Format(u"[%3c]", 0xE9), "[  \u00e9]"},
    });
}

TEST(LogFormat, PercentAndPointer)
{
    int object = 0;
    // How a pointer is spelled depends on the C library, so the expected text comes from printf.
    ExpectAll({
        {Format(u"100%%"), "100%"},
        {Format(u"%d%%", 5), "5%"},
        {Format(u"%p", static_cast<void*>(&object)), Printf("%p", static_cast<void*>(&object))},
    });
}

TEST(LogFormat, LibraryFormats)
{
    // The NaN text is also taken from printf, since its spelling differs between C libraries. The
    // strings here contain characters outside ASCII to check them in the middle of a long format.
    ExpectAll({
        {Format(u"AudioClip::Source Audio Info: %dHz %dchannels, %dBps %dbit %esecond, CapsFlag[%d].",
                44100, 2, 176400, 16, 10.0, 0),
         "AudioClip::Source Audio Info: 44100Hz 2channels, 176400Bps 16bit 1.000000e+01second, CapsFlag[0]."},
        {Format(u"AudioClip::OutputLen[%0.1f], OriginalLen[%0.1f].\r\n", 441000.0, 882000.0),
         "AudioClip::OutputLen[441000.0], OriginalLen[882000.0].\r\n"},
        {Format(u"AddAudioSource[%d]:file[%s];\r\n\tdStart[%0.3f], dEnd[%0.3f], dTrimFrom[%0.3f], "
                u"dTrimTo[%0.3f];\r\n\tVolum[%d], Track[%d], Type[%d], DecMod[%d].\r\n",
                1, u"\u00e4\U0001F3B5.wav", 1.5, -0.25, 0.0, 12.0005, 100, 0, 1, 2),
         "AddAudioSource[1]:file[\u00e4\U0001F3B5.wav];\r\n\tdStart[1.500], dEnd[-0.250], dTrimFrom[0.000], "
         "dTrimTo[12.001];\r\n\tVolum[100], Track[0], Type[1], DecMod[2].\r\n"},
        {Format(u"VideoClip::Source Video Info: (%dx%d) %ffps, %dtotal frames, CapsFlag[%d].", 640, 480,
                29.97, 300, 2),
         "VideoClip::Source Video Info: (640x480) 29.970000fps, 300total frames, CapsFlag[2]."},
        {Format(u"AudioClip::ResetBuf[%d] with ERROR : Out of memory!", 8192),
         "AudioClip::ResetBuf[8192] with ERROR : Out of memory!"},
        {Format(u"%0.1f %0.3f %e", std::nan(""), HUGE_VAL, -HUGE_VAL), Printf("%0.1f", std::nan("")) + " inf -inf"},
    });
}

TEST(LogFormat, UnknownDirectiveStopsArgumentsAndIsCopied)
{
    // The size of an unknown directive's argument cannot be known, so no later argument can be
    // read reliably. From that point the format is copied as it stands, even directives that would
    // be valid alone: "%d then %n and %s" formats the 3 and keeps the rest. A length modifier that
    // does not fit its conversion, as in %hf, and a directive cut off by the end count as unknown
    // too.
    ExpectAll({
        {Format(u"a %k %d b", 5), "a %k %d b"},
        {Format(u"%d then %n and %s", 3, nullptr, u"x"), "3 then %n and %s"},
        {Format(u"%d %y %s", 3, u"unread"), "3 %y %s"},
        {Format(u"%Ld", 1), "%Ld"},
        {Format(u"%hf", 1.0), "%hf"},
        {Format(u"%llc", 1), "%llc"},
        {Format(u"%5%"), "%5%"},
        {Format(u"%*q", 1), "%*q"},
        {Format(u"50%"), "50%"},
        {Format(u"%-08"), "%-08"},
        {Format(u"%\u00e9d", 1), "%\u00e9d"},
        {Format(u"%I64d", 1), "%I64d"},
    });
}

TEST(LogFormat, EmptyAndNullFormats)
{
    // A null format gives the same "(null)" as a null string argument, instead of being
    // dereferenced.
    EXPECT_EQ(Format(u""), "");
    EXPECT_EQ(Format(nullptr), "(null)");
    EXPECT_EQ(Format(u"plain text\r\n"), "plain text\r\n");
}

TEST(LogFormat, ArgumentsAreReadOnceInOrder)
{
    // Integers, doubles and pointers are mixed because calling conventions may pass them in
    // different places; a skipped or repeated read would shift the values that follow.
    const std::string expected = "1 2.500000 three 4 5.0 six";
    EXPECT_EQ(Format(u"%d %f %s %u %0.1f %s", 1, 2.5, u"three", 4u, 5.0, u"six"), expected);
}

} // namespace
