// The processing of one frame, in this order:
//   crop -> scale and fit -> colour -> extra filter -> flip -> overlay.
// Colour, filter and flip work on the picture only (inside the black bars
// of the fit-inside mode); the overlay is placed in output pixels.
#ifndef QM_DATAPROCESS_FRAMEPIPELINE_H
#define QM_DATAPROCESS_FRAMEPIPELINE_H

#include "ColourTable.h"
#include "FrameLayout.h"
#include "Geometry.h"
#include "Overlay.h"
#include "Scaler.h"
#include "WorkPicture.h"

#include <common/FrameRing.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qm::dp {

struct ProcessSettings {
    std::int32_t width = 0;  // <= 0: the cropped source's
    std::int32_t height = 0; // <= 0: the cropped source's
    FitMode fit = FitMode::Inside;
    int scalerFlags = 0;
    bool crop = false;
    SDRect cropRect{};
    ColourSettings colour;
    Effect effect = Effect::None;
    std::int32_t flip = SD_FLIP_NONE;
};

class FramePipeline {
public:
    enum class Status { Done, BadFrame, NoMemory, ScaleFailed };

    struct Result {
        Status status;
        const SDBitmapInfoHeader* frame; // null unless Done; owned by the pipeline
        bool cropOutside;                // the crop rectangle missed the frame
        bool overlayFailed;              // the overlay could not be prepared
        bool scalerSubstituted;          // the chosen scaling quality was not available
    };

    // Processes one input frame into the pipeline's next output buffer,
    // which stays valid until the next Process or Release (or, after
    // Keep(n), while the next n frames are processed). Allocates only when
    // the output size changes.
    Result Process(const SDBitmapInfoHeader& input, const ProcessSettings& settings,
                   Overlay& overlay) noexcept;

    // Keeps each output frame valid while the next `frames` are processed;
    // false out of memory.
    bool Keep(std::size_t frames) noexcept;

    // Releases every buffer and the scaling context.
    void Release() noexcept;

private:
    // The stages of Process, in their order. Each works on the scaled
    // picture (work_) or the output frame (header_); a stage that answers a
    // Status other than Done ends the frame.
    Rect Crop(const SDBitmapInfoHeader& input, const ProcessSettings& s, bool& outside) noexcept;
    // Scales into the frame itself (direct) when the picture fills it and
    // is untouched after scaling (no colour change, filter or flip), else
    // into work_.
    Status ScaleAndFit(const SDBitmapInfoHeader& input, const Rect& crop, const ProcessSettings& s, bool untouched,
                       Rect& placed, bool& direct, bool& scalerSubstituted) noexcept;
    Status ColourAndFilter(const ColourTables& tables, Effect effect) noexcept;
    void Flip(std::int32_t flip) noexcept;
    void IntoFrame(const Rect& placed, const ColourTables& tables, Effect effect) noexcept;
    bool DrawOverlay(Overlay& overlay) noexcept;  // false: the overlay could not be prepared

    bool NextOutput(std::int32_t width, std::int32_t height) noexcept;
    bool EnsureScratch(std::int32_t width, std::int32_t height) noexcept;
    const ColourTables& TablesFor(const ColourSettings& colour, Effect effect) noexcept;

    Scaler scaler_;
    WorkPicture work_; // the scaled picture, processed before it goes into the frame
    FrameRing frames_;
    SDBitmapInfoHeader* header_ = nullptr; // the frame written last, inside frames_
    std::vector<std::uint16_t> scratch_; // for blur and sharpen

    ColourTables tables_{};
    ColourSettings tablesColour_{};
    Effect tablesEffect_ = Effect::None;
    bool tablesBuilt_ = false;
};

} // namespace qm::dp

#endif // QM_DATAPROCESS_FRAMEPIPELINE_H
