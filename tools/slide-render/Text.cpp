/*
 * Measures and draws UTF-8 labels with FreeType. The constructor opens the library and then the
 * first font that loads, and fixes its pixel size; Width and Draw both walk the text's code
 * points, loading one glyph at a time into the slot of the shared face. When no font opens, face_
 * stays null, Width returns 0 and Draw leaves the canvas alone.
 */
#include "Text.h"

#include "Utf.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#ifdef _WIN32
#include <windows.h>

#include <cstdio>
#include <memory>
#include <new>
#endif

namespace render {

namespace {

// Where Linux distributions keep DejaVu Sans; on Windows, after the copy
// beside the program.
const char* const kFontFiles[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/TTF/DejaVuSans.ttf",
    "/usr/share/fonts/dejavu/DejaVuSans.ttf",
};

#ifdef _WIN32
// The font file the package puts beside slide-render.exe, read whole:
// FreeType opens files by narrow names, which cannot name every folder a
// Windows user may install to. Empty when there is none (or memory runs
// out: the labels are then left out, as without a font).
std::vector<unsigned char> ReadFontBesideProgram() noexcept
try {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, &path[0], static_cast<DWORD>(path.size()));
        if (length == 0)
            return {};
        // A path that does not fit is cut and its length reported as the full buffer size, so only
        // a smaller length proves the path whole; otherwise the buffer doubles and the call is
        // repeated.
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    // The separator is kept, so the font's name can be appended directly to the folder.
    const std::size_t folderEnd = path.find_last_of(L"\\/");
    path.resize(folderEnd == std::wstring::npos ? 0 : folderEnd + 1);
    path += L"DejaVuSans.ttf";
    const std::unique_ptr<FILE, int (*)(FILE*)> file(_wfopen(path.c_str(), L"rb"), &std::fclose);
    if (file == nullptr)
        return {};
    std::vector<unsigned char> data;
    unsigned char block[65536];
    for (std::size_t n; (n = std::fread(block, 1, sizeof(block), file.get())) > 0;)
        data.insert(data.end(), block, block + n);
    // A read error part of the way gives up the whole font rather than handing FreeType a
    // truncated one.
    return std::ferror(file.get()) != 0 ? std::vector<unsigned char>() : data;
} catch (const std::bad_alloc&) {
    return {};
}
#endif

// The code points of UTF-8 text (surrogate pairs joined).
std::u32string CodePoints(const std::string& text)
{
    const std::u16string units = Utf8ToUtf16(text);
    std::u32string points;
    for (std::size_t i = 0; i < units.size(); ++i) {
        char32_t c = units[i];
        // A pair takes two units, hence the extra step of i: 0xD83D 0xDE00 gives 0x10000 + 0xF400
        // + 0x200 = 0x1F600.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < units.size())
            c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
        points.push_back(c);
    }
    return points;
}

} // namespace

TextPainter::TextPainter(int pixels)
{
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        return;
    // Kept before a font is looked for, so that the destructor releases the library even if none
    // opens.
    library_ = library;
#ifdef _WIN32
    fontData_ = ReadFontBesideProgram();
    FT_Face besideProgram = nullptr;
    // FreeType does not copy the buffer, so fontData_ must not change or move while the face is
    // open. The destructor's body closes the face before the members are destroyed.
    if (!fontData_.empty() &&
        FT_New_Memory_Face(library, fontData_.data(), static_cast<FT_Long>(fontData_.size()), 0, &besideProgram) == 0) {
        FT_Set_Pixel_Sizes(besideProgram, 0, static_cast<FT_UInt>(pixels));
        face_ = besideProgram;
        return;
    }
    fontData_.clear();
#endif
    for (const char* file : kFontFiles) {
        FT_Face face = nullptr;
        if (FT_New_Face(library, file, 0, &face) == 0) {
            FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixels));
            face_ = face;
            return;
        }
    }
}

TextPainter::~TextPainter()
{
    // The face goes first: closing the library also frees its faces, and face_ would then dangle.
    if (face_ != nullptr)
        FT_Done_Face(static_cast<FT_Face>(face_));
    if (library_ != nullptr)
        FT_Done_FreeType(static_cast<FT_Library>(library_));
}

int TextPainter::Width(const std::string& text)
{
    if (face_ == nullptr)
        return 0;
    const FT_Face face = static_cast<FT_Face>(face_);
    long width = 0;
    // Advances are in 64ths of a pixel, so 640 becomes 10. A glyph that fails to load adds no
    // width, just as Draw skips it.
    for (char32_t c : CodePoints(text))
        if (FT_Load_Char(face, c, FT_LOAD_DEFAULT) == 0)
            width += face->glyph->advance.x >> 6;
    return static_cast<int>(width);
}

void TextPainter::Draw(Canvas& canvas, int x, int y, const std::string& text, Rgb colour, int maxWidth)
{
    if (face_ == nullptr)
        return;
    const FT_Face face = static_cast<FT_Face>(face_);
    // FreeType places glyphs from the baseline, while y is the top of the text; the ascender is
    // the distance between them.
    const int baseline = y + static_cast<int>(face->size->metrics.ascender >> 6);
    int penX = x;
    for (char32_t c : CodePoints(text)) {
        if (FT_Load_Char(face, c, FT_LOAD_RENDER) != 0)
            continue;
        const FT_GlyphSlot glyph = face->glyph;
        // Tested before any pixel is written, so a glyph is drawn whole or not at all: with x 10,
        // maxWidth 50 and the pen at 55, an advance of 8 reaches 63, past 60, and ends the text.
        if (maxWidth > 0 && penX + static_cast<int>(glyph->advance.x >> 6) > x + maxWidth)
            return;
        const FT_Bitmap& bitmap = glyph->bitmap;
        // Each byte of the bitmap is the coverage of one pixel and becomes its blend strength.
        // Rows lie pitch bytes apart, which may be more than width, and bitmap_top counts upwards
        // from the baseline, hence the subtraction.
        for (unsigned row = 0; row < bitmap.rows; ++row)
            for (unsigned col = 0; col < bitmap.width; ++col)
                canvas.Blend(penX + glyph->bitmap_left + static_cast<int>(col),
                             baseline - glyph->bitmap_top + static_cast<int>(row), colour,
                             bitmap.buffer[row * static_cast<unsigned>(bitmap.pitch) + col]);
        penX += static_cast<int>(glyph->advance.x >> 6);
    }
}

} // namespace render
