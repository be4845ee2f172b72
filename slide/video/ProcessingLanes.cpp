#include "video/ProcessingLanes.h"

#include <new>
#include <utility>

namespace qm {

std::unique_ptr<ProcessingLanes> ProcessingLanes::Create(VideoDecoder* decoder, int lanes, const MakeProcessor& make,
                                                         const ReleaseProcessor& release) noexcept
{
    // While a lane processes one of the decoder's frames, the decoder
    // delivers at most lanes - 1 more.
    if (decoder == nullptr || lanes < 2 || decoder->Control(SD_CONTROL_ANY_THREAD, 0, 0) != 1
        || decoder->Control(SD_CONTROL_KEEP_FRAMES, lanes - 1, 0) != 1)
        return nullptr;
    try {
        std::unique_ptr<ProcessingLanes> self(new ProcessingLanes(decoder, release));
        for (int i = 0; i < lanes; ++i) {
            self->lanes_.push_back(std::make_unique<Lane>(decoder));
            Lane& lane = *self->lanes_.back();
            lane.processor = make(&lane.replayed);
            // The frame shown stays valid while its lane writes its next.
            if (lane.processor == nullptr || lane.processor->Control(SD_CONTROL_KEEP_FRAMES, 1, 0) != 1)
                return nullptr;
        }
        for (auto& lane : self->lanes_)
            lane->thread = std::thread(&ProcessingLanes::Work, self.get(), std::ref(*lane));
        return self;
    } catch (...) {
        // The destructor stops the threads started and releases the
        // processing objects made.
        return nullptr;
    }
}

ProcessingLanes::ProcessingLanes(VideoDecoder* decoder, ReleaseProcessor release) noexcept
    : decoder_(decoder), release_(std::move(release))
{
}

ProcessingLanes::~ProcessingLanes()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
    }
    changed_.notify_all();
    for (auto& lane : lanes_) {
        if (lane->thread.joinable())
            lane->thread.join();
        if (lane->processor != nullptr)
            release_(lane->processor);
    }
}

void* ProcessingLanes::Destroy(std::uint32_t flags) noexcept
{
    return DestroyObject(this, flags);
}

void ProcessingLanes::Work(Lane& lane) noexcept
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return quit_ || lane.queued; });
        if (quit_)
            return;
        lane.queued = false;
        lane.working = true;
        lock.unlock();
        Process(lane);
        lock.lock();
        lane.working = false;
        changed_.notify_all();
    }
}

// The lane's processing object moves to its position as the single one
// would, and processes the frame there.
void ProcessingLanes::Process(Lane& lane) noexcept
{
    switch (lane.move) {
    case Move::kNext:
        lane.processor->NextFrame();
        break;
    case Move::kSeekFrame:
        lane.processor->SeekFrame(lane.seekFrame, lane.seekFlag);
        break;
    case Move::kSeekTime:
        lane.processor->SeekTime(lane.seekSeconds, lane.seekFlag);
        break;
    }
    lane.processed = lane.processor->GetFrame();
    if (const VideoInfo* info = lane.processor->GetVideoInfo())
        lane.info = *info;
}

void ProcessingLanes::WaitIdle() noexcept
{
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] {
        for (auto& lane : lanes_)
            if (lane->queued || lane->working)
                return false;
        return true;
    });
}

// The decoder's position after a call that answered `answer` (or
// `seconds`), with its frame.
ProcessingLanes::Position ProcessingLanes::ReadDecoder(std::int32_t answer, double seconds) noexcept
{
    Position p;
    p.answer = answer;
    p.seconds = seconds;
    p.index = decoder_->GetFrameIndex();
    p.frame = decoder_->GetFrame();
    return p;
}

// The lane takes up lane.position: on its thread, or here when nothing is
// processed ahead.
void ProcessingLanes::AssignPosition(Lane& lane, Move move) noexcept
{
    lane.replayed.Replay(lane.position);
    lane.move = move;
    if (!ahead_) {
        Process(lane);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        lane.queued = true;
    }
    changed_.notify_all();
}

// The decoder's next position goes to the lane after the last one assigned.
void ProcessingLanes::AssignNextPosition() noexcept
{
    ++assigned_;
    Lane& lane = LaneAt(current_ + assigned_);
    lane.position = ReadDecoder(decoder_->NextFrame(), 0.0);
    AssignPosition(lane, Move::kNext);
}

// The lanes take the decoder's next positions, one each; the lane of the
// position shown takes its next once that position is processed, as its
// processing object then writes the next frame beside the one shown.
void ProcessingLanes::FillAhead() noexcept
{
    if (!ahead_)
        return;
    while (assigned_ < lanes_.size()) {
        if (assigned_ + 1 == lanes_.size() && !shownProcessed_)
            return;
        AssignNextPosition();
    }
}

// Waits for the lane of the position shown to process it and takes its
// frame; the lanes then fill up.
void ProcessingLanes::TakeShownFrame() noexcept
{
    if (!shownProcessed_) {
        Lane& lane = LaneAt(current_);
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [&] { return !lane.queued && !lane.working; });
        }
        shownFrame_ = lane.processed;
        shownInfo_ = lane.info;
        shownProcessed_ = true;
    }
    FillAhead();
}

// After the decoder was moved to p (with the lanes idle): the first lane
// takes p, moving its processing object as the caller moved the decoder,
// and the others the positions after it.
void ProcessingLanes::Restart(const Position& p, Move move, std::int32_t frame, double seconds,
                              std::int32_t flag) noexcept
{
    current_ = 0;
    assigned_ = 0;
    shownProcessed_ = false;
    positioned_ = true;
    shownIndex_ = p.index;
    Lane& lane = LaneAt(0);
    lane.position = p;
    lane.seekFrame = frame;
    lane.seekSeconds = seconds;
    lane.seekFlag = flag;
    AssignPosition(lane, move);
    FillAhead();
}

void ProcessingLanes::SetAhead(bool ahead) noexcept
{
    ahead_ = ahead;
}

void ProcessingLanes::Close() noexcept
{
    if (closed_)
        return;
    WaitIdle();
    closed_ = true;
    for (auto& lane : lanes_)
        lane->processor->Close();
}

std::int32_t ProcessingLanes::Control(std::int32_t a, std::int32_t b, std::int32_t c) noexcept
{
    if (closed_)
        return 0;
    if (a == SD_CONTROL_ANY_THREAD)
        return 1;
    if (a != SD_CONTROL_KEEP_FRAMES || b < 1 || b > SD_READ_AHEAD_MAX_FRAMES)
        return 0;
    // A lane writes over a frame when it starts the m + 1-th after it,
    // which it is given once the position shown is m * lanes frames
    // further: m = (b + 1) / lanes, rounded up, keeps each frame while the
    // next b are delivered. The rings grow with the lanes idle, and keep
    // what they hold.
    const auto lanes = static_cast<std::int32_t>(lanes_.size());
    const std::int32_t m = (b + lanes) / lanes;
    WaitIdle();
    std::int32_t answer = 1;
    for (auto& lane : lanes_)
        if (lane->processor->Control(a, m, c) != 1)
            answer = 0;
    return answer;
}

const VideoInfo* ProcessingLanes::GetVideoInfo() noexcept
{
    if (closed_ || !positioned_)
        return lanes_.front()->processor->GetVideoInfo();
    TakeShownFrame();
    return &shownInfo_;
}

double ProcessingLanes::SeekTime(double seconds, std::int32_t flag) noexcept
{
    if (closed_)
        return 0.0;
    WaitIdle();
    const double reached = decoder_->SeekTime(seconds, flag);
    Restart(ReadDecoder(0, reached), Move::kSeekTime, 0, seconds, flag);
    return reached;
}

std::int32_t ProcessingLanes::SeekFrame(std::int32_t frame, std::int32_t flag) noexcept
{
    if (closed_)
        return 0;
    WaitIdle();
    const std::int32_t reached = decoder_->SeekFrame(frame, flag);
    Restart(ReadDecoder(reached, 0.0), Move::kSeekFrame, frame, 0.0, flag);
    return reached;
}

const SDBitmapInfoHeader* ProcessingLanes::GetFrame() noexcept
{
    if (closed_)
        return nullptr;
    if (!positioned_) {
        // The decoder's frame where it stands, as the single processing
        // object would process it.
        Restart(ReadDecoder(0, 0.0), Move::kNext, 0, 0.0, 0);
    }
    TakeShownFrame();
    return shownFrame_;
}

std::int32_t ProcessingLanes::GetFrameIndex() noexcept
{
    if (closed_)
        return -1;
    return positioned_ ? shownIndex_ : decoder_->GetFrameIndex();
}

std::int32_t ProcessingLanes::NextFrame() noexcept
{
    if (closed_)
        return -1;
    if (!positioned_) {
        // The lanes start after where the decoder stands, which nobody
        // has asked to see.
        positioned_ = true;
        current_ = 0;
        assigned_ = 0;
        shownProcessed_ = true;
        shownFrame_ = nullptr;
    }
    TakeShownFrame();
    if (assigned_ == 0)
        AssignNextPosition();
    current_ = (current_ + 1) % lanes_.size();
    --assigned_;
    shownProcessed_ = false;
    shownIndex_ = LaneAt(current_).position.index;
    const std::int32_t answer = LaneAt(current_).position.answer;
    FillAhead();
    return answer;
}

} // namespace qm
