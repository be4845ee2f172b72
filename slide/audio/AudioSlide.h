// The audio timeline: sources placed at their start times, read as one
// mixed stream of interleaved 16-bit samples in the slide's output format.
//
// The slide keeps one entry per accepted source, in start order. An entry
// holds the source's description for the slide's whole life and owns a
// clip only while the clip is live: a clip is made when the read position
// reaches its start or a seek lands inside it, and released when it ends.
// So a seek back brings every source that covers the new position back,
// from the right point.
//
// Single-threaded: a slide and its clips run on the caller's thread.
#ifndef QM_AUDIO_AUDIOSLIDE_H
#define QM_AUDIO_AUDIOSLIDE_H

#include "audio/AudioClip.h"
#include "audio/AudioClipSource.h"
#include "audio/FilterCache.h"

#include <QM_SlideDecoder/QM_Decoder.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace qm {

class AudioSlide final : public AudioDecoder {
public:
    // Initial size of the buffer each clip after the first reads its share
    // of a block into before it is mixed in.
    static constexpr std::int32_t kMixBufferSamples = 0x20000;

    // Zero fields of format are taken from the first source added.
    explicit AudioSlide(const AudioOutputFormat& format) noexcept;
    ~AudioSlide();
    AudioSlide(const AudioSlide&) = delete;
    AudioSlide& operator=(const AudioSlide&) = delete;

    // Adds a source (path and params are copied). Returns 1 when added, 0
    // when refused: the slide has started or is closed, path or params is
    // null, the file cannot be described or is shorter than 0.001 s.
    std::int32_t AddAudioSource(const SDChar16* path, const AudioSourceParams* params) noexcept;

    void* Destroy(std::uint32_t flags) noexcept override;
    // Releases every clip and source. A second call does nothing.
    void Close() noexcept override;
    // Control(SD_AUDIO_CONTROL_CONVERTER, mode, 0) sets the clips' converter
    // mode before the first read or seek; 1 when set, 0 otherwise.
    std::int32_t Control(std::int32_t a, std::int32_t b, std::int32_t c) noexcept override;
    // Moves to t seconds on the timeline (at most its end) and returns the
    // position reached. A seek first fixes the timeline, as a first read
    // does. It moves nothing while some source has a non-zero CapsFlag, the
    // format is incomplete, or t is NaN.
    double Seek(double seconds) noexcept override;
    // Fills count samples (silence where no clip plays) and returns how many
    // belong to the timeline: count, less at its end, 0 past it. The first
    // call fixes the timeline. 0 for a negative count, or when the mix
    // buffer cannot grow (logged; nothing changes).
    std::int32_t GetNextSamples(std::int16_t* buffer, std::int32_t count) noexcept override;
    // The read position in seconds; 0.0 before the timeline has started.
    double GetOffset() noexcept override;
    const AudioInfo* GetAudioInfo() noexcept override;

    // Exposed for tests.
    std::int32_t MixBufferLen() const noexcept { return mixBufferLen_; }
    std::size_t LiveClips() const noexcept;

private:
    struct Entry {
        std::unique_ptr<AudioClipSource> source;
        std::unique_ptr<AudioClip> clip;  // null while pending or after it ended
    };

    bool CompleteFormat(const SDChar16* path) noexcept;
    void Start() noexcept;
    std::int64_t StartPosition(const Entry& entry) const noexcept;
    void ActivateClips(std::int64_t ahead) noexcept;
    bool MakeClip(Entry& entry) noexcept;
    // Closes and destroys the entry's clip, if it has one.
    void DropClip(Entry& entry) noexcept;
    void SeekEntry(Entry& entry, double seconds) noexcept;
    bool GrowMixBuffer(std::int32_t count) noexcept;
    void SkipEnded() noexcept;
    void ReleaseClips() noexcept;

    std::unique_ptr<std::int16_t[]> mixBuffer_;
    std::int32_t mixBufferLen_ = 0;
    bool started_ = false;
    // Set by the first read or seek, after which the mode stays.
    bool positioned_ = false;
    ConverterMode converterMode_ = ConverterMode::BandLimited;
    // Declared before entries_, so it outlives the clips that point to it.
    FilterCache filters_;
    bool closed_ = false;
    std::int64_t totalSamples_ = 0;
    std::int64_t position_ = 0;
    AudioInfo info_{};
    AudioOutputFormat format_{};
    // In start order. Entries before nextEntry_ have been reached (their
    // clip is live or has ended); those from nextEntry_ on are pending and
    // hold no clip. Entries before firstLive_ have all ended.
    std::vector<Entry> entries_;
    std::size_t nextEntry_ = 0;
    std::size_t firstLive_ = 0;
};

} // namespace qm

#endif // QM_AUDIO_AUDIOSLIDE_H
