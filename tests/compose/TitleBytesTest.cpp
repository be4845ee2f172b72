// Title frames by their bytes, through the C functions of the library as a
// host loads it: the same compositions give the same pixels in every build
// (this suite runs on Linux and, against QM_Compose.dll, under Wine for
// win32 and win64). The hashes were taken from the Linux build; HarfBuzz,
// FriBidi and FreeType are the same releases in both, and the blend rounds
// alike on every processor. Also the default font, which the Windows build
// finds beside its DLL, and a font path that is not ASCII.
#include <QM_SlideDecoder/QM_Compose.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 192;
constexpr int kHeight = 108;

struct Destroy {
    void operator()(CMComposition* composition) const noexcept { CMDestroy(composition); }
};
using CompositionPtr = std::unique_ptr<CMComposition, Destroy>;

// FNV-1a, 64 bits.
std::uint64_t Hash(const std::vector<std::uint8_t>& bytes)
{
    std::uint64_t hash = 0xcbf29ce484222325u;
    for (std::uint8_t byte : bytes)
        hash = (hash ^ byte) * 0x100000001b3u;
    return hash;
}

CMTitleParams Outlined(double size, int align)
{
    CMTitleParams params{};
    params.dEnd = 2.0;
    params.dFadeIn = 0.5;
    params.dSize = size;
    params.X = align == CM_ALIGN_RIGHT ? 0.95 : 0.5;
    params.Y = 0.5;
    params.dOutline = 2.0;
    params.dShadowX = 2.0;
    params.dShadowY = 3.0;
    params.Colour = 0xFFF0D020;
    params.OutlineColour = 0xFF101060;
    params.ShadowColour = 0x80000000;
    params.Align = align;
    return params;
}

// An empty composition of kWidth x kHeight at 25 fps; null when refused.
CompositionPtr Create()
{
    CMOutputFormat format{};
    format.Width = kWidth;
    format.Height = kHeight;
    format.FrameRate = 25.0;
    format.SampleRate = 48000;
    format.Channels = 2;
    CMComposition* created = nullptr;
    CMCreate(&format, &created);
    return CompositionPtr(created);
}

// Frame `frame` of a composition of one title over black, in `font` (null:
// the default font); empty when the title is refused.
std::vector<std::uint8_t> TitleFrame(const std::u16string& text, const char16_t* font, const CMTitleParams& params,
                                     int frame)
{
    const CompositionPtr composition = Create();
    if (composition == nullptr)
        return {};
    const int track = CMAddTrack(composition.get(), CM_TRACK_TITLE);
    const SDBitmapInfoHeader* picture = nullptr;
    if (CMAddTitle(composition.get(), track, text.c_str(), font, &params) != 0 ||
        CMReadVideoFrame(composition.get(), frame, &picture) != frame)
        return {};
    const std::uint8_t* pixels = SDFramePixels(picture);
    return std::vector<std::uint8_t>(pixels, pixels + picture->biSizeImage);
}

struct BytesCase {
    const char* Name;
    std::u16string Text;
    CMTitleParams Params;
    int Frame;
    std::uint64_t Expected;
};

void PrintTo(const BytesCase& test, std::ostream* out)
{
    *out << test.Name;
}

class TitleBytes : public testing::TestWithParam<BytesCase> {};

TEST_P(TitleBytes, AreTheLinuxBuilds)
{
    const BytesCase& test = GetParam();
    const std::vector<std::uint8_t> frame = TitleFrame(test.Text, nullptr, test.Params, test.Frame);
    ASSERT_EQ(frame.size(), std::size_t(kWidth) * kHeight * 3 / 2);
    EXPECT_EQ(Hash(frame), test.Expected) << std::hex << "0x" << Hash(frame);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, TitleBytes,
    testing::Values(
        // Latin with kerning pairs, outline and shadow, opaque and half way
        // through its fade.
        BytesCase{"latin", u"AVATAR Wave", Outlined(24, CM_ALIGN_CENTRE), 20, 0xade87e573deca6b7u},
        BytesCase{"latinFading", u"AVATAR Wave", Outlined(24, CM_ALIGN_CENTRE), 6, 0x7fc77d17c47b637au},
        // Arabic, right to left: joined forms and the lam-alef ligature.
        BytesCase{"arabic", u"\u0633\u0644\u0627\u0645 \u0639\u0644\u064A\u0643\u0645", Outlined(26, CM_ALIGN_CENTRE),
                  20, 0xc5d9f5f07a489a42u},
        // A Hebrew run inside Latin lines, reordered, two lines aligned right.
        BytesCase{"bidiLines", u"abc \u05E9\u05DC\u05D5\u05DD def\nxy \u05D0\u05D1\u05D2", Outlined(18, CM_ALIGN_RIGHT),
                  20, 0x37d595d6a863cc9eu}),
    [](const testing::TestParamInfo<BytesCase>& info) { return std::string(info.param.Name); });

std::u16string Utf16Path(const std::filesystem::path& path)
{
    return path.u16string();
}

TEST(TitleFontFiles, TheDefaultFontIsDejaVuSans)
{
    const CMTitleParams params = Outlined(24, CM_ALIGN_CENTRE);
    const std::u16string dejaVu = Utf16Path(QM_TEST_FONT);
    const std::vector<std::uint8_t> byDefault = TitleFrame(u"Default", nullptr, params, 20);
    ASSERT_FALSE(byDefault.empty()) << "no default font";
    EXPECT_EQ(TitleFrame(u"Default", dejaVu.c_str(), params, 20), byDefault);
}

TEST(TitleFontFiles, APathThatIsNotAsciiOpens)
{
    const std::filesystem::path folder =
        std::filesystem::path(QM_TEST_OUTPUT_DIR) / u"fonts-\u00E9\u00DF-\u0448\u0440\u0438\u0444\u0442";
    std::filesystem::create_directories(folder);
    const std::filesystem::path copy = folder / u"D\u00E9j\u00E0 \u05E9.ttf";
    // Removed first rather than overwritten: mingw-w64's libstdc++ refuses
    // to overwrite an existing file.
    std::filesystem::remove(copy);
    std::filesystem::copy_file(QM_TEST_FONT, copy);
    const CMTitleParams params = Outlined(24, CM_ALIGN_CENTRE);
    const std::u16string path = Utf16Path(copy);
    EXPECT_EQ(TitleFrame(u"Path", path.c_str(), params, 20), TitleFrame(u"Path", nullptr, params, 20));

    const std::u16string missing = Utf16Path(folder / u"\u00C0bsent.ttf");
    const CompositionPtr composition = Create();
    ASSERT_NE(composition, nullptr);
    const int track = CMAddTrack(composition.get(), CM_TRACK_TITLE);
    EXPECT_EQ(CMAddTitle(composition.get(), track, u"x", missing.c_str(), &params), CM_ERROR_SOURCE);
}

} // namespace
