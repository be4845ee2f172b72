// A reader that decodes ahead: it wraps a clip's reader (its decoder, or the
// processing object over it) behind the same VideoDecoder slots, and while
// the caller shows one frame a worker thread steps the reader through the
// next ones, each frame copied into a buffer of a small bounded queue.
// Every answer is the wrapped reader's own answer to the same calls made in
// the same order; only when they are made changes. A seek stops the worker,
// drops what it read and seeks the reader on the calling thread; a seek to
// the frame shown moves nothing and keeps what was read.
//
// Memory: depth + 1 frame buffers (the queue and the frame shown), each
// the size of one frame of the reader.
//
// Near the end of what the caller will read, the wrapper can let go of the
// reader (LetGoOfReader): what it read is then shown from copies, and the
// caller may release the reader while those frames are still being shown.
//
// Only a reader that answers Control(SD_CONTROL_ANY_THREAD) with 1 may be
// wrapped: it is called from the worker, one call at a time. The caller
// owns the wrapper, keeps the reader alive longer, and uses the wrapper
// from one thread at a time.
#ifndef QM_VIDEO_READAHEAD_H
#define QM_VIDEO_READAHEAD_H

#include <QM_SlideDecoder/QM_Decoder.hpp>
#include <QM_SlideDecoder/QM_SlideDecoder.h>

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace qm {

class ReadAhead final : public VideoDecoder {
public:
    // Whether the reader may be driven from the worker. Whether there are
    // cores for one is the thread policy's to say.
    static bool CanWrap(VideoDecoder* reader) noexcept;
    // A wrapper reading up to `depth` frames ahead (1 to
    // SD_READ_AHEAD_MAX_FRAMES); null when it cannot be allocated, and the
    // caller then reads the reader itself.
    static std::unique_ptr<ReadAhead> Wrap(VideoDecoder* reader, std::int32_t depth) noexcept;

    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // 0 stops reading ahead: the frames already read are shown first, then
    // every call goes straight to the reader. A deeper queue than the reader
    // keeps frames for is held to what the frames already handed over
    // allow when they cannot be copied.
    void SetDepth(std::int32_t depth) noexcept;

    // The steps read ahead and not yet taken.
    std::int32_t Queued() noexcept;
    // Stops reading ahead and turns the frame shown and those queued into
    // copies, so that the reader is never called again: the caller may then
    // release it, and from then on only NextFrame (which answers -1 once the
    // queue is empty), GetFrame, GetFrameIndex and the destructor may be
    // called. False, with the worker running again if it was and nothing
    // changed, when a frame is the reader's own and cannot be copied.
    bool LetGoOfReader() noexcept;

    void* Destroy(std::uint32_t flags) noexcept override;
    // Stops the worker and closes the reader.
    void Close() noexcept override;
    std::int32_t Control(std::int32_t a, std::int32_t b, std::int32_t c) noexcept override;
    // The reader's description as it was when wrapped.
    const VideoInfo* GetVideoInfo() noexcept override { return &info_; }
    const SDBitmapInfoHeader* CurrentFrame() noexcept override { return GetFrame(); }
    double SeekTime(double seconds, std::int32_t flag) noexcept override;
    std::int32_t SeekFrame(std::int32_t frame, std::int32_t flag) noexcept override;
    // Valid until the next positioning call or Close.
    const SDBitmapInfoHeader* GetFrame() noexcept override;
    std::int32_t GetFrameIndex() noexcept override;
    std::int32_t NextFrame() noexcept override;

private:
    using Buffer = std::vector<std::uint8_t>;

    // One step of the reader: NextFrame's answer, then GetFrameIndex's,
    // then the frame GetFrame returned, copied (or null).
    struct Step {
        std::int32_t answer = -1;
        std::int32_t index = 0;
        bool hasFrame = false;
        // The copy could not be allocated: the reader's own frame is this
        // step's, and the worker has stopped so that it stays valid.
        bool frameInReader = false;
        // The reader's own frame, which it keeps valid while the worker
        // reads ahead (SD_CONTROL_KEEP_FRAMES); null when frame holds a copy.
        const SDBitmapInfoHeader* kept = nullptr;
        Buffer frame; // kept by its slot and reused
    };

    ReadAhead(VideoDecoder* reader, std::int32_t depth) noexcept;

    void Work() noexcept;
    bool StartWorker() noexcept;
    void Pause() noexcept;
    void DropQueue() noexcept;
    void TakeReaderPosition() noexcept;
    static bool CopyFrame(const SDBitmapInfoHeader* frame, Buffer& into) noexcept;
    void StoreFrame(const SDBitmapInfoHeader* frame, bool kept, Step& step) noexcept;
    void AskToKeep(std::int32_t depth) noexcept;
    bool CopyKeptFrames() noexcept;

    VideoDecoder* reader_; // null once let go of
    VideoInfo info_{};

    std::mutex mutex_;
    std::condition_variable changed_;
    std::thread worker_;
    // The queue's bound: the host's depth as the policy gave it, or less
    // where the reader keeps too few frames and they could not be copied.
    std::int32_t depth_;       // guarded by mutex_
    // How many frames after each one the reader keeps it valid; from depth_
    // on, the frames are not copied. Changed with the worker paused;
    // guarded.
    std::int32_t kept_ = 0;
    bool running_ = false;     // the worker may step the reader; guarded
    bool stepping_ = false;    // the worker is inside a reader call; guarded
    bool quit_ = false;        // guarded
    // The queue: count_ steps from ring_[head_] on, guarded. The worker
    // fills the slot after the last outside the lock; no other thread
    // touches that slot meanwhile.
    std::array<Step, SD_READ_AHEAD_MAX_FRAMES> ring_;
    std::size_t head_ = 0;
    std::size_t count_ = 0;

    // What the caller sees; touched by the caller's thread only. While
    // shownInReader_, the reader's own answers are current (after a seek,
    // or with the read-ahead off) and the worker is not running.
    Step shown_;
    bool shownInReader_ = true;
};

} // namespace qm

#endif // QM_VIDEO_READAHEAD_H
