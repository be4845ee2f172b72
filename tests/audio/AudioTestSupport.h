// Shared by the audio suites: source records, a slide handle that is always
// destroyed, and the samples a scripted file delivers.
#ifndef QM_TEST_AUDIOTESTSUPPORT_H
#define QM_TEST_AUDIOTESTSUPPORT_H

#include "FakeAudio.h"
#include "FakeLog.h"

#include <QM_SlideDecoder/QM_SlideDecoder.h>

#include <cstdint>
#include <string>
#include <vector>

namespace audiotest {

using Samples = std::vector<std::int16_t>;

inline AudioSourceParams Source(double start, double end = 0.0, double trimFrom = 0.0, double trimTo = 0.0,
                                std::int32_t volum = 100)
{
    AudioSourceParams p{};
    p.dStart = start;
    p.dEnd = end;
    p.dTrimFrom = trimFrom;
    p.dTrimTo = trimTo;
    p.Volum = volum;
    return p;
}

inline AudioOutputFormat Format(std::int32_t rate, std::int32_t channels, std::int32_t bits = 16)
{
    return AudioOutputFormat{rate, channels, bits, 0};
}

// An audio slide for the length of a test.
class Slide {
public:
    explicit Slide(const AudioOutputFormat& format) : handle_(SDAudioCreate(&format)) {}
    Slide(std::int32_t rate, std::int32_t channels) : Slide(Format(rate, channels)) {}
    ~Slide() { SDAudioDestroy(handle_); }
    Slide(const Slide&) = delete;
    Slide& operator=(const Slide&) = delete;

    SDAudioDecoder* get() const { return handle_; }
    std::int32_t Add(const std::u16string& path, const AudioSourceParams& params)
    {
        return SDAddAudioSource(handle_, path.c_str(), &params);
    }
    // Reads count samples; the result holds what the call returned.
    Samples Read(std::int32_t count, std::int32_t* produced = nullptr)
    {
        Samples out(static_cast<std::size_t>(count), 0x5555);
        const std::int32_t n = SDGetNextSamples(handle_, out.data(), count);
        if (produced != nullptr)
            *produced = n;
        out.resize(static_cast<std::size_t>(n > 0 ? n : 0));
        return out;
    }
    // Reads blocks of `block` samples until the timeline ends.
    Samples ReadToEnd(std::int32_t block)
    {
        Samples all;
        for (;;) {
            const Samples part = Read(block);
            all.insert(all.end(), part.begin(), part.end());
            if (part.size() < static_cast<std::size_t>(block))
                return all;
        }
    }

private:
    SDAudioDecoder* handle_;
};

// Samples [from, from + count) of the scripted file with the given id, as
// its decoders deliver them.
inline Samples FileSamples(std::int32_t file, std::int64_t from, std::int64_t count)
{
    Samples s;
    for (std::int64_t i = 0; i < count; ++i)
        s.push_back(fake::DefaultAudioSample(file, from + i));
    return s;
}

inline fake::AudioFile File(std::int32_t rate, std::int32_t channels, double duration)
{
    fake::AudioFile f;
    f.SampleRate = rate;
    f.Channels = channels;
    f.Duration = duration;
    return f;
}

inline Samples Slice(const Samples& s, std::size_t from, std::size_t count)
{
    return Samples(s.begin() + static_cast<std::ptrdiff_t>(from),
                   s.begin() + static_cast<std::ptrdiff_t>(from + count));
}

} // namespace audiotest

#endif
