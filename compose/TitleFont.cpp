/*
 * Opens a font for FreeType and HarfBuzz over one shared buffer, sizes both together and releases
 * them. Open may stop at any stage, and the destructor then frees whatever had been made.
 * LoadTitleFont replaces the caller's font only on success.
 */
#include "TitleFont.h"

#include "TitleFontFile.h"

#include <new>

namespace qm::compose {

std::unique_ptr<TitleFont> TitleFont::Open(std::vector<std::uint8_t> bytes)
{
    std::unique_ptr<TitleFont> font(new TitleFont);
    // The bytes move in before any pointer to them is handed out; neither library copies them, so
    // bytes_ must not change afterwards.
    font->bytes_ = std::move(bytes);
    if (font->bytes_.empty() || FT_Init_FreeType(&font->library_) != 0)
        return nullptr;
    if (FT_New_Memory_Face(font->library_, font->bytes_.data(), static_cast<FT_Long>(font->bytes_.size()), 0,
                           &font->face_) != 0 ||
        !FT_IS_SCALABLE(font->face_))
        return nullptr;
    hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(font->bytes_.data()),
                                     static_cast<unsigned int>(font->bytes_.size()), HB_MEMORY_MODE_READONLY,
                                     nullptr, nullptr);
    hb_face_t* face = hb_face_create(blob, 0);
    // The face holds its own reference to the blob, and the font one to the face, so the local
    // ones can go at once.
    hb_blob_destroy(blob);
    font->shaper_ = hb_font_create(face);
    hb_face_destroy(face);
    // HarfBuzz reports failure through its shared empty face, not null.
    if (hb_font_get_face(font->shaper_) == hb_face_get_empty())
        throw std::bad_alloc();
    return font;
}

TitleFont::~TitleFont()
{
    hb_font_destroy(shaper_);
    // The face goes before its library, since FT_Done_FreeType would free it too.
    if (face_ != nullptr)
        FT_Done_Face(face_);
    if (library_ != nullptr)
        FT_Done_FreeType(library_);
}

bool TitleFont::SetSize(std::int32_t pixelsPerEm64) noexcept
{
    // At 72 dots per inch a point is a pixel: the em is pixelsPerEm64 / 64
    // pixels for FreeType, and HarfBuzz's positions come in the same 1/64
    // pixels.
    if (FT_Set_Char_Size(face_, 0, pixelsPerEm64, 72, 72) != 0)
        return false;
    hb_font_set_scale(shaper_, pixelsPerEm64, pixelsPerEm64);
    return true;
}

bool TitlesAvailable() noexcept
{
    return true;
}

std::int32_t LoadTitleFont(const char16_t* path, std::shared_ptr<TitleFont>& font)
{
    std::unique_ptr<TitleFont> opened = TitleFont::Open(ReadTitleFontFile(path));
    if (opened == nullptr)
        return CM_ERROR_SOURCE;
    font = std::move(opened);
    return CM_OK;
}

} // namespace qm::compose
