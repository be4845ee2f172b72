// One source on the audio timeline, read as an AudioDecoder: it opens its
// decoder through the decoder manager at its first seek or read, trims and
// stretches the played span onto the clip's span, converts channels and
// rate to the output format, applies the volume and pads with silence where
// the source runs short.
//
// A clip belongs to its slide and is driven from the slide's thread. It
// plays from an AudioClipSource that must outlive it.
#ifndef QM_AUDIO_AUDIOCLIP_H
#define QM_AUDIO_AUDIOCLIP_H

#include "audio/AudioClipSource.h"
#include "audio/SampleConverter.h"

#include <QM_SlideDecoder/QM_Decoder.hpp>

#include <cstdint>
#include <memory>

namespace qm {

class AudioClip final : public AudioDecoder {
public:
    // Initial size of the read buffer the decoder fills when samples must be
    // converted. It is allocated when the clip opens its decoder.
    static constexpr std::int32_t kReadBufferSamples = 0x20000;
    // Most source samples a clip reads per output sample (its rates and
    // stretch together). Beyond it a read would decode and hold a thousand
    // times the block it delivers; such a clip plays silence instead.
    static constexpr std::int64_t kMaxRateRatio = 1024;

    // mode: how the clip's converter changes rates, when it needs one;
    // filters, when given, supplies its filter's table.
    explicit AudioClip(const AudioClipSource& source, ConverterMode mode = ConverterMode::BandLimited,
                       FilterCache* filters = nullptr) noexcept;
    ~AudioClip();
    AudioClip(const AudioClip&) = delete;
    AudioClip& operator=(const AudioClip&) = delete;

    void* Destroy(std::uint32_t flags) noexcept override;
    // Hands the decoder back and releases the converter and buffers. Final:
    // the clip does not open its decoder again.
    void Close() noexcept override;
    std::int32_t Control(std::int32_t a, std::int32_t b, std::int32_t c) noexcept override;
    // t in seconds from the clip's start. Returns OutputLen when t lies at
    // or past the end, t otherwise (a negative t puts the clip at its
    // start), and 0.0 when there is no decoder or the source cannot seek.
    // The clip then delivers exactly what a read from its start delivers
    // from that output sample on: the decoder is moved to the first source
    // frame the converter's taps need there, which the decoder manager
    // reaches sample-exactly.
    double Seek(double seconds) noexcept override;
    // Returns count samples, or fewer only at the clip's end; 0 when the
    // decoder cannot be opened or a buffer cannot grow.
    std::int32_t GetNextSamples(std::int16_t* buffer, std::int32_t count) noexcept override;
    // The output position in seconds from the clip's start.
    double GetOffset() noexcept override;
    const AudioInfo* GetAudioInfo() noexcept override;

    // Exposed for tests: the state the clip's arithmetic works on.
    bool HasConverter() const noexcept { return converter_ != nullptr; }
    double SampleRatio() const noexcept { return sampleRatio_; }
    std::int64_t SourcePosition() const noexcept { return sourcePosition_; }
    std::int64_t OutputPosition() const noexcept { return outputPosition_; }

private:
    bool Create() noexcept;
    bool SetUpConversion(std::int32_t decoderChannels, std::int32_t decoderRate) noexcept;
    void ReleaseDecoder() noexcept;
    bool ResetBuf(std::int64_t need) noexcept;
    double SourceTime(std::int64_t frame) const noexcept;
    std::int64_t SourceRequest(std::int32_t n) const noexcept;
    std::int32_t ReadSource(std::int16_t* buffer, std::int32_t n) noexcept;
    std::int32_t ReadConverted(std::int16_t* buffer, std::int32_t n) noexcept;

    const AudioClipSource& source_;
    AudioDecoder* decoder_ = nullptr;
    ConverterMode mode_;
    FilterCache* filters_;
    std::unique_ptr<SampleConverter> converter_;
    std::unique_ptr<std::int16_t[]> readBuffer_;
    std::int32_t readBufferLen_ = 0;
    double sampleRatio_ = 1.0;
    std::int32_t decoderRate_ = 0;
    std::int32_t decoderChannels_ = 0;
    // The decoder's frame at dTrimFrom: where the played span begins.
    std::int64_t trimFrame_ = 0;
    std::int64_t sourcePosition_ = 0;
    std::int64_t outputPosition_ = 0;
    bool created_ = false;
    bool sourceActive_ = true;
    // False when the stretch cannot be converted: the clip then plays
    // silence for its span, even after a seek.
    bool playable_ = true;
};

} // namespace qm

#endif // QM_AUDIO_AUDIOCLIP_H
