#include "video/ReadAhead.h"

#include <cstring>
#include <new>
#include <utility>

namespace qm {

bool ReadAhead::CanWrap(VideoDecoder* reader) noexcept
{
    return reader != nullptr && reader->Control(SD_CONTROL_ANY_THREAD, 0, 0) == 1;
}

std::unique_ptr<ReadAhead> ReadAhead::Wrap(VideoDecoder* reader, std::int32_t depth) noexcept
{
    return std::unique_ptr<ReadAhead>(new (std::nothrow) ReadAhead(reader, depth));
}

ReadAhead::ReadAhead(VideoDecoder* reader, std::int32_t depth) noexcept : reader_(reader), depth_(depth)
{
    if (const VideoInfo* info = reader_->GetVideoInfo())
        info_ = *info;
    AskToKeep(depth);
}

// A reader that keeps each frame valid while the worker reads `depth` more
// hands its own frames to the host, saving a copy of each. Called with the
// worker paused (or not started), and without the lock: the reader's answer
// may wait for threads of its own (the lanes').
void ReadAhead::AskToKeep(std::int32_t depth) noexcept
{
    if (depth <= kept_ || reader_->Control(SD_CONTROL_KEEP_FRAMES, depth, 0) != 1)
        return;
    std::lock_guard<std::mutex> lock(mutex_);
    kept_ = depth;
}

// The step's frame: the reader's own where the reader keeps it long enough,
// else a copy; the reader's own, with the worker to stop, when the copy
// cannot be made.
void ReadAhead::StoreFrame(const SDBitmapInfoHeader* frame, bool kept, Step& step) noexcept
{
    step.hasFrame = frame != nullptr;
    step.kept = kept ? frame : nullptr;
    step.frameInReader = frame != nullptr && !kept && !CopyFrame(frame, step.frame);
}

ReadAhead::~ReadAhead()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
    }
    changed_.notify_all();
    if (worker_.joinable())
        worker_.join();
}

void* ReadAhead::Destroy(std::uint32_t flags) noexcept
{
    return DestroyObject(this, flags);
}

// The worker steps the reader while it may and the queue has room. Reader
// calls are made outside the lock; stepping_ tells the caller's thread to
// wait before it touches the reader itself.
void ReadAhead::Work() noexcept
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return quit_ || (running_ && count_ < static_cast<std::size_t>(depth_)); });
        if (quit_)
            return;
        Step& step = ring_[(head_ + count_) % ring_.size()];
        stepping_ = true;
        const bool kept = kept_ >= depth_;
        lock.unlock();
        step.answer = reader_->NextFrame();
        step.index = reader_->GetFrameIndex();
        StoreFrame(reader_->GetFrame(), kept, step);
        lock.lock();
        stepping_ = false;
        if (step.frameInReader)
            running_ = false;
        ++count_;
        changed_.notify_all();
    }
}

bool ReadAhead::CopyFrame(const SDBitmapInfoHeader* frame, Buffer& into) noexcept
{
    const std::size_t bytes = sizeof *frame + frame->biSizeImage;
    try {
        into.resize(bytes);
    } catch (...) {
        return false;
    }
    std::memcpy(into.data(), frame, bytes);
    return true;
}

bool ReadAhead::StartWorker() noexcept
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (depth_ <= 0)
        return false;
    if (!worker_.joinable()) {
        try {
            worker_ = std::thread(&ReadAhead::Work, this);
        } catch (...) {
            // Without a thread every step is made on the caller's.
            return false;
        }
    }
    running_ = true;
    changed_.notify_all();
    return true;
}

void ReadAhead::Pause() noexcept
{
    std::unique_lock<std::mutex> lock(mutex_);
    running_ = false;
    changed_.wait(lock, [this] { return !stepping_; });
}

void ReadAhead::DropQueue() noexcept
{
    std::lock_guard<std::mutex> lock(mutex_);
    head_ = 0;
    count_ = 0;
}

// The reader has just been positioned on the caller's thread (the worker
// paused, the queue empty): its frame becomes the one shown, copied so that
// the worker can step on from there at once.
void ReadAhead::TakeReaderPosition() noexcept
{
    shownInReader_ = true;
    std::int32_t depth;
    bool kept;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        depth = depth_;
        kept = kept_ >= depth_;
    }
    if (depth <= 0)
        return;
    shown_.answer = 0;
    shown_.index = reader_->GetFrameIndex();
    StoreFrame(reader_->GetFrame(), kept, shown_);
    if (shown_.frameInReader)
        return;
    shownInReader_ = false;
    StartWorker();
}

// The frames of the reader's that the host is shown or handed next become
// copies; false when a copy cannot be made (those made stay). Called with the
// worker paused and mutex_ held.
bool ReadAhead::CopyKeptFrames() noexcept
{
    const auto copy = [](Step& step) {
        if (step.kept == nullptr)
            return true;
        if (!CopyFrame(step.kept, step.frame))
            return false;
        step.kept = nullptr;
        return true;
    };
    if (!shownInReader_ && !copy(shown_))
        return false;
    for (std::size_t i = 0; i < count_; ++i)
        if (!copy(ring_[(head_ + i) % ring_.size()]))
            return false;
    return true;
}

void ReadAhead::SetDepth(std::int32_t depth) noexcept
{
    if (depth <= 0) {
        Pause();
        std::lock_guard<std::mutex> lock(mutex_);
        depth_ = 0;
        return;
    }
    bool deeper;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        deeper = depth > kept_;
    }
    if (deeper) {
        // The reader is asked with the worker out of it; what it keeps
        // already stays valid as long as before. Where it will not keep
        // frames that long, those it handed over are copied before the
        // worker reads further than it keeps them, or, failing the copies,
        // the worker reads no further.
        Pause();
        AskToKeep(depth);
        std::lock_guard<std::mutex> lock(mutex_);
        if (depth > kept_ && !CopyKeptFrames())
            depth = kept_;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        depth_ = depth;
        changed_.notify_all();
    }
    // The queue is empty whenever the reader's own frame is shown.
    if (shownInReader_)
        TakeReaderPosition();
    else
        StartWorker();
}

std::int32_t ReadAhead::Queued() noexcept
{
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<std::int32_t>(count_);
}

bool ReadAhead::LetGoOfReader() noexcept
{
    if (shownInReader_)
        return false;
    bool running;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        running = running_;
    }
    Pause();
    std::lock_guard<std::mutex> lock(mutex_);
    bool copiesOnly = true;
    for (std::size_t i = 0; i < count_; ++i)
        copiesOnly = copiesOnly && !ring_[(head_ + i) % ring_.size()].frameInReader;
    if (copiesOnly && CopyKeptFrames()) {
        reader_ = nullptr;
        depth_ = 0;
        return true;
    }
    // A worker that had stopped at a frame of the reader's own stays stopped.
    running_ = running;
    changed_.notify_all();
    return false;
}

void ReadAhead::Close() noexcept
{
    Pause();
    DropQueue();
    shownInReader_ = true;
    if (reader_ != nullptr)
        reader_->Close();
}

// Requests are not handed on: settings that changed the reader's frames
// would not reach those already read.
std::int32_t ReadAhead::Control(std::int32_t a, std::int32_t, std::int32_t) noexcept
{
    return a == SD_CONTROL_ANY_THREAD ? 1 : 0;
}

double ReadAhead::SeekTime(double seconds, std::int32_t flag) noexcept
{
    Pause();
    DropQueue();
    const double reached = reader_->SeekTime(seconds, flag);
    TakeReaderPosition();
    return reached;
}

std::int32_t ReadAhead::SeekFrame(std::int32_t frame, std::int32_t flag) noexcept
{
    // A seek to the frame shown moves nothing (the reader would answer that
    // frame's index and show it again), so what was read after it still
    // follows it. The clip shown next seeks to its first frame when it takes
    // over, after it was opened ahead and read ahead from there: this keeps
    // the frames read, instead of reopening the source to go back to them.
    if (!shownInReader_ && shown_.hasFrame && frame == shown_.index)
        return shown_.index;
    Pause();
    DropQueue();
    const std::int32_t reached = reader_->SeekFrame(frame, flag);
    TakeReaderPosition();
    return reached;
}

const SDBitmapInfoHeader* ReadAhead::GetFrame() noexcept
{
    if (shownInReader_)
        return reader_->GetFrame();
    if (!shown_.hasFrame)
        return nullptr;
    return shown_.kept != nullptr ? shown_.kept : reinterpret_cast<const SDBitmapInfoHeader*>(shown_.frame.data());
}

std::int32_t ReadAhead::GetFrameIndex() noexcept
{
    return shownInReader_ ? reader_->GetFrameIndex() : shown_.index;
}

// The next step from the queue, waiting for the worker when it is behind;
// with the worker stopped and nothing queued, the reader is stepped here
// and the worker resumes from there.
std::int32_t ReadAhead::NextFrame() noexcept
{
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return count_ > 0 || (!running_ && !stepping_); });
    if (count_ > 0) {
        // The frame shown before goes back to the slot, for reuse.
        std::swap(shown_, ring_[head_]);
        head_ = (head_ + 1) % ring_.size();
        --count_;
        changed_.notify_all();
        shownInReader_ = shown_.frameInReader;
        return shown_.answer;
    }
    if (reader_ == nullptr)
        return -1;
    lock.unlock();
    const std::int32_t answer = reader_->NextFrame();
    TakeReaderPosition();
    return answer;
}

} // namespace qm
