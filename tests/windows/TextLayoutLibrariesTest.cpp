// HarfBuzz and FriBidi as scripts/windows-libraries.sh cross-builds them,
// linked from the prefix's pkg-config files as the composition library
// links them (static, HarfBuzz before FreeType): they shape and reorder
// under Wine as Debian's Linux builds do.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include <fribidi.h>
#include <hb-ft.h>
#include <hb-ot.h>
#include <hb.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

struct Glyph {
    std::uint32_t id;
    std::uint32_t cluster;
    bool operator==(const Glyph& other) const { return id == other.id && cluster == other.cluster; }
};

// Clusters count code points, as hb-shape prints them.
std::vector<Glyph> Shape(hb_font_t* font, const std::u32string& text)
{
    hb_buffer_t* buffer = hb_buffer_create();
    hb_buffer_add_utf32(buffer, reinterpret_cast<const std::uint32_t*>(text.data()), static_cast<int>(text.size()),
                        0, -1);
    hb_buffer_guess_segment_properties(buffer);
    hb_shape(font, buffer, nullptr, 0);
    unsigned count = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
    std::vector<Glyph> glyphs;
    for (unsigned i = 0; i < count; ++i)
        glyphs.push_back(Glyph{info[i].codepoint, info[i].cluster});
    hb_buffer_destroy(buffer);
    return glyphs;
}

// "salaam": seen, lam, alef, meem.
const std::u32string kArabic = U"\u0633\u0644\u0627\u0645";
constexpr FT_ULong kSeen = 0x0633;

TEST(TextLayoutLibraries, HarfBuzzJoinsArabicRightToLeftThroughFreeTypeAsOnItsOwn)
{
    FT_Library library = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    FT_Face face = nullptr;
    ASSERT_EQ(FT_New_Face(library, QM_TEST_FONT, 0, &face), 0) << QM_TEST_FONT;
    FT_Set_Pixel_Sizes(face, 0, 32);
    hb_font_t* throughFreeType = hb_ft_font_create_referenced(face);
    hb_blob_t* blob = hb_blob_create_from_file(QM_TEST_FONT);
    hb_face_t* ownFace = hb_face_create(blob, 0);
    hb_font_t* own = hb_font_create(ownFace);

    // What Debian's hb-shape (the same HarfBuzz, on Linux) gives for it:
    // right to left, the meem's final form, lam and alef as one ligature,
    // the seen's initial form, which is not the letter's isolated glyph.
    const std::vector<Glyph> expected = {{1390, 3}, {5366, 1}, {5293, 0}};
    const std::vector<Glyph> glyphs = Shape(throughFreeType, kArabic);
    EXPECT_TRUE(glyphs == expected) << glyphs.size() << " glyphs, the first " << (glyphs.empty() ? 0 : glyphs[0].id);
    EXPECT_TRUE(Shape(own, kArabic) == expected) << "HarfBuzz's own functions shape otherwise";
    EXPECT_NE(FT_Get_Char_Index(face, kSeen), 5293u);

    hb_font_destroy(own);
    hb_face_destroy(ownFace);
    hb_blob_destroy(blob);
    hb_font_destroy(throughFreeType);
    FT_Done_FreeType(library);
}

TEST(TextLayoutLibraries, FriBidiReordersAHebrewRunInsideALatinLine)
{
    // "abc " then alef, bet, gimel: shown as "abc " gimel, bet, alef.
    std::vector<FriBidiChar> logical = {'a', 'b', 'c', ' ', 0x05D0, 0x05D1, 0x05D2};
    std::vector<FriBidiChar> visual(logical.size());
    FriBidiParType direction = FRIBIDI_PAR_LTR;
    ASSERT_NE(fribidi_log2vis(logical.data(), static_cast<FriBidiStrIndex>(logical.size()), &direction, visual.data(),
                              nullptr, nullptr, nullptr),
              0);
    EXPECT_EQ(visual, (std::vector<FriBidiChar>{'a', 'b', 'c', ' ', 0x05D2, 0x05D1, 0x05D0}));
    EXPECT_EQ(direction, FRIBIDI_PAR_LTR);
}

} // namespace
