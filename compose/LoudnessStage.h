// The loudness target of a mix: one gain that brings the whole mix to its
// integrated loudness, and a limiter that lowers it wherever a block would
// pass the true-peak ceiling. Both come from a first pass over the mix;
// after it, the gain at any sample frame depends on the blocks near it
// only, so a read after a seek gives what a continuous read gives.
#ifndef QM_COMPOSE_LOUDNESSSTAGE_H
#define QM_COMPOSE_LOUDNESSSTAGE_H

#include "BlockEnvelope.h"
#include "LoudnessMeter.h"

#include <cstdint>
#include <vector>

namespace qm::compose {

class LoudnessStage {
public:
    // The target in LUFS and the ceiling in dBTP.
    void SetTarget(double target, double ceiling) noexcept;
    bool Wanted() const noexcept { return wanted_; }
    bool Measured() const noexcept { return measured_; }

    // The first pass: Begin, then Add every block of BlockFrames() sample
    // frames of the mix in order (the last may be shorter; samples at the
    // 16-bit scale, which Add scales in place), then Finish. Each answers false when the meter cannot
    // be made or fails, or memory runs out.
    bool Begin(int channels, std::int32_t rate) noexcept;
    std::int32_t BlockFrames() const noexcept { return limiter_.Block; }
    bool Add(double* samples, std::int32_t frames) noexcept;
    void Finish() noexcept;

    // Multiplies `frames` sample frames of the mix from `position` by the
    // gain and the limiter's.
    void Apply(double* samples, std::int64_t position, std::int32_t frames) const noexcept;

private:
    bool wanted_ = false;
    bool measured_ = false;
    double target_ = 0.0;
    double ceiling_ = 1.0; // linear, with the margin below the ceiling asked for
    int channels_ = 0;
    double gain_ = 1.0;
    Meter meter_;
    // Each block's true peak during the first pass, then the gain it needs
    // (1 where none), held over 5 ms before and 50 ms after.
    BlockEnvelope limiter_;
    bool limits_ = false;      // whether any block needs less than 1
};

} // namespace qm::compose

#endif // QM_COMPOSE_LOUDNESSSTAGE_H
