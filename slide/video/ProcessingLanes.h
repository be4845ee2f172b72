// A clip's processing spread over its frames: one decoder, and a processing
// object per lane, each processing every lanes-th frame of the decoder on a
// thread of its own, behind the VideoDecoder slots of one processing object
// over that decoder. While frame n is shown, the lanes process frames n + 1
// to n + lanes, so that a clip whose processing (a scale, say) takes longer
// than FFmpeg's threads take to decode a frame is not held to the pace of
// one core.
//
// Every answer is the one a single processing object over the decoder gives
// to the same calls in the same order: the decoder is called only from the
// thread calling the lanes, in the same order as that object would call it
// (one GetFrame after each positioning call, for the lane's processing
// object), only earlier. The processing objects see the decoder through a
// ReplayedDecoder that repeats what the decoder answered at their position.
//
// Needs a decoder that may be called from any thread and keeps each frame
// valid while it delivers the next lanes - 1 (SD_CONTROL_KEEP_FRAMES), and
// processing objects that keep theirs while they deliver the next one.
//
// Memory: the decoder's lanes frames at its size, and two frames of each
// processing object at the output size (more where SD_CONTROL_KEEP_FRAMES
// asks). Each lane's processing object logs what it meets once, so a
// problem with the clip's frames is logged once per lane.
//
// The caller owns the lanes, keeps the decoder alive longer, and calls them
// from one thread at a time.
#ifndef QM_VIDEO_PROCESSINGLANES_H
#define QM_VIDEO_PROCESSINGLANES_H

#include <QM_SlideDecoder/QM_Decoder.hpp>
#include <QM_SlideDecoder/QM_SlideDecoder.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace qm {

class ProcessingLanes final : public VideoDecoder {
public:
    // A processing object over the decoder it is given, made and set up as
    // the clip makes its own; null when it cannot be made.
    using MakeProcessor = std::function<VideoDecoder*(VideoDecoder* decoder)>;
    // Closes and releases one made by MakeProcessor.
    using ReleaseProcessor = std::function<void(VideoDecoder* processor)>;

    // `lanes` (2 or more) processing objects over the decoder, each with a
    // thread; null when the decoder does not allow them, or when a
    // processing object, a thread or memory cannot be had.
    static std::unique_ptr<ProcessingLanes> Create(VideoDecoder* decoder, int lanes, const MakeProcessor& make,
                                                   const ReleaseProcessor& release) noexcept;

    // Stops the threads and releases the processing objects; the decoder
    // is not touched.
    ~ProcessingLanes();
    ProcessingLanes(const ProcessingLanes&) = delete;
    ProcessingLanes& operator=(const ProcessingLanes&) = delete;

    // false: from the next call on, nothing is processed ahead: each frame
    // is processed on the calling thread when it is reached (the frames
    // already processed ahead are shown first). true: ahead again. Called
    // only while nothing else calls the lanes (the read-ahead over them
    // paused): ReaderChain::SetDepth keeps that order.
    void SetAhead(bool ahead) noexcept;
    // Whether frames are processed ahead.
    bool Ahead() const noexcept { return ahead_; }

    void* Destroy(std::uint32_t flags) noexcept override;
    // Lets the lanes finish and closes their processing objects.
    void Close() noexcept override;
    // SD_CONTROL_ANY_THREAD: 1. SD_CONTROL_KEEP_FRAMES (b from 1 to
    // SD_READ_AHEAD_MAX_FRAMES): 1 when every processing object keeps its
    // frames long enough for each frame shown to stay valid while the next
    // b steps (NextFrame) are made; 0 otherwise and once closed. Unlike the
    // siblings' objects, the lanes end that promise at a seek, which makes
    // every lane write a frame: the read-ahead drops the frames it holds
    // before it seeks.
    std::int32_t Control(std::int32_t a, std::int32_t b, std::int32_t c) noexcept override;
    const VideoInfo* GetVideoInfo() noexcept override;
    const SDBitmapInfoHeader* CurrentFrame() noexcept override { return GetFrame(); }
    double SeekTime(double seconds, std::int32_t flag) noexcept override;
    std::int32_t SeekFrame(std::int32_t frame, std::int32_t flag) noexcept override;
    // The frame of the position shown, once its lane has processed it.
    const SDBitmapInfoHeader* GetFrame() noexcept override;
    std::int32_t GetFrameIndex() noexcept override;
    std::int32_t NextFrame() noexcept override;

private:
    // What the decoder answered at one position: the answer of the call
    // that reached it, its index, and its frame (the decoder's own).
    struct Position {
        std::int32_t answer = 0;
        double seconds = 0.0;
        std::int32_t index = 0;
        const SDBitmapInfoHeader* frame = nullptr;
    };

    // The decoder as one lane's processing object sees it: it replays the
    // answers of the position the lane was assigned, and the decoder's
    // description as it was when the lanes were made, so that nothing on a
    // lane's thread calls the decoder.
    class ReplayedDecoder final : public VideoDecoder {
    public:
        explicit ReplayedDecoder(VideoDecoder* decoder) noexcept
        {
            if (const VideoInfo* info = decoder->GetVideoInfo())
                info_ = *info;
        }
        void Replay(const Position& p) noexcept { position_ = p; }
        void* Destroy(std::uint32_t) noexcept override { return nullptr; }
        void Close() noexcept override {}
        std::int32_t Control(std::int32_t a, std::int32_t, std::int32_t) noexcept override
        {
            return a == SD_CONTROL_ANY_THREAD ? 1 : 0;
        }
        const VideoInfo* GetVideoInfo() noexcept override { return &info_; }
        const SDBitmapInfoHeader* CurrentFrame() noexcept override { return position_.frame; }
        double SeekTime(double, std::int32_t) noexcept override { return position_.seconds; }
        std::int32_t SeekFrame(std::int32_t, std::int32_t) noexcept override { return position_.answer; }
        const SDBitmapInfoHeader* GetFrame() noexcept override { return position_.frame; }
        std::int32_t GetFrameIndex() noexcept override { return position_.index; }
        std::int32_t NextFrame() noexcept override { return position_.answer; }

    private:
        VideoInfo info_{};
        Position position_;
    };

    // How the lane's processing object reaches its position.
    enum class Move { kNext, kSeekFrame, kSeekTime };

    struct Lane {
        explicit Lane(VideoDecoder* decoder) noexcept : replayed(decoder) {}
        ReplayedDecoder replayed;
        VideoDecoder* processor = nullptr;
        std::thread thread;
        Position position;
        Move move = Move::kNext;
        std::int32_t seekFrame = 0;
        double seekSeconds = 0.0;
        std::int32_t seekFlag = 0;
        // What the processing object made of the position.
        const SDBitmapInfoHeader* processed = nullptr;
        VideoInfo info{};
        bool queued = false;  // assigned a position not yet taken up; guarded by mutex_
        bool working = false; // processing it; guarded
    };

    explicit ProcessingLanes(VideoDecoder* decoder, ReleaseProcessor release) noexcept;

    void Work(Lane& lane) noexcept;
    static void Process(Lane& lane) noexcept;
    void WaitIdle() noexcept;
    void AssignPosition(Lane& lane, Move move) noexcept;
    void AssignNextPosition() noexcept;
    void FillAhead() noexcept;
    void TakeShownFrame() noexcept;
    void Restart(const Position& p, Move move, std::int32_t frame, double seconds, std::int32_t flag) noexcept;
    Position ReadDecoder(std::int32_t answer, double seconds) noexcept;
    Lane& LaneAt(std::size_t i) noexcept { return *lanes_[i % lanes_.size()]; }

    VideoDecoder* decoder_;
    ReleaseProcessor release_;
    std::vector<std::unique_ptr<Lane>> lanes_;

    std::mutex mutex_;
    std::condition_variable changed_;
    bool quit_ = false; // guarded by mutex_

    // Touched by the calling thread only.
    bool ahead_ = true;
    bool positioned_ = false;      // a positioning call has assigned a lane a position
    std::size_t current_ = 0;      // the lane of the position shown
    std::size_t assigned_ = 0;     // positions after it assigned to the lanes
    bool shownProcessed_ = false;  // the position shown is processed, its frame taken
    // The position shown, as its lane left it: once its frame is taken, the
    // lane goes on to a later position.
    std::int32_t shownIndex_ = 0;
    const SDBitmapInfoHeader* shownFrame_ = nullptr;
    VideoInfo shownInfo_{};
    bool closed_ = false;
};

} // namespace qm

#endif // QM_VIDEO_PROCESSINGLANES_H
