// --play in a build without SDL2 (the Windows cross build): refused with
// the reason, as Player.h's failure to open a window is.
#include "Player.h"

namespace render {

bool PlaySlides(const Slides&, const std::string&, const std::string&, std::string& error)
{
    error = "--play is not available in this build: it was built without SDL2";
    return false;
}

bool PlayerAvailable()
{
    return false;
}

} // namespace render
