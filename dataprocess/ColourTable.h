// The pixel-wise part of the processing, as one lookup table per plane:
// brightness, contrast and saturation, then the pixel-wise effects
// (greyscale, sepia, negative).
#ifndef QM_DATAPROCESS_COLOURTABLE_H
#define QM_DATAPROCESS_COLOURTABLE_H

#include <QM_SlideDecoder/QM_DataProcess.h>

#include <array>
#include <cstdint>

namespace qm::dp {

// The extra filters, by the id SetExFilter takes.
enum class Effect : std::int32_t {
    None = SD_FILTER_NONE,
    Greyscale = SD_FILTER_GREYSCALE,
    Sepia = SD_FILTER_SEPIA,
    Negative = SD_FILTER_NEGATIVE,
    Blur = SD_FILTER_BLUR,
    Sharpen = SD_FILTER_SHARPEN,
};

// Settings, each clamped to -100..100; 0 leaves the picture unchanged.
struct ColourSettings {
    std::int32_t brightness = 0;
    std::int32_t contrast = 0;
    std::int32_t saturation = 0;
};

using ByteTable = std::array<std::uint8_t, 256>;

struct ColourTables {
    ByteTable y, u, v;
    bool identity; // every table maps each value to itself
};

// The chroma of the sepia tone: a warm brown.
constexpr std::uint8_t kSepiaU = 111;
constexpr std::uint8_t kSepiaV = 145;

ColourTables BuildColourTables(const ColourSettings& colour, Effect effect) noexcept;

} // namespace qm::dp

#endif // QM_DATAPROCESS_COLOURTABLE_H
