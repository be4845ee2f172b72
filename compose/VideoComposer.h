// The video side of a composition: the lane slides of each video track and
// the picture of each output frame.
#ifndef QM_COMPOSE_VIDEOCOMPOSER_H
#define QM_COMPOSE_VIDEOCOMPOSER_H

#include "Lanes.h"
#include "LumaMatte.h"
#include "Model.h"
#include "PictureOps.h"
#include "Timing.h"
#include "TitleTrackPictures.h"

#include <cstdint>
#include <vector>

namespace qm::compose {

class VideoComposer {
public:
    explicit VideoComposer(const CMOutputFormat& format) noexcept;

    // Makes the lane slides of every video track (lanes already assigned)
    // and adds the clips to them, a place for the pictures of each title
    // track, and the luma wipes' mattes, once for the composition. CM_OK,
    // CM_ERROR_SOURCE or CM_ERROR_NO_MEMORY.
    std::int32_t Build(const std::vector<Track>& tracks, const std::vector<MatteSource>& mattes) noexcept;

    // The picture of `frame`: a lane's own frame where one clip is shown as
    // it is, otherwise one put together here. CM_OK, CM_ERROR_READ or
    // CM_ERROR_NO_MEMORY.
    std::int32_t Render(const std::vector<Track>& tracks, std::int32_t frame,
                        const SDBitmapInfoHeader** picture) noexcept;

private:
    // A clip's frame with its crop and fades: the lane's own, or made into
    // `scratch`.
    const std::uint8_t* ClipPixels(const Track& track, TrackLanes<VideoLane>& lanes, int clip,
                                   std::int32_t frame, std::vector<std::uint8_t>& scratch) noexcept;
    // What a track shows at `frame` over the whole frame: a lane's own
    // frame, or one made into layer_. CM_OK or CM_ERROR_READ.
    std::int32_t TrackPicture(const Track& track, TrackLanes<VideoLane>& lanes, const Shown& shown,
                              std::int32_t frame, const SDBitmapInfoHeader** picture) noexcept;
    // Makes mattes_ from their sources. CM_OK, CM_ERROR_SOURCE (a matte
    // file no longer shown) or CM_ERROR_NO_MEMORY.
    std::int32_t BuildMattes(const std::vector<MatteSource>& mattes) noexcept;
    bool UsableFrame(const SDBitmapInfoHeader* frame) const noexcept;
    Rect WholeFrame() const noexcept;
    std::uint8_t* OutputPixels() noexcept;

    // A video track's lanes or a title track's pictures, in track order.
    struct Drawn {
        TrackLanes<VideoLane>* Lanes;
        TitleTrackPictures* Titles;
        std::size_t Track;
    };
    // A track that shows something at the frame being rendered, and how.
    struct Layer {
        const Track* Of;
        TrackLanes<VideoLane>* Lanes; // null for a title track
        TitleTrackPictures* Titles;
        Shown What;
        Rect Place;
        std::int32_t Alpha; // 0 to 256
    };

    Planes planes_;
    std::size_t pixelBytes_;
    std::vector<TrackLanes<VideoLane>> tracks_;
    std::vector<TitleTrackPictures> titles_;
    std::vector<Drawn> drawn_;
    std::vector<Layer> layers_; // reserved for every drawn track at Build
    // Header and pixels of the frames made here: the black frame, the
    // tracks laid one over another, one track's picture, the two inputs of
    // a transition.
    std::vector<std::uint8_t> black_;
    std::vector<std::uint8_t> picture_;
    std::vector<std::uint8_t> layer_;
    std::vector<std::uint8_t> from_;
    std::vector<std::uint8_t> to_;
    std::vector<LumaMatte> mattes_; // as Transition::Matte counts them
    CMOutputFormat format_;
};

} // namespace qm::compose

#endif // QM_COMPOSE_VIDEOCOMPOSER_H
