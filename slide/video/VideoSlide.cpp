#include "video/VideoSlide.h"

#include <QM_SlideDecoder/QM_DecMgr.h>
#include <QM_SlideDecoder/QM_Log.h>
#include <common/Numeric.h>
#include <common/RefusalLog.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace qm {
namespace {

// A frame rate this close to 0 was left for the first source to fill in.
bool IsRateUnset(double rate) noexcept
{
    return rate > -0.001 && rate < 0.001;
}

} // namespace

VideoSlide::VideoSlide(const VideoOutputFormat& format) noexcept : format_(format)
{
    info_.Width = format_.Width;
    info_.Height = format_.Height;
    info_.FrameRate = format_.FrameRate;
    info_.Extra1 = format_.Extra1;
    info_.Extra2 = format_.Extra2;
}

VideoSlide::~VideoSlide()
{
    Close();
}

void* VideoSlide::Destroy(std::uint32_t flags) noexcept
{
    return DestroyObject(this, flags);
}

std::int32_t VideoSlide::AddVideoSource(const SDChar16* path, const VideoSourceParams* params) noexcept
{
    if (started_ || closed_ || path == nullptr || params == nullptr)
        return SD_SOURCE_REFUSED;
    const VideoSourceParams& p = *params;
    LogTrace(u"AddVideoSource[%d]:file[%s];\r\n\tdStart[%0.3f], dEnd[%0.3f], dTrimFrom[%0.3f], "
             u"dTrimTo[%0.3f];\r\n\tCropRect[top: %d, bottom: %d, left: %d, right: %d];\r\n\t"
             u"Effect[Brightness: %d, nContrast: %d, nSaturation: %d, uExFilterID: %d, "
             u"FlipFlag: %d];\r\n\tSubTitle[%d], Track[%d], Type[%d], DecMod[%d].\r\n",
             static_cast<std::int32_t>(clips_.size()), path, p.dStart, p.dEnd, p.dTrimFrom, p.dTrimTo,
             p.CropRect.top, p.CropRect.bottom, p.CropRect.left, p.CropRect.right, p.Brightness, p.nContrast,
             p.nSaturation, p.uExFilterID, p.FlipFlag, p.SubTitle, p.Track, p.Type, p.DecMod);

    if (IsRateUnset(format_.FrameRate)) {
        VideoInfo source{};
        if (GetVideoFileInfo(path, &source, 0) != SD_FILE_INFO_OK) {
            LogRefusal(u"VideoSlide::Get video info failure[%s].", path);
            return SD_SOURCE_REFUSED;
        }
        format_.FrameRate = source.FrameRate;
        info_.FrameRate = source.FrameRate;
    }

    Entry entry;
    entry.clip = VideoClip::New(p, path, format_);
    if (entry.clip == nullptr)
        return SD_SOURCE_REFUSED;
    entry.clip->UsePolicy(policy_);
    // A clip of no frames, or of a negative length, has nothing to show.
    const VideoInfo& added = *entry.clip->GetVideoInfo();
    if (added.TotalFrames < 1)
        return SD_SOURCE_REFUSED;
    const std::int64_t first = RoundHalfUp64(entry.clip->Start() * Rate());
    const std::int64_t end = SaturatingAdd(first, added.TotalFrames);
    if (end > std::numeric_limits<std::int32_t>::max()) {
        LogRefusal(u"VideoSlide::Clip end does not fit in frames: dStart[%0.3f] + %d frames at %ffps. "
                   u"file name[%s]",
                   entry.clip->Start(), added.TotalFrames, Rate(), path);
        return SD_SOURCE_REFUSED;
    }
    entry.first = static_cast<std::int32_t>(first);
    entry.end = static_cast<std::int32_t>(end);
    const std::int32_t caps = added.CapsFlag;
    if (!Insert(std::move(entry)))
        return SD_SOURCE_REFUSED;
    info_.TotalFrames = std::max(info_.TotalFrames, static_cast<std::int32_t>(end));
    info_.CapsFlag |= caps;
    return SD_SOURCE_ADDED;
}

// Before the first clip that starts strictly later, so that equal starts
// keep the order they were added in.
bool VideoSlide::Insert(Entry entry) noexcept
{
    const auto later = std::find_if(clips_.begin(), clips_.end(),
                                    [&entry](const Entry& e) { return e.first > entry.first; });
    try {
        clips_.insert(later, std::move(entry));
    } catch (...) {
        return false;
    }
    return true;
}

bool VideoSlide::CountsFrames() const noexcept
{
    return Rate() > 0.0 && std::isfinite(Rate());
}

// The clip shown at a frame: of the clips that cover it, the one that starts
// last (of equal starts, the one added last); -1 when none covers it. Sets
// changeAt_ to the first frame after it at which a clip starts or ends: up
// to there, stepping keeps the same clip.
VideoSlide::Cover VideoSlide::CoverAt(std::int32_t frame) const noexcept
{
    std::ptrdiff_t shown = -1;
    std::int32_t change = kNoChange;
    for (std::size_t i = 0; i < clips_.size(); ++i) {
        const Entry& e = clips_[i];
        if (e.first > frame) {
            change = std::min(change, e.first);
            break;
        }
        if (e.end > frame) {
            shown = static_cast<std::ptrdiff_t>(i);
            change = std::min(change, e.end);
        }
    }
    return Cover{shown, change};
}

std::ptrdiff_t VideoSlide::Locate(std::int32_t frame) noexcept
{
    const Cover cover = CoverAt(frame);
    changeAt_ = cover.changeAt;
    return cover.shown;
}

// Only the clip shown holds a decoder: a clip the position leaves is
// rewound, so a later seek or step into it opens it afresh and shows the
// same frames as the first time.
void VideoSlide::MakeCurrent(std::ptrdiff_t index) noexcept
{
    if (current_ >= 0 && current_ != index)
        clips_[static_cast<std::size_t>(current_)].clip->Rewind();
    // A clip opened ahead and not shown after all is let go as well.
    if (openedAhead_ >= 0 && openedAhead_ != index && openedAhead_ != current_)
        clips_[static_cast<std::size_t>(openedAhead_)].clip->Rewind();
    openedAhead_ = -1;
    current_ = index;
}

// With the read-ahead on (and the clip shown reading ahead, so that the
// siblings allow it), the clip shown from the next change on is opened on a
// thread of its own while the current one plays. It opens once the clip
// shown has let go of its decoder, its last frames read ahead, so that the
// two decoders' threads and pictures are not held at once; on the frame
// before the change at the latest.
void VideoSlide::OpenNextAhead() noexcept
{
    if (openedAhead_ >= 0 || current_ < 0 || changeAt_ == kNoChange
        || changeAt_ - position_ > ThreadPolicy::kOpenAheadFrames || !policy_.OpensAhead())
        return;
    const Entry& shown = clips_[static_cast<std::size_t>(current_)];
    if (!shown.clip->ReadsAhead())
        return;
    const std::ptrdiff_t next = CoverAt(changeAt_).shown;
    if (next == current_)
        return;
    if (!shown.clip->LetGoOfDecoder(changeAt_ - shown.first) && changeAt_ - position_ > 1)
        return;
    if (next < 0)
        return;
    clips_[static_cast<std::size_t>(next)].clip->OpenAhead();
    openedAhead_ = next;
}

void VideoSlide::Start() noexcept
{
    closed_ = false;
    started_ = true;
    blackFrame_ = MakeBlackFrame(info_.Width, info_.Height);
    if (!blackFrame_)
        LogTrace(u"VideoSlide::Start allocate black frame failure[%dx%d].", info_.Width, info_.Height);
    position_ = 0;
    current_ = -1;
    changeAt_ = kNoChange;
    if (CountsFrames())
        current_ = Locate(0);
}

void VideoSlide::Close() noexcept
{
    if (closed_)
        return;
    blackFrame_.reset();
    closed_ = true;
}

std::int32_t VideoSlide::Control(std::int32_t a, std::int32_t b, std::int32_t) noexcept
{
    if (a != SD_CONTROL_READ_AHEAD)
        return 0;
    if (!policy_.SetRequestedDepth(b))
        return -1;
    for (Entry& e : clips_)
        e.clip->FollowDepth();
    if (policy_.RequestedDepth() == 0 && openedAhead_ >= 0) {
        clips_[static_cast<std::size_t>(openedAhead_)].clip->Rewind();
        openedAhead_ = -1;
    }
    return policy_.RequestedDepth();
}

const VideoInfo* VideoSlide::GetVideoInfo() noexcept
{
    return &info_;
}

const SDBitmapInfoHeader* VideoSlide::CurrentFrame() noexcept
{
    return GetFrame();
}

const SDBitmapInfoHeader* VideoSlide::GetFrame() noexcept
{
    return current_ >= 0 ? clips_[static_cast<std::size_t>(current_)].clip->GetFrame() : blackFrame_.get();
}

std::int32_t VideoSlide::GetFrameIndex() noexcept
{
    return position_;
}

// The one conversion from seconds: the frame t lands on.
double VideoSlide::SeekTime(double seconds, std::int32_t flag) noexcept
{
    if (!started_)
        Start();
    if (!CountsFrames())
        return 0.0;
    if (std::isnan(seconds))
        return position_ / Rate();
    const double t = seconds > 0 ? seconds : 0.0;
    const std::int32_t frame = FrameIndex(t, Rate());
    SeekFrame(frame, flag);
    return frame < info_.TotalFrames ? t : info_.TotalFrames / Rate();
}

std::int32_t VideoSlide::SeekFrame(std::int32_t frame, std::int32_t flag) noexcept
{
    if (!started_)
        Start();
    if (!CountsFrames())
        return 0;
    position_ = std::min(frame > 0 ? frame : 0, info_.TotalFrames);
    MakeCurrent(Locate(position_));
    if (current_ >= 0) {
        const Entry& e = clips_[static_cast<std::size_t>(current_)];
        e.clip->SeekFrame(position_ - e.first, flag);
    }
    return position_;
}

// A step within the clip shown moves the clip one frame, which shows what a
// seek to that frame shows; a clip that takes over, or one that is not on
// the frame before (it failed to open, or it was just rewound), is sought.
std::int32_t VideoSlide::NextFrame() noexcept
{
    if (!started_)
        Start();
    if (closed_ || !CountsFrames() || position_ >= info_.TotalFrames)
        return -1;
    const std::int32_t next = position_ + 1;
    const std::ptrdiff_t previous = current_;
    if (next >= changeAt_)
        MakeCurrent(Locate(next));
    if (current_ >= 0) {
        const Entry& e = clips_[static_cast<std::size_t>(current_)];
        const std::int32_t frame = next - e.first;
        if (current_ == previous && e.clip->GetFrameIndex() == frame - 1)
            e.clip->NextFrame();
        else
            e.clip->SeekFrame(frame, 1);
    }
    position_ = next;
    OpenNextAhead();
    return position_;
}

} // namespace qm
