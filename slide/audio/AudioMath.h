// Small integer helpers shared by the audio classes: stream descriptions and
// sample-position arithmetic that clamps instead of overflowing.
#ifndef QM_AUDIO_AUDIOMATH_H
#define QM_AUDIO_AUDIOMATH_H

#include <common/Numeric.h>
#include <QM_SlideDecoder/QM_SlideDecoder.h>

#include <cstdint>

namespace qm {

// rate * channels * bits / 8, clamped to the int32 range.
inline std::int32_t BytesPerSecond(std::int32_t rate, std::int32_t channels, std::int32_t bits) noexcept
{
    // Formed in 64 bits: three int32 factors leave the int32 range only in
    // absurd records, so the clamp is a guard, never a result.
    return ClampToInt32(SaturatingMul(static_cast<std::int64_t>(rate) * channels, bits) / 8);
}

// An AudioInfo describing a format, with no length yet.
inline AudioInfo DescribeFormat(const AudioOutputFormat& format) noexcept
{
    AudioInfo info{};
    info.SampleRate = format.SampleRate;
    info.Channels = format.Channels;
    info.BitsPerSample = format.BitsPerSample;
    info.BytesPerSecond = BytesPerSecond(format.SampleRate, format.Channels, format.BitsPerSample);
    return info;
}

// Seconds of a sample position: (position / channels) / rate; 0.0 while
// the format is incomplete.
inline double PositionSeconds(std::int64_t position, std::int32_t rate, std::int32_t channels) noexcept
{
    if (rate <= 0 || channels <= 0)
        return 0.0;
    return static_cast<double>(position / channels) / static_cast<double>(rate);
}

} // namespace qm

#endif // QM_AUDIO_AUDIOMATH_H
