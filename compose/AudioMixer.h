// The audio side of a composition: the lane slides of each audio track and
// the mix of a block.
#ifndef QM_COMPOSE_AUDIOMIXER_H
#define QM_COMPOSE_AUDIOMIXER_H

#include "Lanes.h"
#include "Model.h"

#include <cstdint>
#include <vector>

namespace qm::compose {

class AudioMixer {
public:
    explicit AudioMixer(const CMOutputFormat& format) noexcept : format_(format) {}

    // Makes the lane slides of every audio track (lanes already assigned)
    // and adds the clips to them. CM_OK, CM_ERROR_SOURCE or
    // CM_ERROR_NO_MEMORY.
    std::int32_t Build(const std::vector<Track>& tracks) noexcept;

    // Writes `frames` sample frames from `position` into buffer: every
    // lane's samples times its clips' gains, summed in double precision and
    // truncated and clamped to 16 bits once. CM_OK or CM_ERROR_NO_MEMORY.
    std::int32_t Mix(const std::vector<Track>& tracks, std::int64_t position, std::int32_t frames,
                     std::int16_t* buffer) noexcept;

private:
    void AddLane(const Track& track, int lane, const std::int16_t* samples, std::int64_t position,
                 std::int32_t frames) noexcept;

    std::vector<TrackLanes<AudioLane>> tracks_;
    std::vector<double> sum_;
    CMOutputFormat format_;
};

} // namespace qm::compose

#endif // QM_COMPOSE_AUDIOMIXER_H
