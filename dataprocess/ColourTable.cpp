#include "ColourTable.h"

#include <algorithm>
#include <cmath>

namespace qm::dp {
namespace {

std::uint8_t ToByte(double x) noexcept
{
    return static_cast<std::uint8_t>(std::clamp(std::floor(x + 0.5), 0.0, 255.0));
}

// Contrast and saturation both scale the distance from a centre value:
// -100 flattens it to nothing, 0 keeps it, +100 multiplies it by `top`.
double Gain(std::int32_t setting, double top) noexcept
{
    if (setting <= 0)
        return (100.0 + setting) / 100.0;
    return 1.0 + (top - 1.0) * setting / 100.0;
}

} // namespace

ColourTables BuildColourTables(const ColourSettings& colour, Effect effect) noexcept
{
    // Brightness shifts luma by up to the whole video range (16..235), so
    // +100 turns black white and -100 turns white black.
    const double shift = colour.brightness * 219.0 / 100.0;
    const double contrast = Gain(colour.contrast, 5.0);
    const double saturation = Gain(colour.saturation, 3.0);

    ColourTables t{};
    t.identity = true;
    for (int i = 0; i < 256; ++i) {
        std::uint8_t y = ToByte((i - 128) * contrast + 128 + shift);
        std::uint8_t c = ToByte((i - 128) * saturation + 128);
        std::uint8_t u = c;
        std::uint8_t v = c;
        switch (effect) {
        case Effect::Greyscale:
            u = v = 128;
            break;
        case Effect::Sepia:
            u = kSepiaU;
            v = kSepiaV;
            break;
        case Effect::Negative:
            // Mirrors the video range: 16 <-> 235 for luma, 128 stays grey.
            y = ToByte(251.0 - y);
            u = ToByte(256.0 - u);
            v = ToByte(256.0 - v);
            break;
        default:
            break;
        }
        t.y[i] = y;
        t.u[i] = u;
        t.v[i] = v;
        t.identity = t.identity && y == i && u == i && v == i;
    }
    return t;
}

} // namespace qm::dp
