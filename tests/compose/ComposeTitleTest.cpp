// Title tracks through the C functions: a title's size, place and colour
// against FFmpeg's drawtext filter with the same font; alignment and the
// anchor to the pixel; outline and shadow where they belong; fades in
// alpha steps; track order over and under video tracks; seeking against
// stepping; and the refusals.
#include "ComposeTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace {

using Frame = std::vector<std::uint8_t>;

constexpr std::size_t kLuma = std::size_t(ct::kWidth) * ct::kHeight;
constexpr std::size_t kChroma = kLuma / 4;
constexpr const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

CMTitleParams Title(double size, double x, double y, int align)
{
    CMTitleParams params{};
    params.dEnd = 1.0;
    params.dSize = size;
    params.X = x;
    params.Y = y;
    params.Align = align;
    params.Colour = 0xFFFFFFFF;
    params.OutlineColour = 0xFF000000;
    params.ShadowColour = 0x80000000;
    return params;
}

// A composition of one title track holding one title; null when it is
// refused.
ct::CompositionPtr WithTitle(const std::u16string& text, const CMTitleParams& params)
{
    ct::CompositionPtr composition = ct::Create();
    const int track = CMAddTrack(composition.get(), CM_TRACK_TITLE);
    if (CMAddTitle(composition.get(), track, text.c_str(), nullptr, &params) != 0)
        return nullptr;
    return composition;
}

Frame Read(CMComposition* composition, int frame)
{
    const SDBitmapInfoHeader* picture = nullptr;
    if (CMReadVideoFrame(composition, frame, &picture) != frame)
        return {};
    const std::uint8_t* pixels = SDFramePixels(picture);
    return Frame(pixels, pixels + picture->biSizeImage);
}

Frame TitleFrame(const std::u16string& text, const CMTitleParams& params)
{
    const ct::CompositionPtr composition = WithTitle(text, params);
    return composition == nullptr ? Frame{} : Read(composition.get(), 0);
}

// The rows and columns where the luma plane is brighter than black by more
// than a faint edge, [Left, Right) x [Top, Bottom).
struct Ink {
    int Left = ct::kWidth, Top = ct::kHeight, Right = 0, Bottom = 0;
    long Sum = 0; // of the luma above black, over the whole plane
};
Ink InkOf(const Frame& frame, int firstRow = 0, int endRow = ct::kHeight)
{
    Ink ink;
    for (int y = firstRow; y < endRow; ++y)
        for (int x = 0; x < ct::kWidth; ++x) {
            const int above = frame[std::size_t(y) * ct::kWidth + x] - 16;
            ink.Sum += std::max(above, 0);
            if (above <= 8)
                continue;
            ink.Left = std::min(ink.Left, x);
            ink.Top = std::min(ink.Top, y);
            ink.Right = std::max(ink.Right, x + 1);
            ink.Bottom = std::max(ink.Bottom, y + 1);
        }
    return ink;
}

// The colour where the ink is densest: the chroma sample whose four luma
// samples stand farthest above black, and the first of those.
struct Sample {
    int Y, U, V;
};
Sample Densest(const Frame& frame)
{
    std::size_t best = 0;
    int bestSum = -1;
    for (int cy = 0; cy < ct::kHeight / 2; ++cy)
        for (int cx = 0; cx < ct::kWidth / 2; ++cx) {
            int sum = 0;
            for (int y = 2 * cy; y < 2 * cy + 2; ++y)
                for (int x = 2 * cx; x < 2 * cx + 2; ++x)
                    sum += frame[std::size_t(y) * ct::kWidth + x] - 16;
            if (sum > bestSum) {
                bestSum = sum;
                best = std::size_t(cy) * (ct::kWidth / 2) + std::size_t(cx);
            }
        }
    const std::size_t luma = (best / (ct::kWidth / 2)) * 2 * ct::kWidth + (best % (ct::kWidth / 2)) * 2;
    return Sample{frame[luma], frame[kLuma + kChroma + best], frame[kLuma + best]};
}

// drawtext's picture of `text` (ASCII, no quotes) over black, left end of
// the pen at x, the top of its line at y, as YV12.
Frame Drawtext(const std::string& name, const std::string& text, int size, const std::string& colour, int x, int y)
{
    const std::string out = ct::Output(name + ".yuv");
    const std::string filter = "drawtext=fontfile=" + std::string(kFont) + ":text=" + text +
                               ":fontsize=" + std::to_string(size) + ":fontcolor=" + colour +
                               ":x=" + std::to_string(x) + ":y=" + std::to_string(y) + ":ft_load_flags=no_hinting";
    const std::string args = "-f lavfi -i color=black:s=" + std::to_string(ct::kWidth) + "x" +
                             std::to_string(ct::kHeight) + ":d=0.04,format=yuv420p -vf " + filter +
                             " -frames:v 1 -f rawvideo -pix_fmt yuv420p " + out;
    if (!ct::Ffmpeg(args))
        return {};
    const auto frames = ct::ReadYuv420(out);
    return frames.empty() ? Frame{} : frames[0];
}

struct DrawtextCase {
    const char* Name;
    const char16_t* Text;
    const char* Ascii;
    int Size;
    std::uint32_t Colour;
    const char* FfmpegColour;
};

void PrintTo(const DrawtextCase& test, std::ostream* out)
{
    *out << test.Name;
}

class AgainstDrawtext : public testing::TestWithParam<DrawtextCase> {};

// drawtext places each glyph at whole pixels (hinted metrics rounded),
// HarfBuzz's advances here keep their fractions, so the lines' lengths
// may part by up to half a pixel per glyph; heights by one row (a
// different rounding of the same outline); the ink, the same outlines
// drawn by FreeType, within 2 % (0.2 % measured); and where a glyph covers a whole sample
// both give the colour's BT.601 value, within 1.
TEST_P(AgainstDrawtext, SizeInkAndColourAreDrawtexts)
{
    const DrawtextCase& test = GetParam();
    CMTitleParams params = Title(test.Size, 0.125, 0.5, CM_ALIGN_LEFT);
    params.Colour = test.Colour;
    const Frame ours = TitleFrame(test.Text, params);
    const Frame theirs = Drawtext(test.Name, test.Ascii, test.Size, test.FfmpegColour, ct::kWidth / 8, 10);
    ASSERT_FALSE(ours.empty());
    ASSERT_FALSE(theirs.empty());
    const Ink a = InkOf(ours);
    const Ink b = InkOf(theirs);
    const int glyphs = static_cast<int>(std::string(test.Ascii).size());
    EXPECT_NEAR(a.Left, b.Left, 1);
    EXPECT_NEAR(a.Right - a.Left, b.Right - b.Left, (glyphs + 1) / 2);
    EXPECT_NEAR(a.Bottom - a.Top, b.Bottom - b.Top, 1);
    EXPECT_NEAR(double(a.Sum), double(b.Sum), 0.02 * double(b.Sum));
    const Sample mine = Densest(ours);
    const Sample drawn = Densest(theirs);
    EXPECT_NEAR(mine.Y, drawn.Y, 1);
    EXPECT_NEAR(mine.U, drawn.U, 1);
    EXPECT_NEAR(mine.V, drawn.V, 1);
}

INSTANTIATE_TEST_SUITE_P(Texts, AgainstDrawtext,
                         testing::Values(DrawtextCase{"hello", u"Hello", "Hello", 24, 0xFFFFFFFF, "white"},
                                         DrawtextCase{"large", u"Ag", "Ag", 48, 0xFFFF0000, "red"},
                                         DrawtextCase{"green", u"title", "title", 32, 0xFF00FF00, "lime"}),
                         [](const testing::TestParamInfo<DrawtextCase>& info) { return std::string(info.param.Name); });

// A title's luma moved by whole pixels when its anchor moves by whole
// pixels (160 x 96: 0.25 is 40 columns or 24 rows), for each alignment.
TEST(TitlePlace, AnAnchorMovedByWholePixelsMovesTheInkAsMuch)
{
    for (const int align : {CM_ALIGN_LEFT, CM_ALIGN_CENTRE, CM_ALIGN_RIGHT}) {
        const Frame at = TitleFrame(u"Ab\ncd", Title(16, 0.5, 0.5, align));
        const Frame moved = TitleFrame(u"Ab\ncd", Title(16, 0.75, 0.75, align));
        ASSERT_FALSE(at.empty());
        ASSERT_FALSE(moved.empty());
        ASSERT_GT(InkOf(at).Sum, 0);
        for (int y = 0; y + 24 < ct::kHeight; ++y)
            for (int x = 0; x + 40 < ct::kWidth; ++x)
                ASSERT_EQ(at[std::size_t(y) * ct::kWidth + x], moved[std::size_t(y + 24) * ct::kWidth + x + 40])
                    << "align " << align << " at " << x << ", " << y;
    }
}

struct AlignCase {
    const char* Name;
    int Align;
    double X;
};

void PrintTo(const AlignCase& test, std::ostream* out)
{
    *out << test.Name;
}

class LinesAligned : public testing::TestWithParam<AlignCase> {};

// Each line of a block is where it would be alone at the same anchor, to the
// pixel: its columns are the columns of the line drawn by itself, and its
// aligned side (both lines end and start with the same letter) is the
// other line's.
TEST_P(LinesAligned, EachLineSitsOnTheAnchorAsItWouldAlone)
{
    const AlignCase& test = GetParam();
    const Frame block = TitleFrame(u"ab\nabab", Title(16, test.X, 0.5, test.Align));
    const Frame top = TitleFrame(u"ab", Title(16, test.X, 0.5, test.Align));
    const Frame bottom = TitleFrame(u"abab", Title(16, test.X, 0.5, test.Align));
    ASSERT_FALSE(block.empty());
    // The block is centred on row 48: its first line above, its second below.
    const Ink first = InkOf(block, 0, ct::kHeight / 2);
    const Ink second = InkOf(block, ct::kHeight / 2, ct::kHeight);
    EXPECT_EQ(first.Left, InkOf(top).Left);
    EXPECT_EQ(first.Right, InkOf(top).Right);
    EXPECT_EQ(second.Left, InkOf(bottom).Left);
    EXPECT_EQ(second.Right, InkOf(bottom).Right);
    switch (test.Align) {
    case CM_ALIGN_LEFT:
        EXPECT_EQ(first.Left, second.Left);
        EXPECT_NEAR(first.Left, test.X * ct::kWidth, 2); // a's left side bearing
        break;
    case CM_ALIGN_RIGHT:
        EXPECT_EQ(first.Right, second.Right);
        EXPECT_NEAR(first.Right, test.X * ct::kWidth, 2);
        break;
    default:
        EXPECT_NEAR(first.Left + first.Right, second.Left + second.Right, 1);
        EXPECT_NEAR((first.Left + first.Right) / 2.0, test.X * ct::kWidth, 1);
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Aligns, LinesAligned,
                         testing::Values(AlignCase{"left", CM_ALIGN_LEFT, 0.2}, AlignCase{"centre", CM_ALIGN_CENTRE, 0.5},
                                         AlignCase{"right", CM_ALIGN_RIGHT, 0.8}),
                         [](const testing::TestParamInfo<AlignCase>& info) { return std::string(info.param.Name); });

// Of three lines centred on Y, the middle one has the baseline of a line
// alone at Y: the same rows.
TEST(TitlePlace, TheMiddleOfThreeLinesIsALineAloneAtTheAnchor)
{
    const Frame block = TitleFrame(u"x\nHg\nx", Title(16, 0.5, 0.5, CM_ALIGN_CENTRE));
    const Frame alone = TitleFrame(u"Hg", Title(16, 0.5, 0.5, CM_ALIGN_CENTRE));
    ASSERT_FALSE(block.empty());
    const Ink line = InkOf(alone);
    for (int y = line.Top; y < line.Bottom; ++y)
        for (int x = 0; x < ct::kWidth; ++x)
            ASSERT_EQ(block[std::size_t(y) * ct::kWidth + x], alone[std::size_t(y) * ct::kWidth + x]) << x << ", " << y;
}

std::uint8_t LumaAt(const Frame& frame, int x, int y)
{
    return frame[std::size_t(y) * ct::kWidth + x];
}

// An outline rings the glyph in its colour, outside the fill's ink, and a
// shadow lies at the offset beyond it; the fill stays the fill.
TEST(TitleLayers, OutlineAndShadowLieWhereTheyBelong)
{
    CMTitleParams plain = Title(48, 0.5, 0.5, CM_ALIGN_CENTRE);
    CMTitleParams outlined = plain;
    outlined.dOutline = 2.0;
    outlined.OutlineColour = 0xFFFF0000;  // red: luma 81
    CMTitleParams shadowed = plain;
    shadowed.dShadowX = 6.0;
    shadowed.dShadowY = 6.0;
    shadowed.ShadowColour = 0xFF00FF00;   // green: luma 145
    const Frame fill = TitleFrame(u"I", plain);
    const Frame ring = TitleFrame(u"I", outlined);
    const Frame shadow = TitleFrame(u"I", shadowed);
    ASSERT_FALSE(fill.empty());
    const Ink ink = InkOf(fill);
    const int middle = (ink.Top + ink.Bottom) / 2;
    const int centre = (ink.Left + ink.Right) / 2;
    // The stem's middle: white in all three.
    for (const Frame* frame : {&fill, &ring, &shadow})
        EXPECT_EQ(LumaAt(*frame, centre, middle), 235);
    // One pixel left of the stem: black alone, red with the outline.
    EXPECT_EQ(LumaAt(fill, ink.Left - 1, middle), 16);
    EXPECT_EQ(LumaAt(ring, ink.Left - 1, middle), 81);
    EXPECT_EQ(LumaAt(shadow, ink.Left - 1, middle), 16);
    // Just right of the stem, and below its foot, within the offset: the shadow.
    EXPECT_EQ(LumaAt(shadow, ink.Right + 2, middle), 145);
    EXPECT_EQ(LumaAt(shadow, centre + 6, ink.Bottom + 2), 145);
    EXPECT_EQ(LumaAt(fill, ink.Right + 2, middle), 16);
    // Beyond the shadow's reach: black.
    EXPECT_EQ(LumaAt(shadow, ink.Right + 8, middle), 16);
}

// The opacity of the frame's title as the fades and the track give it, to
// the sample: where the glyph covers a sample wholly, white over black is
// (235 e + 16 (255 - e)) / 255 rounded, e = (255 opacity) >> 8.
int Expected(double opacity)
{
    const int e = (255 * static_cast<int>(std::lround(opacity * 256.0))) >> 8;
    return static_cast<int>(std::lround((235.0 * e + 16.0 * (255 - e)) / 255.0));
}

TEST(TitleFades, EachFrameOfAFadeIsItsAlphaStep)
{
    CMTitleParams params = Title(48, 0.5, 0.5, CM_ALIGN_CENTRE);
    params.dFadeIn = 0.2;  // 5 frames
    params.dFadeOut = 0.4; // 10 frames
    const ct::CompositionPtr composition = WithTitle(u"I", params);
    ASSERT_NE(composition, nullptr);
    const auto frames = ct::ReadAllFrames(composition.get());
    ASSERT_EQ(frames.size(), 25u);
    const Ink ink = InkOf(frames[10]);
    const int x = (ink.Left + ink.Right) / 2;
    const int y = (ink.Top + ink.Bottom) / 2;
    for (int n = 0; n < 25; ++n) {
        // The fade filter's factors: n / 5 rising, then (n - 15) / 10 falling.
        double opacity = 1.0;
        if (n < 5)
            opacity = (n * 65535 / 5) / 65535.0;
        else if (n >= 15)
            opacity = (65535 - (n - 15) * 65535 / 10) / 65535.0;
        EXPECT_EQ(LumaAt(frames[std::size_t(n)], x, y), Expected(opacity)) << "frame " << n;
    }
    EXPECT_EQ(InkOf(frames[0]).Sum, 0) << "the first frame of a fade in is transparent";
}

TEST(TitleFades, TheTracksOpacityMultipliesTheFade)
{
    CMTitleParams params = Title(48, 0.5, 0.5, CM_ALIGN_CENTRE);
    params.dFadeIn = 0.4; // 10 frames
    const ct::CompositionPtr composition = ct::Create();
    const int track = CMAddTrack(composition.get(), CM_TRACK_TITLE);
    ASSERT_EQ(CMAddTitle(composition.get(), track, u"I", nullptr, &params), 0);
    const CMKeyframe half = ct::Key(CM_PROPERTY_OPACITY, 0.0, 0.5);
    ASSERT_EQ(CMAddKeyframe(composition.get(), track, -1, &half), CM_OK);
    const Frame full = TitleFrame(u"I", Title(48, 0.5, 0.5, CM_ALIGN_CENTRE));
    const Ink ink = InkOf(full);
    const int x = (ink.Left + ink.Right) / 2;
    const int y = (ink.Top + ink.Bottom) / 2;
    EXPECT_EQ(LumaAt(Read(composition.get(), 5), x, y), Expected(0.5 * (5 * 65535 / 10) / 65535.0));
    EXPECT_EQ(LumaAt(Read(composition.get(), 20), x, y), Expected(0.5));
}

// A video track, a title over it and a picture in the corner over both:
// the title shows over the first and under the second.
TEST(TitleTracks, ATitleIsDrawnInTrackOrder)
{
    const CMKeyframe corner = ct::Key(CM_PROPERTY_RECT, 0.0, 0.0, 0.0, 0.5, 0.5, CM_EASE_LINEAR, CM_UNITS_FRACTION);
    const auto build = [&](bool withTitle) {
        ct::CompositionPtr composition = ct::Create();
        CMComposition* c = composition.get();
        ct::AddClip(c, CMAddTrack(c, CM_TRACK_VIDEO), "a.mp4", ct::Placed(0.0, 1.0));
        const int titles = CMAddTrack(c, CM_TRACK_TITLE);
        // Large enough to reach into the corner.
        const CMTitleParams params = Title(40, 0.5, 0.5, CM_ALIGN_CENTRE);
        if (withTitle)
            CMAddTitle(c, titles, u"WWWW", nullptr, &params);
        const int over = CMAddTrack(c, CM_TRACK_VIDEO);
        ct::AddClip(c, over, "b.mp4", ct::Placed(0.0, 1.0));
        CMAddKeyframe(c, over, -1, &corner);
        return composition;
    };
    const ct::CompositionPtr with = build(true);
    const ct::CompositionPtr without = build(false);
    const Frame a = Read(with.get(), 3);
    const Frame b = Read(without.get(), 3);
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    int differing = 0;
    for (int y = 0; y < ct::kHeight; ++y)
        for (int x = 0; x < ct::kWidth; ++x) {
            const bool inCorner = x < ct::kWidth / 2 && y < ct::kHeight / 2;
            const bool same = LumaAt(a, x, y) == LumaAt(b, x, y);
            if (inCorner) {
                ASSERT_TRUE(same) << "the title shows through the track above it at " << x << ", " << y;
            }
            differing += same ? 0 : 1;
        }
    EXPECT_GT(differing, 200) << "the title does not show over the track below it";
}

TEST(TitleTracks, SeekingGivesWhatSteppingGives)
{
    ct::CompositionPtr composition = ct::Create();
    CMComposition* c = composition.get();
    ct::AddClip(c, CMAddTrack(c, CM_TRACK_VIDEO), "a.mp4", ct::Placed(0.0));
    const int titles = CMAddTrack(c, CM_TRACK_TITLE);
    CMTitleParams first = Title(20, 0.5, 0.3, CM_ALIGN_CENTRE);
    first.dStart = 0.2;
    first.dEnd = 1.6;
    first.dFadeIn = 0.3;
    first.dFadeOut = 0.5;
    first.dOutline = 1.5;
    CMTitleParams second = Title(16, 0.1, 0.8, CM_ALIGN_LEFT);
    second.dStart = 1.0;
    second.dEnd = 2.5;
    ASSERT_EQ(CMAddTitle(c, titles, u"Fade \u05E9\u05DC\u05D5\u05DD", nullptr, &first), 0);
    ASSERT_EQ(CMAddTitle(c, titles, u"Second", nullptr, &second), 1);
    const auto stepped = ct::ReadAllFrames(c);
    ASSERT_EQ(stepped.size(), 75u);
    for (const int n : {40, 5, 30, 31, 74, 0, 20, 26, 62, 12}) {
        const Frame sought = Read(c, n);
        ASSERT_EQ(sought, stepped[std::size_t(n)]) << "frame " << n;
    }
}

TEST(TitleTracks, EmptyTextShowsWhatIsUnder)
{
    const Frame empty = TitleFrame(u"", Title(24, 0.5, 0.5, CM_ALIGN_CENTRE));
    ASSERT_EQ(empty.size(), kLuma + 2 * kChroma);
    EXPECT_EQ(InkOf(empty).Sum, 0);
    EXPECT_TRUE(std::all_of(empty.begin() + kLuma, empty.end(), [](std::uint8_t c) { return c == 128; }));
}

TEST(TitleTracks, ATrackRectangleScalesTheTitleIntoIt)
{
    ct::CompositionPtr composition = WithTitle(u"WWW", Title(32, 0.5, 0.5, CM_ALIGN_CENTRE));
    ASSERT_NE(composition, nullptr);
    const CMKeyframe quarter = ct::Key(CM_PROPERTY_RECT, 0.0, 80.0, 48.0, 80.0, 48.0);
    ASSERT_EQ(CMAddKeyframe(composition.get(), 0, -1, &quarter), CM_OK);
    const Frame whole = TitleFrame(u"WWW", Title(32, 0.5, 0.5, CM_ALIGN_CENTRE));
    const Ink big = InkOf(whole);
    const Ink small = InkOf(Read(composition.get(), 0));
    // Halved about the frame's origin and moved by (80, 48), within a pixel.
    EXPECT_NEAR(small.Left, 80 + big.Left / 2.0, 1);
    EXPECT_NEAR(small.Right, 80 + big.Right / 2.0, 1);
    EXPECT_NEAR(small.Top, 48 + big.Top / 2.0, 1);
    EXPECT_NEAR(small.Bottom, 48 + big.Bottom / 2.0, 1);
}

TEST(TitleTracks, TheLastTitlesEndIsTheLengthOfAFrameOfTitlesAlone)
{
    CMTitleParams params = Title(24, 0.5, 0.5, CM_ALIGN_CENTRE);
    params.dStart = 1.0;
    params.dEnd = 2.2;
    const ct::CompositionPtr composition = WithTitle(u"x", params);
    ASSERT_NE(composition, nullptr);
    CMInfo info{};
    ASSERT_EQ(CMGetInfo(composition.get(), &info), CM_OK);
    EXPECT_EQ(info.TotalFrames, 55);
    EXPECT_EQ(info.VideoTracks, 0);
    EXPECT_EQ(InkOf(Read(composition.get(), 24)).Sum, 0);
    EXPECT_GT(InkOf(Read(composition.get(), 25)).Sum, 0);
    EXPECT_GT(InkOf(Read(composition.get(), 54)).Sum, 0);
}

struct RefusedCase {
    const char* Name;
    void (*Change)(CMTitleParams&);
};

void PrintTo(const RefusedCase& test, std::ostream* out)
{
    *out << test.Name;
}

class RefusedTitle : public testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedTitle, IsAnArgumentError)
{
    CMTitleParams params = Title(24, 0.5, 0.5, CM_ALIGN_CENTRE);
    GetParam().Change(params);
    const ct::CompositionPtr composition = ct::Create();
    const int track = CMAddTrack(composition.get(), CM_TRACK_TITLE);
    EXPECT_EQ(CMAddTitle(composition.get(), track, u"x", nullptr, &params), CM_ERROR_ARGUMENT);
}

INSTANTIATE_TEST_SUITE_P(
    Params, RefusedTitle,
    testing::Values(RefusedCase{"endBeforeStart", [](CMTitleParams& p) { p.dStart = 2.0; }},
                    RefusedCase{"negativeStart", [](CMTitleParams& p) { p.dStart = -1.0; }},
                    RefusedCase{"shorterThanAFrame", [](CMTitleParams& p) { p.dEnd = 0.01; }},
                    RefusedCase{"sizeBelowOne", [](CMTitleParams& p) { p.dSize = 0.5; }},
                    RefusedCase{"negativeFade", [](CMTitleParams& p) { p.dFadeIn = -0.1; }},
                    RefusedCase{"fadesLongerThanTheTitle", [](CMTitleParams& p) { p.dFadeIn = p.dFadeOut = 0.6; }},
                    RefusedCase{"negativeOutline", [](CMTitleParams& p) { p.dOutline = -1.0; }},
                    RefusedCase{"anchorNotANumber", [](CMTitleParams& p) { p.X = std::nan(""); }},
                    RefusedCase{"unknownAlignment", [](CMTitleParams& p) { p.Align = 3; }}),
    [](const testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.Name); });

TEST(TitleRefusals, AnswerEachWithItsError)
{
    const ct::CompositionPtr owned = ct::Create();
    CMComposition* c = owned.get();
    const int video = CMAddTrack(c, CM_TRACK_VIDEO);
    const int titles = CMAddTrack(c, CM_TRACK_TITLE);
    const CMTitleParams params = Title(24, 0.5, 0.5, CM_ALIGN_CENTRE);
    const std::u16string missing = ct::Path16(ct::Media("missing.ttf"));
    const std::u16string notAFont = ct::Path16(ct::Media("b.wav"));
    const std::u16string font = ct::Path16(kFont);
    EXPECT_EQ(CMAddTitle(c, titles, u"x", missing.c_str(), &params), CM_ERROR_SOURCE);
    EXPECT_EQ(CMAddTitle(c, titles, u"x", notAFont.c_str(), &params), CM_ERROR_SOURCE);
    EXPECT_EQ(CMAddTitle(c, video, u"x", nullptr, &params), CM_ERROR_TRACK);
    EXPECT_EQ(CMAddTitle(c, 7, u"x", nullptr, &params), CM_ERROR_TRACK);
    EXPECT_EQ(CMAddTitle(nullptr, titles, u"x", nullptr, &params), CM_ERROR_ARGUMENT);
    EXPECT_EQ(CMAddTitle(c, titles, nullptr, nullptr, &params), CM_ERROR_ARGUMENT);
    EXPECT_EQ(CMAddTitle(c, titles, u"x", nullptr, nullptr), CM_ERROR_ARGUMENT);
    EXPECT_EQ(ct::AddClip(c, titles, "a.mp4", ct::Placed(0.0)), CM_ERROR_TRACK);
    const CMTransitionParams dissolve = ct::Through(CM_TRANSITION_DISSOLVE, 0.5);
    EXPECT_EQ(CMAddTransition(c, titles, 0, 1, &dissolve), CM_ERROR_TRACK);
    const CMKeyframe gain = ct::Key(CM_PROPERTY_GAIN, 0.0, 1.0);
    const CMKeyframe crop = ct::Key(CM_PROPERTY_CROP, 0.0, 0.0, 0.0, 10.0, 10.0);
    EXPECT_EQ(CMAddKeyframe(c, titles, -1, &gain), CM_ERROR_ARGUMENT);
    EXPECT_EQ(CMAddKeyframe(c, titles, -1, &crop), CM_ERROR_ARGUMENT);
    EXPECT_EQ(CMAddTitle(c, titles, u"first", font.c_str(), &params), 0);
    EXPECT_EQ(CMAddTitle(c, titles, u"second", nullptr, &params), 1);
    EXPECT_EQ(Read(c, 0).size(), kLuma + 2 * kChroma);
    EXPECT_EQ(CMAddTitle(c, titles, u"late", nullptr, &params), CM_ERROR_FIXED);
}

} // namespace
