/*
 * Mixes the audio tracks in double precision and turns the sum into 16-bit samples. Sum is the
 * shared step: it fills sum_ for one block from the lanes' samples through AddLane, and its
 * callers then read sum_, which the next call overwrites. Build has to run first, as it makes the
 * lanes that Sum reads; Measure comes next, to find the ducking gains and the loudness that Mix
 * applies. The tracks passed in must stay the ones given to Build, because each lane set refers to
 * its track by index.
 */
#include "AudioMixer.h"

#include "Timing.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace qm::compose {

std::int32_t AudioMixer::Build(const std::vector<Track>& tracks) noexcept
{
    return BuildLanes(tracks, CM_TRACK_AUDIO, tracks_, [&] { return CreateAudioSlide(format_); },
                      format_.SampleRate, format_.Channels);
}

// Adds the clips of one lane over [position, position + frames) into the
// sum: each clip's samples where it plays, times its gain; the lane is
// silent elsewhere.
void AudioMixer::AddLane(const Track& track, int lane, const std::int16_t* samples, std::int64_t position,
                         std::int32_t frames, const double* ducking) noexcept
{
    const std::int64_t end = position + frames;
    const std::size_t channels = static_cast<std::size_t>(format_.Channels);
    for (const Clip& clip : track.Clips) {
        if (clip.Lane != lane || clip.End() <= position || clip.First >= end)
            continue;
        const std::int64_t from = std::max(clip.First, position);
        const std::int64_t to = std::min(clip.End(), end);
        // With no ducking and a gain of one over the whole overlap, the samples are added as they
        // are and AudioGain is not called for each frame.
        const bool unity = ducking == nullptr && AudioGainIsUnity(track, clip, from, to);
        for (std::int64_t f = from; f < to; ++f) {
            double gain = unity ? 1.0 : AudioGain(track, clip, f);
            if (ducking != nullptr)
                gain *= ducking[f - position];
            // The offset counts from the start of the block, not of the clip: with position 1000,
            // two channels and a clip from 1200, the first sample lands at index 400.
            const std::size_t at = static_cast<std::size_t>(f - position) * channels;
            for (std::size_t c = 0; c < channels; ++c)
                sum_[at + c] += unity ? samples[at + c] : samples[at + c] * gain;
        }
    }
}

std::int32_t AudioMixer::Sum(const std::vector<Track>& tracks, std::int64_t position, std::int32_t frames,
                             std::size_t only) noexcept
{
    const std::size_t count = static_cast<std::size_t>(frames) * static_cast<std::size_t>(format_.Channels);
    try {
        // The sum starts from zero for each block, since the lanes add into it. A failed
        // allocation is caught here because it may not leave a noexcept function.
        sum_.assign(count, 0.0);
        duckGains_.resize(static_cast<std::size_t>(frames));
    } catch (const std::bad_alloc&) {
        return CM_ERROR_NO_MEMORY;
    }
    for (TrackLanes<AudioLane>& lanes : tracks_) {
        if (only != SIZE_MAX && lanes.Track != only)
            continue;
        const double* ducking = nullptr;
        // While MeasureKeys runs for the first time ducks_ is still empty, so key tracks are
        // summed without any ducking.
        for (const Duck& duck : ducks_) {
            if (duck.Track != lanes.Track)
                continue;
            for (std::int32_t f = 0; f < frames; ++f)
                duckGains_[static_cast<std::size_t>(f)] = duck.Gain.At(position + f);
            ducking = duckGains_.data();
        }
        for (std::size_t lane = 0; lane < lanes.Lanes.size(); ++lane) {
            const std::int16_t* samples = lanes.Lanes[lane].Read(position, frames);
            if (samples == nullptr)
                return CM_ERROR_NO_MEMORY;
            AddLane(tracks[lanes.Track], static_cast<int>(lane), samples, position, frames, ducking);
        }
    }
    return CM_OK;
}

// The ducking's block: as long as the limiter's.
constexpr double kKeyBlockSeconds = 0.01;

std::int32_t AudioMixer::MeasureKeys(const std::vector<Track>& tracks, std::int64_t end) noexcept
{
    const double rate = format_.SampleRate;
    const std::size_t channels = static_cast<std::size_t>(format_.Channels);
    std::vector<Duck> ducks;
    try {
        for (std::size_t t = 0; t < tracks.size(); ++t) {
            const Track& track = tracks[t];
            if (track.Kind != CM_TRACK_AUDIO || track.DuckKey < 0)
                continue;
            Duck duck{t, {}};
            // At 48000 Hz a block is 480 frames. The lower bound of 1 keeps the loop below moving
            // and BlockEnvelope::At from dividing by zero.
            duck.Gain.Block = std::max<std::int32_t>(1, static_cast<std::int32_t>(std::lround(rate * kKeyBlockSeconds)));
            duck.Gain.Attack = std::max<std::int64_t>(1, std::llround(track.Ducking.dAttack * rate));
            duck.Gain.Release = std::max<std::int64_t>(1, std::llround(track.Ducking.dRelease * rate));
            // Decibels made linear: a depth of 12 gives a gain of about 0.25, and a threshold of
            // -20 gives 3276.8 on the 16-bit scale.
            const auto lowered = static_cast<float>(std::pow(10.0, -track.Ducking.dDepth / 20.0));
            const double threshold = std::pow(10.0, track.Ducking.dThreshold / 20.0) * 32768.0;
            for (std::int64_t position = 0; position < end; position += duck.Gain.Block) {
                const auto frames = static_cast<std::int32_t>(std::min<std::int64_t>(duck.Gain.Block, end - position));
                const std::int32_t summed = Sum(tracks, position, frames, static_cast<std::size_t>(track.DuckKey));
                if (summed != CM_OK)
                    return summed;
                double squares = 0.0;
                for (const double sample : sum_)
                    squares += sample * sample;
                // Divided by the number of samples really summed, so that a short last block does
                // not measure quieter than it is.
                const double rms = std::sqrt(squares / static_cast<double>(static_cast<std::size_t>(frames) * channels));
                duck.Gain.Needs.push_back(rms > threshold ? lowered : 1.0f);
            }
            ducks.push_back(std::move(duck));
        }
    } catch (const std::bad_alloc&) {
        return CM_ERROR_NO_MEMORY;
    }
    // Set only once every ducked track is measured, so a failure part way leaves no half-made list
    // and the next Measure starts again.
    ducks_ = std::move(ducks);
    keysMeasured_ = true;
    return CM_OK;
}

std::int32_t AudioMixer::Measure(const std::vector<Track>& tracks, std::int64_t end) noexcept
{
    if (!keysMeasured_) {
        const std::int32_t keys = MeasureKeys(tracks, end);
        if (keys != CM_OK)
            return keys;
    }
    if (!loudness_.Wanted() || loudness_.Measured())
        return CM_OK;
    if (!loudness_.Begin(format_.Channels, format_.SampleRate))
        return CM_ERROR_NO_MEMORY;
    // Sum now applies the gains in ducks_, so the loudness measured is that of the ducked mix.
    for (std::int64_t position = 0; position < end; position += loudness_.BlockFrames()) {
        const auto frames = static_cast<std::int32_t>(std::min<std::int64_t>(loudness_.BlockFrames(), end - position));
        const std::int32_t summed = Sum(tracks, position, frames);
        if (summed != CM_OK)
            return summed;
        if (!loudness_.Add(sum_.data(), frames))
            return CM_ERROR_NO_MEMORY;
    }
    loudness_.Finish();
    return CM_OK;
}

std::int32_t AudioMixer::Mix(const std::vector<Track>& tracks, std::int64_t position, std::int32_t frames,
                             std::int16_t* buffer) noexcept
{
    const std::int32_t summed = Sum(tracks, position, frames);
    if (summed != CM_OK)
        return summed;
    // This has to come before the clamp, while sums beyond the 16-bit range are still whole.
    if (loudness_.Measured())
        loudness_.Apply(sum_.data(), position, frames);
    const std::size_t count = static_cast<std::size_t>(frames) * static_cast<std::size_t>(format_.Channels);
    // Dropping the fraction goes towards zero: -3.9 becomes -3, while 40000.7 becomes 40000 and is
    // then held at 32767.
    for (std::size_t i = 0; i < count; ++i)
        buffer[i] = static_cast<std::int16_t>(std::clamp(std::trunc(sum_[i]), -32768.0, 32767.0));
    return CM_OK;
}

} // namespace qm::compose
