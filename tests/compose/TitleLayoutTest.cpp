// The lines of a title from inside, against HarfBuzz's own tool: each
// line's glyphs in display order are what hb-shape gives for its runs in
// that order, so right-to-left runs come reversed, Arabic letters come in
// their joined forms, and a paragraph's direction comes from its first
// strong character.
#include "TitleLayout.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

namespace {

using qm::compose::LaidLine;
using qm::compose::LayOutLines;
using qm::compose::TitleFont;

std::unique_ptr<TitleFont> DefaultFont()
{
    std::ifstream in(QM_TITLE_DEFAULT_FONT, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::unique_ptr<TitleFont> font = TitleFont::Open(std::move(bytes));
    if (font != nullptr)
        font->SetSize(24 * 64);
    return font;
}

// The glyph ids hb-shape gives for UTF-8 text in the default font, in the
// direction given ("" lets it guess from the script, as for a run of one).
std::vector<std::uint32_t> HbShape(const std::string& text, const std::string& direction = "")
{
    std::string command = std::string(QM_TEST_HB_SHAPE) + " --no-glyph-names --no-positions --no-clusters ";
    if (!direction.empty())
        command += "--direction=" + direction + " ";
    command += std::string(QM_TITLE_DEFAULT_FONT) + " '" + text + "'";
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return {};
    std::string out;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
        out += buffer;
    pclose(pipe);
    std::vector<std::uint32_t> glyphs;
    for (std::size_t i = 0; i < out.size();) {
        if (out[i] < '0' || out[i] > '9') {
            ++i;
            continue;
        }
        std::size_t used = 0;
        glyphs.push_back(static_cast<std::uint32_t>(std::stoul(out.substr(i), &used)));
        i += used;
    }
    return glyphs;
}

std::vector<std::uint32_t> Glyphs(const LaidLine& line)
{
    std::vector<std::uint32_t> glyphs;
    for (const auto& placed : line.Glyphs)
        glyphs.push_back(placed.Glyph);
    return glyphs;
}

struct RunsCase {
    const char* Name;
    const char16_t* Text;
    // The runs in display order, left to right, each as hb-shape takes it.
    std::vector<std::pair<std::string, std::string>> Runs;
};

void PrintTo(const RunsCase& runs, std::ostream* out)
{
    *out << runs.Name;
}

class DisplayOrder : public testing::TestWithParam<RunsCase> {};

TEST_P(DisplayOrder, EachRunIsShapedInItsDirectionAndTheRunsReordered)
{
    const std::unique_ptr<TitleFont> font = DefaultFont();
    ASSERT_NE(font, nullptr);
    const std::vector<LaidLine> lines = LayOutLines(*font, GetParam().Text);
    ASSERT_EQ(lines.size(), 1u);
    std::vector<std::uint32_t> expected;
    for (const auto& [text, direction] : GetParam().Runs) {
        const std::vector<std::uint32_t> run = HbShape(text, direction);
        ASSERT_FALSE(run.empty()) << "hb-shape gave nothing for " << text;
        expected.insert(expected.end(), run.begin(), run.end());
    }
    EXPECT_EQ(Glyphs(lines[0]), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, DisplayOrder,
    testing::Values(RunsCase{"latin", u"Hello", {{u8"Hello", "ltr"}}},
                    RunsCase{"hebrew", u"\u05E9\u05DC\u05D5\u05DD", {{u8"\u05E9\u05DC\u05D5\u05DD", "rtl"}}},
                    RunsCase{"arabic", u"\u0645\u0631\u062D\u0628\u0627", {{u8"\u0645\u0631\u062D\u0628\u0627", "rtl"}}},
                    // A left-to-right paragraph: the Hebrew word reversed at its end.
                    RunsCase{"latinThenHebrew",
                             u"Hi \u05E9\u05DC\u05D5\u05DD",
                             {{u8"Hi ", "ltr"}, {u8"\u05E9\u05DC\u05D5\u05DD", "rtl"}}},
                    // A right-to-left paragraph: the Latin word at the left,
                    // the space with the Hebrew at the paragraph's level.
                    RunsCase{"hebrewThenLatin",
                             u"\u05E9\u05DC\u05D5\u05DD Hi",
                             {{u8"Hi", "ltr"}, {u8"\u05E9\u05DC\u05D5\u05DD ", "rtl"}}}),
    [](const testing::TestParamInfo<RunsCase>& info) { return std::string(info.param.Name); });

TEST(TitleShaping, ArabicLettersTakeTheirJoinedForms)
{
    const std::unique_ptr<TitleFont> font = DefaultFont();
    ASSERT_NE(font, nullptr);
    const std::vector<LaidLine> word = LayOutLines(*font, u"\u0645\u0631\u062D\u0628\u0627");
    ASSERT_EQ(word.size(), 1u);
    // The same letters apart, in display order (right to left reversed).
    std::vector<std::uint32_t> isolated;
    for (const char16_t letter : std::u16string(u"\u0627\u0628\u062D\u0631\u0645"))
        isolated.push_back(Glyphs(LayOutLines(*font, std::u16string(1, letter))[0]).at(0));
    const std::vector<std::uint32_t> joined = Glyphs(word[0]);
    ASSERT_EQ(joined.size(), isolated.size());
    // Meem starts the word (initial form) and reh, which joins only to the
    // letter before it, ends that join (final); hah starts again (initial),
    // beh is joined on both sides (medial) and alef ends the word (final):
    // none keeps its isolated form.
    for (std::size_t i = 0; i < joined.size(); ++i)
        EXPECT_NE(joined[i], isolated[i]) << "glyph " << i << " kept its isolated form";
}

TEST(TitleShaping, LinesSplitAtNewlinesAndEmptyLinesStay)
{
    const std::unique_ptr<TitleFont> font = DefaultFont();
    ASSERT_NE(font, nullptr);
    const std::vector<LaidLine> lines = LayOutLines(*font, u"ab\n\nc");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].Glyphs.size(), 2u);
    EXPECT_TRUE(lines[1].Glyphs.empty());
    EXPECT_EQ(lines[1].Advance, 0);
    EXPECT_EQ(lines[2].Glyphs.size(), 1u);
    EXPECT_GT(lines[0].Advance, lines[2].Advance);
}

} // namespace
