// The slides of a track ("lanes") and which one holds each clip.
#ifndef QM_COMPOSE_LANES_H
#define QM_COMPOSE_LANES_H

#include "Model.h"
#include "Slides.h"

#include <cstdint>
#include <new>
#include <vector>

namespace qm::compose {

// Sets every clip's Lane so that no two clips of one lane overlap, each on
// the lowest lane free at its start (clips in start order, equal starts in
// the order added), and the track's Lanes to how many that takes: one for
// clips one after another, two where they overlap in transitions. A clip
// alone in its lane over its span is what makes each of its frames or
// samples the ones a slide holding it alone gives.
void AssignLanes(Track& track);

// The clips of the track in the order their lane slides take them (start
// order, equal starts in the order added).
std::vector<int> ClipsInStartOrder(const Track& track);

// The lanes of one track of `Track`, the track's place among all.
template <class Lane>
struct TrackLanes {
    std::size_t Track;
    std::vector<Lane> Lanes;
};

// Appends to `built` the lanes of every track of `kind`: track.Lanes lanes
// each, each made of a new slide from makeSlide() (null when none could be
// made) and laneArguments, with every clip added to its lane in start
// order. CM_OK, CM_ERROR_NO_MEMORY or CM_ERROR_SOURCE.
template <class Lane, class MakeSlide, class... LaneArguments>
std::int32_t BuildLanes(const std::vector<Track>& tracks, int kind, std::vector<TrackLanes<Lane>>& built,
                        MakeSlide makeSlide, LaneArguments... laneArguments) noexcept
{
    try {
        for (std::size_t t = 0; t < tracks.size(); ++t) {
            const Track& track = tracks[t];
            if (track.Kind != kind)
                continue;
            TrackLanes<Lane> lanes{t, {}};
            for (int lane = 0; lane < track.Lanes; ++lane) {
                auto slide = makeSlide();
                if (slide == nullptr)
                    return CM_ERROR_NO_MEMORY;
                lanes.Lanes.emplace_back(std::move(slide), laneArguments...);
            }
            for (const int index : ClipsInStartOrder(track)) {
                const Clip& clip = track.Clips[static_cast<std::size_t>(index)];
                if (!lanes.Lanes[static_cast<std::size_t>(clip.Lane)].Add(clip))
                    return CM_ERROR_SOURCE;
            }
            built.push_back(std::move(lanes));
        }
    } catch (const std::bad_alloc&) {
        return CM_ERROR_NO_MEMORY;
    }
    return CM_OK;
}

// One video slide of a track, read at any output frame: the next frame by
// stepping, any other by seeking (the slide shows the same either way).
class VideoLane {
public:
    explicit VideoLane(VideoSlidePtr slide) noexcept : slide_(std::move(slide)) {}
    bool Add(const Clip& clip) noexcept;
    // The slide's frame at `frame`, valid until the lane moves again; null
    // where the slide has none.
    const SDBitmapInfoHeader* Frame(std::int32_t frame) noexcept;

private:
    VideoSlidePtr slide_;
    std::int32_t position_ = -1;
};

// One audio slide of a track, read a block at a time from any sample frame:
// on from where the last read ended, or after a seek (which gives what a
// continuous read gives).
class AudioLane {
public:
    AudioLane(AudioSlidePtr slide, std::int32_t rate, std::int32_t channels) noexcept
        : slide_(std::move(slide)), rate_(rate), channels_(channels) {}
    bool Add(const Clip& clip) noexcept;
    // Samples of `frames` sample frames from `position` (silence past the
    // lane's end), valid until the next Read; null when out of memory.
    const std::int16_t* Read(std::int64_t position, std::int32_t frames) noexcept;

private:
    AudioSlidePtr slide_;
    std::int32_t rate_;
    std::int32_t channels_;
    std::int64_t position_ = -1;
    std::vector<std::int16_t> block_;
};

} // namespace qm::compose

#endif // QM_COMPOSE_LANES_H
