#include "LoudnessStage.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace qm::compose {

// The limiter keeps this far below the ceiling, for what the one
// truncation to 16 bits and the gain's ramps add to a block's true peak.
constexpr double kMarginDb = 0.2;
constexpr double kBlockSeconds = 0.01;
constexpr double kAttackSeconds = 0.005;
constexpr double kReleaseSeconds = 0.05;

static double FromDb(double db) noexcept
{
    return std::pow(10.0, db / 20.0);
}

void LoudnessStage::SetTarget(double target, double ceiling) noexcept
{
    wanted_ = true;
    measured_ = false;
    target_ = target;
    ceiling_ = FromDb(ceiling - kMarginDb);
}

bool LoudnessStage::Begin(int channels, std::int32_t rate) noexcept
{
    channels_ = channels;
    limiter_.Block = std::max<std::int32_t>(1, static_cast<std::int32_t>(std::lround(rate * kBlockSeconds)));
    limiter_.Attack = std::max<std::int64_t>(1, std::llround(rate * kAttackSeconds));
    limiter_.Release = std::max<std::int64_t>(1, std::llround(rate * kReleaseSeconds));
    limiter_.Needs.clear();
    meter_ = CreateMeter(channels, rate);
    return meter_ != nullptr;
}

bool LoudnessStage::Add(double* samples, std::int32_t frames) noexcept
{
    // The meter takes full scale as 1.0.
    double* scaled = samples;
    const std::size_t count = static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels_);
    for (std::size_t i = 0; i < count; ++i)
        scaled[i] /= 32768.0;
    const double peak = AddToMeter(*meter_, scaled, static_cast<std::size_t>(frames));
    if (peak < 0.0)
        return false;
    try {
        limiter_.Needs.push_back(static_cast<float>(peak));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void LoudnessStage::Finish() noexcept
{
    const double loudness = IntegratedLoudness(*meter_);
    meter_.reset();
    // A mix silent throughout (or too quiet to gate) keeps its level.
    gain_ = std::isfinite(loudness) ? FromDb(target_ - loudness) : 1.0;
    limits_ = false;
    // The meter's oversampling filter reports a peak a few samples late,
    // so a block's peak may come with the next block's report: each block
    // takes the larger of its own and the next one's.
    std::vector<float>& peaks = limiter_.Needs;
    for (std::size_t b = 0; b < peaks.size(); ++b) {
        const double peak = b + 1 < peaks.size() ? std::max(peaks[b], peaks[b + 1]) : peaks[b];
        const double gained = peak * gain_;
        const double need = gained > ceiling_ ? ceiling_ / gained : 1.0;
        peaks[b] = static_cast<float>(need);
        limits_ = limits_ || need < 1.0;
    }
    measured_ = true;
}

void LoudnessStage::Apply(double* samples, std::int64_t position, std::int32_t frames) const noexcept
{
    const std::size_t channels = static_cast<std::size_t>(channels_);
    for (std::int32_t f = 0; f < frames; ++f) {
        const double gain = limits_ ? gain_ * limiter_.At(position + f) : gain_;
        for (std::size_t c = 0; c < channels; ++c)
            samples[static_cast<std::size_t>(f) * channels + c] *= gain;
    }
}

} // namespace qm::compose
