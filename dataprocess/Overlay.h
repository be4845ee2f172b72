// The overlay: a decoded image, scaled once to its rectangle of the output
// frame and drawn over every frame with its alpha channel and an opacity.
#ifndef QM_DATAPROCESS_OVERLAY_H
#define QM_DATAPROCESS_OVERLAY_H

#include "FrameLayout.h"
#include "Geometry.h"
#include "ImageFile.h"

#include <cstdint>
#include <vector>

namespace qm::dp {

class Overlay {
public:
    // Takes image. wholeFrame: the image covers the output frame, rect is
    // not read; otherwise rect is in output pixels (positive sides, at most
    // SD_PROCESS_MAX_OVERLAY_PIXELS) and may reach past the frame. opacity
    // is 0..100.
    void Set(FramePtr image, bool wholeFrame, const Rect& rect, std::int32_t opacity) noexcept;
    void Clear() noexcept;
    bool Active() const noexcept { return image_ != nullptr; }

    // Scales the image for a frameWidth x frameHeight output unless that is
    // already done. False when it cannot be scaled (no memory, or no scaler
    // for the two sizes).
    bool Prepare(std::int32_t frameWidth, std::int32_t frameHeight) noexcept;

    // Draws the prepared image over frame, clipped to it.
    void Draw(const Picture& frame) const noexcept;

private:
    bool Scale(std::int32_t width, std::int32_t height) noexcept;

    FramePtr image_;
    bool wholeFrame_ = true;
    Rect rect_{};
    std::int32_t opacity_ = 100;

    // The prepared image: planes at rect_'s size (or the frame's), alpha
    // already multiplied by the opacity, as weights 0..256.
    Rect placed_{};
    bool prepared_ = false;
    std::vector<std::uint8_t> y_, u_, v_;
    std::vector<std::uint16_t> lumaWeight_, chromaWeight_;
};

} // namespace qm::dp

#endif // QM_DATAPROCESS_OVERLAY_H
