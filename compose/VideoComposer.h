// The video side of a composition: the lane slides of each video track and
// the picture of each output frame.
#ifndef QM_COMPOSE_VIDEOCOMPOSER_H
#define QM_COMPOSE_VIDEOCOMPOSER_H

#include "Lanes.h"
#include "Model.h"
#include "PictureOps.h"

#include <cstdint>
#include <vector>

namespace qm::compose {

class VideoComposer {
public:
    explicit VideoComposer(const CMOutputFormat& format) noexcept;

    // Makes the lane slides of every video track (lanes already assigned)
    // and adds the clips to them. CM_OK, CM_ERROR_SOURCE or
    // CM_ERROR_NO_MEMORY.
    std::int32_t Build(const std::vector<Track>& tracks) noexcept;

    // The picture of `frame`: a lane's own frame where one clip is shown as
    // it is, otherwise one put together here. CM_OK, CM_ERROR_READ or
    // CM_ERROR_NO_MEMORY.
    std::int32_t Render(const std::vector<Track>& tracks, std::int32_t frame,
                        const SDBitmapInfoHeader** picture) noexcept;

private:

    // A clip's frame with its fades: the lane's own, or faded into `scratch`.
    const std::uint8_t* ClipPixels(const Track& track, TrackLanes<VideoLane>& lanes, int clip,
                                   std::int32_t frame, std::vector<std::uint8_t>& scratch) noexcept;
    bool UsableFrame(const SDBitmapInfoHeader* frame) const noexcept;
    std::uint8_t* OutputPixels() noexcept;

    Planes planes_;
    std::size_t pixelBytes_;
    std::vector<TrackLanes<VideoLane>> tracks_;
    // Header and pixels of the frames made here: the black frame, the
    // picture put together, the two faded inputs of a transition.
    std::vector<std::uint8_t> black_;
    std::vector<std::uint8_t> picture_;
    std::vector<std::uint8_t> from_;
    std::vector<std::uint8_t> to_;
    CMOutputFormat format_;
};

} // namespace qm::compose

#endif // QM_COMPOSE_VIDEOCOMPOSER_H
