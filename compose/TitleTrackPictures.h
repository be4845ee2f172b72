// What a title track lays over the picture at a frame: the picture of each
// title clip that shows there, drawn once when it first shows and kept
// while it shows, with its fades and the track's opacity and rectangle
// applied per frame.
#ifndef QM_COMPOSE_TITLETRACKPICTURES_H
#define QM_COMPOSE_TITLETRACKPICTURES_H

#include "Model.h"
#include "PictureOps.h"
#include "TitleText.h"

#include <cstdint>
#include <vector>

namespace qm::compose {

// Whether any title clip of the track shows at `frame`.
bool TitleShows(const Track& track, std::int64_t frame) noexcept;

// Lays `title` over the YV12 picture `out` of `planes`' size, each sample
// with its alpha scaled by opacity (0 to 256).
void LayTitle(const Planes& planes, std::uint8_t* out, const TitlePicture& title, std::int32_t opacity) noexcept;

class TitleTrackPictures {
public:
    explicit TitleTrackPictures(std::size_t track) noexcept : track_(track) {}
    std::size_t Track() const noexcept { return track_; }

    // Lays the track's titles that show at `frame` over `out`, in the order
    // they were added: placed in `place` (the whole frame, or a rectangle
    // the title's frame is scaled into) with the track's opacity (0 to 256)
    // times each clip's fades. Pictures of clips no longer shown are let
    // go. CM_OK, CM_ERROR_NO_MEMORY.
    std::int32_t Draw(const qm::compose::Track& track, std::int64_t frame, const Planes& planes,
                      std::uint8_t* out, const Rect& place, std::int32_t opacity) noexcept;

private:
    struct Shown {
        std::size_t Clip;
        TitlePicture Picture;
    };
    // The picture of one clip, drawn now if it is not held yet.
    const TitlePicture* PictureOf(const qm::compose::Track& track, std::size_t clip, const Planes& planes) noexcept;

    std::size_t track_;
    std::vector<Shown> shown_;
    TitlePicture placed_; // a picture scaled into the track's rectangle
};

} // namespace qm::compose

#endif // QM_COMPOSE_TITLETRACKPICTURES_H
