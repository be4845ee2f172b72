// The build where HarfBuzz, FriBidi or FreeType is not found: title
// tracks are taken, but a title clip is refused with CM_ERROR_UNSUPPORTED.
#include "TitleText.h"

namespace qm::compose {

class TitleFont {};

bool TitlesAvailable() noexcept
{
    return false;
}

std::int32_t LoadTitleFont(const char16_t*, std::shared_ptr<TitleFont>&)
{
    return CM_ERROR_UNSUPPORTED;
}

std::int32_t RenderTitle(TitleFont&, const std::u16string&, const CMTitleParams&, std::int32_t, std::int32_t,
                         TitlePicture&) noexcept
{
    return CM_ERROR_UNSUPPORTED;
}

} // namespace qm::compose
