// The audio side of a composition: the lane slides of each audio track and
// the mix of a block.
#ifndef QM_COMPOSE_AUDIOMIXER_H
#define QM_COMPOSE_AUDIOMIXER_H

#include "BlockEnvelope.h"
#include "Lanes.h"
#include "LoudnessStage.h"
#include "Model.h"

#include <cstdint>
#include <cstddef>
#include <vector>

namespace qm::compose {

class AudioMixer {
public:
    explicit AudioMixer(const CMOutputFormat& format) noexcept : format_(format) {}

    // Makes the lane slides of every audio track (lanes already assigned)
    // and adds the clips to them. CM_OK, CM_ERROR_SOURCE or
    // CM_ERROR_NO_MEMORY.
    std::int32_t Build(const std::vector<Track>& tracks) noexcept;

    // Asks for the mix to be brought to `target` LUFS with true peaks
    // below `ceiling` dBTP, from the first pass Measure makes.
    void SetLoudness(double target, double ceiling) noexcept { loudness_.SetTarget(target, ceiling); }
    // The first passes over [0, end), once: each ducking's key track alone
    // (before any ducking), then the whole mix where a loudness target was
    // asked for. CM_OK, CM_ERROR_NO_MEMORY (or the meter failed).
    std::int32_t Measure(const std::vector<Track>& tracks, std::int64_t end) noexcept;

    // Writes `frames` sample frames from `position` into buffer: every
    // lane's samples times its clips' gains, summed in double precision,
    // brought to the loudness target if any, and truncated and clamped to
    // 16 bits once. CM_OK or CM_ERROR_NO_MEMORY.
    std::int32_t Mix(const std::vector<Track>& tracks, std::int64_t position, std::int32_t frames,
                     std::int16_t* buffer) noexcept;

private:
    // The sum of every lane (of track `only` alone, if given) into sum_.
    // CM_OK or CM_ERROR_NO_MEMORY.
    std::int32_t Sum(const std::vector<Track>& tracks, std::int64_t position, std::int32_t frames,
                     std::size_t only = SIZE_MAX) noexcept;
    // Where the key track of each ducked track has signal, into ducks_.
    std::int32_t MeasureKeys(const std::vector<Track>& tracks, std::int64_t end) noexcept;
    // `ducking`: a gain per sample frame, or null for none.
    void AddLane(const Track& track, int lane, const std::int16_t* samples, std::int64_t position,
                 std::int32_t frames, const double* ducking) noexcept;

    std::vector<TrackLanes<AudioLane>> tracks_;
    std::vector<double> sum_;
    LoudnessStage loudness_;
    // A ducked track (its place among all) and its gain.
    struct Duck {
        std::size_t Track;
        BlockEnvelope Gain;
    };
    std::vector<Duck> ducks_;
    bool keysMeasured_ = false;
    std::vector<double> duckGains_; // per sample frame of the block summed
    CMOutputFormat format_;
};

} // namespace qm::compose

#endif // QM_COMPOSE_AUDIOMIXER_H
