// The shared UTF-16 conversion under both policies: paths (strict) and log
// text (replacing).
#include <common/Utf16.h>

#include <gtest/gtest.h>

namespace {

using qm::utf16::AppendUtf8;
using qm::utf16::PathToUtf8;
using qm::utf16::Utf16Policy;

struct PathCase {
    std::u16string path;
    bool accepted;
    std::string utf8;
};

class PathConversion : public testing::TestWithParam<PathCase> {};

TEST_P(PathConversion, ConvertsOrRefuses)
{
    std::string out;
    EXPECT_EQ(PathToUtf8(GetParam().path.c_str(), out), GetParam().accepted);
    if (GetParam().accepted) {
        EXPECT_EQ(out, GetParam().utf8);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PathConversion, testing::Values(
    PathCase{u"/a/b.wav", true, "/a/b.wav"},
    PathCase{u"\u00E9\u07FF", true, "\xC3\xA9\xDF\xBF"},
    PathCase{u"\u0800\uFFFF", true, "\xE0\xA0\x80\xEF\xBF\xBF"},
    PathCase{u"\U00010000\U0010FFFF", true, "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"},
    PathCase{u"", false, ""},
    PathCase{u"a\xD800", false, ""},
    PathCase{u"\xD800z", false, ""},
    PathCase{u"a\xDFFF" u"b", false, ""},
    PathCase{u"\xDBFF\xD800", false, ""}));

TEST(PathConversion, NullIsRefused)
{
    std::string out;
    EXPECT_FALSE(PathToUtf8(nullptr, out));
}

// The same unpaired surrogates that refuse a path become U+FFFD in log text,
// one each, and the text around them is kept.
TEST(ReplacingConversion, EachUnpairedSurrogateBecomesOneReplacementCharacter)
{
    const struct {
        std::u16string text;
        std::string utf8;
    } cases[] = {
        {u"a\xD800", "a\xEF\xBF\xBD"},
        {u"\xD800z", "\xEF\xBF\xBDz"},
        {u"a\xDFFF" u"b", "a\xEF\xBF\xBD" "b"},
        {u"\xDBFF\xD800", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {u"\U0010FFFF\xDC00", "\xF4\x8F\xBF\xBF\xEF\xBF\xBD"},
        {u"", ""},
    };
    for (const auto& c : cases) {
        std::string out = "<";
        EXPECT_TRUE(AppendUtf8(out, c.text.c_str(), Utf16Policy::kReplace));
        EXPECT_EQ(out, "<" + c.utf8);
    }
}

} // namespace
