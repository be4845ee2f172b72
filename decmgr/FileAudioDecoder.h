// The audio decoder the manager hands out: one audio stream of a file as
// interleaved signed 16-bit samples at the stream's own rate, mono for a
// mono source and stereo for everything else (more channels are mixed down),
// or mono where asked and the source is wider than 16 bits (Control).
//
// Time counts from the file's start (its earliest audio or video stream),
// so a stream that starts later begins with silence. The samples are the
// audio FFmpeg's decode delivers once encoder delay and padding are
// dropped (MP3 info tags, Opus and Vorbis trims), ending no later than
// the container's own end (an MP4 edit list); the described length is
// exactly what is delivered. The chains of a chained Ogg stream play one
// after the other, each converted to the first one's rate and channels.
#ifndef QM_DECMGR_FILEAUDIODECODER_H
#define QM_DECMGR_FILEAUDIODECODER_H

#include "MediaSource.h"

#include <QM_SlideDecoder/QM_Decoder.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct SwrContext;

namespace decmgr {

class FileAudioDecoder final : public AudioDecoder {
public:
    // Opens the stream and decodes its first frame; null (logged) when the
    // file or the stream cannot be read. The caller owns the result and
    // releases it with Destroy(1).
    static FileAudioDecoder* Create(const std::string& path, const SDChar16* widePath,
                                    const OpenRequest& request) noexcept;

    void* Destroy(std::uint32_t flags) noexcept override;
    void Close() noexcept override;
    // SD_AUDIO_CONTROL_MONO: mixes to mono in the decoded precision, before
    // the samples become 16-bit, where that precision is wider (the mix is
    // FFmpeg's); 1 then and for a mono source, 0 for 16-bit and narrower
    // sources (whose average loses nothing to clipping) and after the first
    // read or seek. 0 for every other request.
    std::int32_t Control(std::int32_t a, std::int32_t b, std::int32_t c) noexcept override;
    // Sample-exact: the next sample is the one at sample frame
    // trunc(t * rate + 0.5) of a decode from the start.
    double Seek(double seconds) noexcept override;
    std::int32_t GetNextSamples(std::int16_t* buffer, std::int32_t count) noexcept override;
    double GetOffset() noexcept override;
    const AudioInfo* GetAudioInfo() noexcept override { return &info_; }

private:
    FileAudioDecoder() = default;
    ~FileAudioDecoder();
    template <class T>
    friend void* ::DestroyObject(T* self, std::uint32_t flags) noexcept;
    friend FileAudioDecoder* StartNew<FileAudioDecoder>(const std::string&, const SDChar16*, const OpenRequest&) noexcept;

    bool Start(const std::string& path, const SDChar16* widePath, const OpenRequest& request) noexcept;
    std::int64_t DecodedEnd(std::int64_t declaredEnd) noexcept;
    bool SetLength(std::int64_t end, std::int64_t measuredFirst) noexcept;
    std::int64_t CountChainedSamples() noexcept;
    bool Restart() noexcept;
    bool SeekByTimestamp(std::int64_t targetFrame) noexcept;
    void SkipTo(std::int64_t targetSample) noexcept;
    bool Refill() noexcept;
    bool Convert(const AVFrame* frame) noexcept;
    void DrainConverter() noexcept;
    void DropDelivered() noexcept;
    // Appends what the converter makes of count samples at in (null: what
    // it still holds) to the buffer.
    bool AppendConverted(const std::uint8_t** in, int count) noexcept;
    void NoteReadError() noexcept;
    bool ConfigureConverter(const AVFrame* frame) noexcept;
    void ResetBuffer() noexcept;
    bool MixToMono() noexcept;

    SourceName name_;
    std::unique_ptr<MediaSource> source_;
    AVFrame* frame_ = nullptr;
    SwrContext* converter_ = nullptr;
    // What the converter is set up for.
    int converterFormat_ = -1;
    int converterRate_ = 0;
    AVChannelLayout converterLayout_{};
    AudioInfo info_{};
    // Samples not yet delivered: silence_ zeros at position_, then the
    // converted buffer_[read_..].
    std::vector<std::int16_t> buffer_;
    std::size_t read_ = 0;
    std::int64_t silence_ = 0;
    // Positions count samples (sample frames x channels) from the file's
    // start.
    std::int64_t position_ = 0;
    std::int64_t lead_ = 0; // where the stream's first sample lies
    std::int64_t end_ = 0;  // where the stream ends; nothing is read beyond
    std::int64_t origin_ = AV_NOPTS_VALUE; // timestamp of the file's start
    bool exactTimestamps_ = false;
    bool chained_ = false;
    bool readErrorNoted_ = false;
    bool ended_ = false;
    bool used_ = false; // read or sought since it was made
};

} // namespace decmgr

#endif
