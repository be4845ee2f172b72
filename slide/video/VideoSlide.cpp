#include "video/VideoSlide.h"

#include <QM_SlideDecoder/QM_DecMgr.h>
#include <QM_SlideDecoder/QM_Log.h>
#include <common/Numeric.h>

#include <algorithm>
#include <cmath>
#include <new>

namespace {

// A frame rate this close to 0 was left for the first source to fill in.
bool IsRateUnset(double rate) noexcept
{
    return rate > -0.001 && rate < 0.001;
}

} // namespace

VideoSlide::VideoSlide(const VideoOutputFormat& format) noexcept : Format(format)
{
    Info.Width = Format.Width;
    Info.Height = Format.Height;
    Info.FrameRate = Format.FrameRate;
    Info.Extra1 = Format.Extra1;
    Info.Extra2 = Format.Extra2;
}

VideoSlide::~VideoSlide()
{
    Close();
    for (Clip* clip : Clips) {
        clip->Close();
        delete clip;
    }
}

void* VideoSlide::Destroy(std::uint32_t flags) noexcept
{
    return DestroyObject(this, flags);
}

std::int32_t VideoSlide::AddVideoSource(const SDChar16* path, const VideoSourceParams* params) noexcept
{
    if (Started || Closed || path == nullptr || params == nullptr)
        return 0;
    const VideoSourceParams& p = *params;
    LogTrace(u"AddVideoSource[%d]:file[%s];\r\n\tdStart[%0.3f], dEnd[%0.3f], dTrimFrom[%0.3f], "
             u"dTrimTo[%0.3f];\r\n\tCropRect[top: %d, bottom: %d, left: %d, right: %d];\r\n\t"
             u"Effect[Brightness: %d, nContrast: %d, nSaturation: %d, uExFilterID: %d, "
             u"FlipFlag: %d];\r\n\tSubTitle[%d], Track[%d], Type[%d], DecMod[%d].\r\n",
             static_cast<std::int32_t>(Clips.size()), path, p.dStart, p.dEnd, p.dTrimFrom,
             p.dTrimTo, p.CropRect.top, p.CropRect.bottom, p.CropRect.left, p.CropRect.right,
             p.Brightness, p.nContrast, p.nSaturation, p.uExFilterID, p.FlipFlag, p.SubTitle,
             p.Track, p.Type, p.DecMod);

    if (IsRateUnset(Format.FrameRate)) {
        VideoInfo source{};
        if (GetVideoFileInfo(path, &source, 0) != 0) {
            LogTrace(u"VideoSlide::Get video info failure[%s].", path);
            return 0;
        }
        Format.FrameRate = source.FrameRate;
        Info.FrameRate = source.FrameRate;
    }

    Clip* clip = Clip::New(p, path, Format);
    if (clip == nullptr)
        return 0;
    // A clip of no frames, or of a negative length, has nothing to show.
    if (clip->GetVideoInfo()->TotalFrames < 1 || !InsertClip(clip)) {
        delete clip;
        return 0;
    }
    const VideoInfo& added = *clip->GetVideoInfo();
    const std::int32_t end = qm::ClampToInt32(std::int64_t{StartFrame(*clip)} + added.TotalFrames);
    Info.TotalFrames = std::max(Info.TotalFrames, end);
    Info.CapsFlag |= added.CapsFlag;
    return 1;
}

// Before the first clip that starts strictly later: equal starts keep the
// order they were added in, and a start that is not a number goes last.
bool VideoSlide::InsertClip(Clip* clip) noexcept
{
    const auto later = std::find_if(Clips.begin(), Clips.end(),
                                    [clip](const Clip* c) { return c->Start() > clip->Start(); });
    try {
        Clips.insert(later, clip);
    } catch (...) {
        return false;
    }
    return true;
}

bool VideoSlide::CountsFrames() const noexcept
{
    return Format.FrameRate > 0.0 && std::isfinite(Format.FrameRate);
}

std::int32_t VideoSlide::StartFrame(const Clip& clip) const noexcept
{
    return qm::FrameIndex(clip.Start(), Format.FrameRate);
}

// The position at which stepping makes the clip after index current (its
// start frame + 1), or INT32_MAX when there is none.
std::int32_t VideoSlide::SwitchFrameAfter(std::ptrdiff_t index) const noexcept
{
    const std::size_t next = static_cast<std::size_t>(index + 1);
    if (next >= Clips.size())
        return INT32_MAX;
    return qm::ClampToInt32(std::int64_t{StartFrame(*Clips[next])} + 1);
}

// Only the current clip holds a decoder: a clip the position leaves is
// rewound, so a later seek or switch into it opens it afresh and shows the
// same frames as the first time.
void VideoSlide::MakeCurrent(Clip* clip) noexcept
{
    if (Current != nullptr && Current != clip)
        Current->Rewind();
    Current = clip;
}

void VideoSlide::Start() noexcept
{
    Closed = false;
    Started = true;
    BlackFrame = qm::MakeBlackFrame(Info.Width, Info.Height);
    if (!BlackFrame)
        LogTrace(u"VideoSlide::Start allocate black frame failure[%dx%d].", Info.Width, Info.Height);
    Position = 0;
    CurrentIndex = -1;
    NextSwitch = INT32_MAX;
    if (Clips.empty() || !CountsFrames())
        return;
    if (0.5 / Format.FrameRate > Clips.front()->Start()) {
        Current = Clips.front();
        CurrentIndex = 0;
    }
    NextSwitch = SwitchFrameAfter(CurrentIndex);
}

void VideoSlide::Close() noexcept
{
    if (Closed)
        return;
    BlackFrame.reset();
    Closed = true;
}

std::int32_t VideoSlide::Control(std::int32_t, std::int32_t, std::int32_t) noexcept
{
    return 0;
}

const VideoInfo* VideoSlide::GetVideoInfo() noexcept
{
    return &Info;
}

const SDBitmapInfoHeader* VideoSlide::CurrentFrame() noexcept
{
    return GetFrame();
}

const SDBitmapInfoHeader* VideoSlide::GetFrame() noexcept
{
    return Current != nullptr ? Current->GetFrame() : BlackFrame.get();
}

std::int32_t VideoSlide::GetFrameIndex() noexcept
{
    return Position;
}

double VideoSlide::SeekTime(double seconds, std::int32_t flag) noexcept
{
    if (!Started)
        Start();
    if (!CountsFrames())
        return 0.0;
    const double rate = Format.FrameRate;
    if (std::isnan(seconds))
        return Position / rate;
    const double t = seconds > 0 ? seconds : 0.0;
    const double tolerance = 0.5 / rate;

    const auto found = std::find_if(Clips.begin(), Clips.end(),
                                    [t, tolerance](const Clip* c) { return c->End() - t >= tolerance; });
    if (found == Clips.end()) {
        MakeCurrent(nullptr);
        Position = Info.TotalFrames;
        return Info.TotalFrames / rate;
    }
    const std::ptrdiff_t index = found - Clips.begin();
    Clip& clip = **found;
    if (clip.Start() - t < tolerance) {
        CurrentIndex = index;
        MakeCurrent(&clip);
        clip.SeekTime(t - clip.Start(), flag);
    } else {
        CurrentIndex = index - 1;
        MakeCurrent(nullptr);
    }
    NextSwitch = SwitchFrameAfter(CurrentIndex);
    Position = qm::FrameIndex(t, rate);
    return t;
}

std::int32_t VideoSlide::SeekFrame(std::int32_t frame, std::int32_t) noexcept
{
    if (!Started)
        Start();
    if (!CountsFrames())
        return 0;
    const double reached = SeekTime(frame / Format.FrameRate, 1);
    return qm::FrameIndex(reached, Format.FrameRate);
}

// Makes the clip after the current one current as the position reaches
// `next`. Clips whose switch frames coincide (equal starts) take over in
// turn within this one step: the last of them is shown.
void VideoSlide::SwitchClip(std::int32_t next) noexcept
{
    const std::size_t count = Clips.size();
    std::ptrdiff_t index = CurrentIndex + 1;
    while (static_cast<std::size_t>(index + 1) < count && SwitchFrameAfter(index) <= next)
        ++index;
    const std::int32_t joinedAt = SwitchFrameAfter(index - 1);
    CurrentIndex = index;
    MakeCurrent(Clips[static_cast<std::size_t>(index)]);
    NextSwitch = SwitchFrameAfter(index);
    // A clip reached after its switch frame (a seek landed inside an earlier
    // clip that overlaps it) is first brought to the frame before, so that
    // the step lands on its own output frame.
    if (next > joinedAt)
        Current->SeekFrame(next - 1 - StartFrame(*Current), 1);
}

std::int32_t VideoSlide::NextFrame() noexcept
{
    if (!Started)
        Start();
    if (Closed || !CountsFrames() || Position >= Info.TotalFrames)
        return -1;
    const std::int32_t next = Position + 1;
    if (next >= NextSwitch && static_cast<std::size_t>(CurrentIndex + 1) < Clips.size())
        SwitchClip(next);
    if (Current != nullptr)
        Current->NextFrame();
    Position = next;
    return Position;
}
