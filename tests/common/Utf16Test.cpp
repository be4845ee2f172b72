#include "PathUtf8.h"

#include <gtest/gtest.h>

namespace {

struct PathCase {
    std::u16string path;
    bool accepted;
    std::string utf8;
};

class PathConversion : public testing::TestWithParam<PathCase> {};

TEST_P(PathConversion, ConvertsOrRefuses)
{
    std::string out;
    EXPECT_EQ(decmgr::PathToUtf8(GetParam().path.c_str(), out), GetParam().accepted);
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
    EXPECT_FALSE(decmgr::PathToUtf8(nullptr, out));
}

} // namespace
