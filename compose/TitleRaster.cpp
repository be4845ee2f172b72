// RenderTitle: the laid-out lines placed at the anchor, their glyphs drawn
// by FreeType into coverage maps (fill, outline by the stroker, shadow as
// both moved by the offset), and the three layers laid one over another
// in RGB and converted to BT.601 YUV with alpha.
#include "TitleFont.h"
#include "TitleLayout.h"

#include <common/Numeric.h>

#include FT_GLYPH_H
#include FT_STROKER_H

#include <algorithm>
#include <cmath>
#include <new>

namespace qm::compose {

namespace {

struct GlyphDone {
    void operator()(FT_Glyph glyph) const noexcept { FT_Done_Glyph(glyph); }
};
using GlyphPtr = std::unique_ptr<std::remove_pointer_t<FT_Glyph>, GlyphDone>;
struct StrokerDone {
    void operator()(FT_Stroker stroker) const noexcept { FT_Stroker_Done(stroker); }
};
using StrokerPtr = std::unique_ptr<std::remove_pointer_t<FT_Stroker>, StrokerDone>;

// A glyph's coverage, 0 to 255, placed on the frame: its top-left sample
// at (Left, Top).
struct Stamp {
    std::int32_t Left = 0;
    std::int32_t Top = 0;
    std::int32_t Width = 0;
    std::int32_t Rows = 0;
    std::vector<std::uint8_t> Coverage;
};

enum Layer { kFill, kOutline, kShadowFill, kShadowOutline, kLayers };

// A rectangle of the frame, [Left, Right) x [Top, Bottom).
struct Box {
    std::int32_t Left = INT32_MAX;
    std::int32_t Top = INT32_MAX;
    std::int32_t Right = INT32_MIN;
    std::int32_t Bottom = INT32_MIN;
};

// Draws `glyph` with its pen at (x, y) of the frame, 1/64 pixel, Y down:
// FreeType renders it moved by the fraction of a pixel and the whole
// pixels place its bitmap.
void AddStamp(std::vector<Stamp>& stamps, FT_Glyph glyph, FT_Pos x, FT_Pos y)
{
    FT_Glyph copy = glyph;
    const FT_Vector fraction{x & 63, -(y & 63)};
    if (FT_Glyph_To_Bitmap(&copy, FT_RENDER_MODE_NORMAL, &fraction, 0) != 0)
        throw std::bad_alloc(); // an outline FreeType loaded fails to render only out of memory
    const GlyphPtr owned(copy);
    const FT_BitmapGlyph drawn = reinterpret_cast<FT_BitmapGlyph>(copy);
    const FT_Bitmap& bitmap = drawn->bitmap;
    if (bitmap.width == 0 || bitmap.rows == 0)
        return;
    Stamp& stamp = stamps.emplace_back();
    stamp.Left = static_cast<std::int32_t>((x >> 6) + drawn->left);
    stamp.Top = static_cast<std::int32_t>((y >> 6) - drawn->top);
    stamp.Width = static_cast<std::int32_t>(bitmap.width);
    stamp.Rows = static_cast<std::int32_t>(bitmap.rows);
    stamp.Coverage.resize(static_cast<std::size_t>(stamp.Width) * static_cast<std::size_t>(stamp.Rows));
    for (std::int32_t row = 0; row < stamp.Rows; ++row)
        std::copy_n(bitmap.buffer + static_cast<std::ptrdiff_t>(row) * bitmap.pitch, stamp.Width,
                    stamp.Coverage.begin() + static_cast<std::ptrdiff_t>(row) * stamp.Width);
}

// Where each line sits: its pen's start on the frame, 1/64 pixel. The block
// of lines is centred on Y; each line's left end (left), middle (centre) or
// right end (right) is at X.
struct LineStart {
    FT_Pos X;
    FT_Pos Baseline;
};
std::vector<LineStart> PlaceLines(FT_Face face, const std::vector<LaidLine>& lines, const CMTitleParams& params,
                                  std::int32_t width, std::int32_t height)
{
    const FT_Pos ascender = FT_MulFix(face->ascender, face->size->metrics.y_scale);
    const FT_Pos descender = FT_MulFix(face->descender, face->size->metrics.y_scale);
    const FT_Pos lineHeight = FT_MulFix(face->height, face->size->metrics.y_scale);
    const auto count = static_cast<FT_Pos>(lines.size());
    const FT_Pos block = (count - 1) * lineHeight + ascender - descender;
    const FT_Pos top = RoundHalfUp64(params.Y * height * 64.0) - block / 2;
    const FT_Pos anchor = RoundHalfUp64(params.X * width * 64.0);
    std::vector<LineStart> starts;
    for (FT_Pos i = 0; i < count; ++i) {
        const FT_Pos advance = lines[static_cast<std::size_t>(i)].Advance;
        const FT_Pos x = params.Align == CM_ALIGN_LEFT    ? anchor
                         : params.Align == CM_ALIGN_RIGHT ? anchor - advance
                                                          : anchor - advance / 2;
        starts.push_back(LineStart{x, top + ascender + i * lineHeight});
    }
    return starts;
}

// The stamps of every layer the title has.
void DrawGlyphs(TitleFont& font, const std::vector<LaidLine>& lines, const std::vector<LineStart>& starts,
                const CMTitleParams& params, std::vector<Stamp> (&stamps)[kLayers])
{
    StrokerPtr stroker;
    if (params.dOutline > 0.0) {
        FT_Stroker made = nullptr;
        if (FT_Stroker_New(font.Face()->glyph->library, &made) != 0)
            throw std::bad_alloc();
        stroker.reset(made);
        FT_Stroker_Set(made, RoundHalfUp64(params.dOutline * 64.0), FT_STROKER_LINECAP_ROUND,
                       FT_STROKER_LINEJOIN_ROUND, 0);
    }
    const bool shadow = params.dShadowX != 0.0 || params.dShadowY != 0.0;
    const FT_Pos shadowX = RoundHalfUp64(params.dShadowX * 64.0);
    const FT_Pos shadowY = RoundHalfUp64(params.dShadowY * 64.0);
    for (std::size_t l = 0; l < lines.size(); ++l) {
        for (const PlacedGlyph& placed : lines[l].Glyphs) {
            // Unhinted, so that the outlines keep the proportions HarfBuzz
            // placed them by.
            if (FT_Load_Glyph(font.Face(), placed.Glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0)
                continue; // a glyph the font cannot give is left out, as a missing one would be
            FT_Glyph loaded = nullptr;
            if (FT_Get_Glyph(font.Face()->glyph, &loaded) != 0)
                throw std::bad_alloc();
            const GlyphPtr fill(loaded);
            GlyphPtr outline;
            if (stroker != nullptr) {
                FT_Glyph stroked = nullptr;
                if (FT_Glyph_Copy(loaded, &stroked) != 0)
                    throw std::bad_alloc();
                outline.reset(stroked);
                // The stroke is a new glyph; the copy goes when it comes.
                if (FT_Glyph_Stroke(&stroked, stroker.get(), 0) != 0)
                    throw std::bad_alloc();
                outline.reset(stroked);
            }
            const FT_Pos x = starts[l].X + placed.X;
            const FT_Pos y = starts[l].Baseline + placed.Y;
            AddStamp(stamps[kFill], fill.get(), x, y);
            if (outline != nullptr)
                AddStamp(stamps[kOutline], outline.get(), x, y);
            if (shadow) {
                AddStamp(stamps[kShadowFill], fill.get(), x + shadowX, y + shadowY);
                if (outline != nullptr)
                    AddStamp(stamps[kShadowOutline], outline.get(), x + shadowX, y + shadowY);
            }
        }
    }
}

// The box around every stamp, inside the frame, its left and top even.
Box Bounds(const std::vector<Stamp> (&stamps)[kLayers], std::int32_t width, std::int32_t height) noexcept
{
    Box box;
    for (const std::vector<Stamp>& layer : stamps)
        for (const Stamp& stamp : layer) {
            box.Left = std::min(box.Left, stamp.Left);
            box.Top = std::min(box.Top, stamp.Top);
            box.Right = std::max(box.Right, stamp.Left + stamp.Width);
            box.Bottom = std::max(box.Bottom, stamp.Top + stamp.Rows);
        }
    box.Left = std::max(box.Left, 0) & ~1;
    box.Top = std::max(box.Top, 0) & ~1;
    box.Right = std::min(box.Right, width);
    box.Bottom = std::min(box.Bottom, height);
    return box;
}

// The stamps of a layer as one coverage map of the box: where glyphs
// overlap (joined letters, an outline over its neighbour) the larger
// coverage, so that no seam shows darker.
std::vector<std::uint8_t> Coverage(const std::vector<Stamp>& stamps, const Box& box)
{
    const std::int32_t width = box.Right - box.Left;
    std::vector<std::uint8_t> map(static_cast<std::size_t>(width) * static_cast<std::size_t>(box.Bottom - box.Top));
    for (const Stamp& stamp : stamps) {
        const std::int32_t firstRow = std::max(stamp.Top, box.Top);
        const std::int32_t endRow = std::min(stamp.Top + stamp.Rows, box.Bottom);
        const std::int32_t firstColumn = std::max(stamp.Left, box.Left);
        const std::int32_t endColumn = std::min(stamp.Left + stamp.Width, box.Right);
        for (std::int32_t y = firstRow; y < endRow; ++y) {
            const std::uint8_t* from = stamp.Coverage.data() + static_cast<std::ptrdiff_t>(y - stamp.Top) * stamp.Width;
            std::uint8_t* to = map.data() + static_cast<std::ptrdiff_t>(y - box.Top) * width;
            for (std::int32_t x = firstColumn; x < endColumn; ++x)
                to[x - box.Left] = std::max(to[x - box.Left], from[x - stamp.Left]);
        }
    }
    return map;
}

// A colour as straight RGB from 0 to 1 and its alpha.
struct Colour {
    float R, G, B, A;
};
Colour Unpack(std::uint32_t argb) noexcept
{
    return Colour{((argb >> 16) & 0xFF) / 255.f, ((argb >> 8) & 0xFF) / 255.f, (argb & 0xFF) / 255.f,
                  (argb >> 24) / 255.f};
}

// Premultiplied RGB and alpha of one pixel.
struct Premultiplied {
    float R = 0.f, G = 0.f, B = 0.f, A = 0.f;

    // This over a layer of colour c at coverage 0 to 255.
    void Under(const Colour& c, std::uint8_t coverage) noexcept
    {
        const float a = c.A * coverage / 255.f;
        R = c.R * a + R * (1.f - a);
        G = c.G * a + G * (1.f - a);
        B = c.B * a + B * (1.f - a);
        A = a + A * (1.f - a);
    }
};

std::uint8_t ToByte(float value) noexcept
{
    return static_cast<std::uint8_t>(std::clamp(RoundHalfUp32(value), 0, 255));
}

// BT.601 in the limited range, as the frames are.
float LumaOf(float r, float g, float b) noexcept
{
    return 0.299f * r + 0.587f * g + 0.114f * b;
}

} // namespace

std::int32_t RenderTitle(TitleFont& font, const std::u16string& text, const CMTitleParams& params,
                         std::int32_t width, std::int32_t height, TitlePicture& picture) noexcept
{
    try {
        picture = TitlePicture{};
        if (!font.SetSize(RoundHalfUp32(params.dSize * 64.0)))
            return CM_ERROR_NO_MEMORY; // sizes were checked when the title was added
        const std::vector<LaidLine> lines = LayOutLines(font, text);
        std::vector<Stamp> stamps[kLayers];
        DrawGlyphs(font, lines, PlaceLines(font.Face(), lines, params, width, height), params, stamps);
        const Box box = Bounds(stamps, width, height);
        if (box.Right <= box.Left || box.Bottom <= box.Top)
            return CM_OK;
        std::vector<std::uint8_t> maps[kLayers];
        for (int layer = 0; layer < kLayers; ++layer)
            maps[layer] = Coverage(stamps[layer], box);
        picture.X = box.Left;
        picture.Y = box.Top;
        picture.Width = box.Right - box.Left;
        picture.Height = box.Bottom - box.Top;
        const auto samples = static_cast<std::size_t>(picture.Width) * static_cast<std::size_t>(picture.Height);
        const auto chroma = static_cast<std::size_t>(picture.ChromaWidth()) * picture.ChromaHeight();
        picture.Luma.resize(samples);
        picture.Alpha.resize(samples);
        picture.U.resize(chroma);
        picture.V.resize(chroma);
        picture.ChromaAlpha.resize(chroma);
        const Colour fill = Unpack(params.Colour);
        const Colour outline = Unpack(params.OutlineColour);
        const Colour shadow = Unpack(params.ShadowColour);
        const bool outlined = !stamps[kOutline].empty();
        for (std::int32_t cy = 0; cy < picture.ChromaHeight(); ++cy)
            for (std::int32_t cx = 0; cx < picture.ChromaWidth(); ++cx) {
                Premultiplied block;
                int count = 0;
                for (std::int32_t y = 2 * cy; y < std::min(2 * cy + 2, picture.Height); ++y)
                    for (std::int32_t x = 2 * cx; x < std::min(2 * cx + 2, picture.Width); ++x) {
                        const std::size_t at = static_cast<std::size_t>(y) * picture.Width + x;
                        // The outline's layer covers the glyph too (the
                        // stroke alone is a ring), and the shadow is the
                        // shape of both.
                        Premultiplied pixel;
                        pixel.Under(shadow, std::max(maps[kShadowFill][at], maps[kShadowOutline][at]));
                        if (outlined)
                            pixel.Under(outline, std::max(maps[kOutline][at], maps[kFill][at]));
                        pixel.Under(fill, maps[kFill][at]);
                        const float straight = pixel.A > 0.f ? 1.f / pixel.A : 0.f;
                        picture.Luma[at] =
                            ToByte(16.f + 219.f * LumaOf(pixel.R * straight, pixel.G * straight, pixel.B * straight));
                        picture.Alpha[at] = ToByte(pixel.A * 255.f);
                        block.R += pixel.R;
                        block.G += pixel.G;
                        block.B += pixel.B;
                        block.A += pixel.A;
                        ++count;
                    }
                const std::size_t at = static_cast<std::size_t>(cy) * picture.ChromaWidth() + cx;
                const float straight = block.A > 0.f ? 1.f / block.A : 0.f;
                const float r = block.R * straight;
                const float g = block.G * straight;
                const float b = block.B * straight;
                const float luma = LumaOf(r, g, b);
                picture.U[at] = ToByte(128.f + 224.f * (b - luma) / 1.772f);
                picture.V[at] = ToByte(128.f + 224.f * (r - luma) / 1.402f);
                picture.ChromaAlpha[at] = ToByte(block.A * 255.f / static_cast<float>(count));
            }
        return CM_OK;
    } catch (const std::bad_alloc&) {
        picture = TitlePicture{};
        return CM_ERROR_NO_MEMORY;
    }
}

} // namespace qm::compose
