#include "FileVideoDecoder.h"

#include <common/Numeric.h>
#include <common/RefusalLog.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <string_view>

namespace decmgr {
namespace {

// A seek at most this far ahead decodes forward instead of moving the
// demuxer.
constexpr double kForwardSeekSeconds = 2.0;
// Successive distances, in seconds, that a seek starts before its target
// when the key frame found first lies after it.
constexpr double kSeekMargins[] = {0.0, 1.0, 4.0, 16.0};
// How much earlier than its timestamp a frame may be shown: timestamps
// rounded to the millisecond (Matroska) and the rounding of the file's start
// stay within it, and it stays well below a frame.
constexpr double kTimestampTolerance = 0.001;
constexpr double kTimestampToleranceFrames = 0.1;
// Larger frames would overflow the 32-bit image size of the header.
constexpr int kMaxDimension = 16384;

// Bytes past the frame that libswscale's vector code may store into when it
// finishes the last row of the last plane.
constexpr std::size_t kScalerSlack = 64;
// The pixels start on this boundary, after the header: the copies into the
// frame and libswscale's reads of it (in the processing library) run on
// whole vectors from there.
constexpr std::size_t kPixelAlign = 64;

// A file of one picture: read by an image demuxer.
bool IsStillImage(const AVFormatContext& format)
{
    const std::string_view name = format.iformat->name;
    constexpr std::string_view pipe = "_pipe";
    return name == "image2"
           || (name.size() > pipe.size() && name.compare(name.size() - pipe.size(), pipe.size(), pipe) == 0);
}

bool IsRate(AVRational rate)
{
    return rate.num > 0 && rate.den > 0;
}

// The rate the stream's frames are timed on: FFmpeg's r_frame_rate, the
// lowest rate on whose grid the timestamps lie, and not the average, which
// frames lost, a slower part or a jump in the timestamps pull below it.
// As in FFmpeg's own guess (av_guess_frame_rate), a grid above 210 fps
// where the average is below 70 is the container's clock, not the frames'.
AVRational NominalRate(const AVStream& stream)
{
    const AVRational grid = stream.r_frame_rate;
    const AVRational average = stream.avg_frame_rate;
    if (IsRate(grid) && !(IsRate(average) && av_q2d(average) < 70.0 && av_q2d(grid) > 210.0))
        return grid;
    if (IsRate(average))
        return average;
    return AVRational{25, 1};
}

} // namespace

FileVideoDecoder* FileVideoDecoder::Create(const std::string& path, const SDChar16* widePath,
                                           const OpenRequest& request) noexcept
{
    return StartNew<FileVideoDecoder>(path, widePath, request);
}

FileVideoDecoder::~FileVideoDecoder()
{
    Close();
}

void* FileVideoDecoder::Destroy(std::uint32_t flags) noexcept
{
    return DestroyObject(this, flags);
}

void FileVideoDecoder::Close() noexcept
{
    source_.reset();
    av_frame_free(&shown_);
    av_frame_free(&next_);
    hasNext_ = false;
    picture_.Release();
    frames_.Release();
    frame_ = nullptr;
    rendered_ = false;
}

bool FileVideoDecoder::Start(const std::string& path, const SDChar16* widePath, const OpenRequest& request) noexcept
{
    if (!name_.Assign(path, widePath, request))
        return false;
    shown_ = av_frame_alloc();
    next_ = av_frame_alloc();
    if (shown_ == nullptr || next_ == nullptr) {
        qm::LogRefusal(u"FileVideoDecoder::Create out of memory. file name[%s]", name_.Wide());
        return false;
    }
    source_ = name_.Open();
    describeOnly_ = request.describeOnly;
    if (!source_ || !FillInfo())
        return false;
    std::int64_t end = still_ ? AV_NOPTS_VALUE : source_->DeclaredEnd();
    if (end == AV_NOPTS_VALUE && !still_ && source_->LengthIsGuessed()) {
        end = source_->MeasureByPackets().end;
        // Measuring the length has read the whole file.
        source_.reset();
    }
    if (!Restart() || !DescribePicture() || (!describeOnly_ && !AllocateFrame()))
        return false;
    SetLength(end);
    exactTimestamps_ = source_->TimestampsAfterSeek() && origin_ != AV_NOPTS_VALUE;
    return true;
}

bool FileVideoDecoder::FillInfo() noexcept
{
    const AVStream* stream = source_->Stream();
    const int width = stream->codecpar->width;
    const int height = stream->codecpar->height;
    if (width <= 0 || height <= 0 || width > kMaxDimension || height > kMaxDimension) {
        qm::LogRefusal(u"FileVideoDecoder::Create unusable frame size (%dx%d). file name[%s]", width, height,
                       name_.Wide());
        return false;
    }
    frameRate_ = NominalRate(*stream);
    info_.FrameRate = av_q2d(frameRate_);
    still_ = IsStillImage(*source_->Format());
    codecName_ = avcodec_get_name(stream->codecpar->codec_id);
    return true;
}

void FileVideoDecoder::SetLength(std::int64_t end) noexcept
{
    // The frames from the file's start, where frame 0 is, to the stream's
    // end.
    const std::int64_t from = origin_ != AV_NOPTS_VALUE ? origin_ : 0;
    const double duration = end == AV_NOPTS_VALUE
                              ? 0.0
                              : static_cast<double>(av_sat_sub64(end, from)) * av_q2d(source_->Stream()->time_base);
    if (duration > 0.0) {
        info_.TotalFrames = std::max(1, qm::RoundHalfUp32(duration * info_.FrameRate));
    } else {
        info_.TotalFrames = std::max(1, qm::RoundHalfUp32(SD_UNKNOWN_LENGTH_SECONDS * info_.FrameRate));
        info_.CapsFlag |= SD_CAPS_NO_LENGTH;
    }
}

bool FileVideoDecoder::DescribePicture() noexcept
{
    if (!picture_.Configure(*source_->Format(), *source_->Stream(), *shown_, kMaxDimension)) {
        qm::LogRefusal(u"FileVideoDecoder::Create unusable frame size (%dx%d). file name[%s]", picture_.Width(),
                       picture_.Height(), name_.Wide());
        return false;
    }
    info_.Width = picture_.Width();
    info_.Height = picture_.Height();
    deinterlacing_ = source_->Deinterlacing();
    fieldOrder_ = source_->FieldOrder();
    return true;
}

// The header, then the pixels on a kPixelAlign boundary, then room for
// libswscale's last stores; frame_ is null until a frame is rendered.
std::uint8_t* FileVideoDecoder::NextBuffer() noexcept
{
    const SDBitmapInfoHeader header = SDYV12Header(info_.Width, info_.Height);
    std::uint8_t* buffer =
        frames_.Next(sizeof header + header.biSizeImage + kScalerSlack, sizeof header, kPixelAlign);
    if (buffer != nullptr)
        std::memcpy(buffer, &header, sizeof header);
    return buffer;
}

// The first buffer is taken at once, so that a decoder that could not hold
// a frame is refused when it is made.
bool FileVideoDecoder::AllocateFrame() noexcept
{
    if (NextBuffer() == nullptr) {
        qm::LogRefusal(u"FileVideoDecoder::Create out of memory. file name[%s]", name_.Wide());
        return false;
    }
    return true;
}

std::int32_t FileVideoDecoder::Control(std::int32_t a, std::int32_t b, std::int32_t) noexcept
{
    if (a == SD_CONTROL_ANY_THREAD)
        return 1;
    if (a == SD_CONTROL_KEEP_FRAMES)
        return b >= 1 && b <= SD_READ_AHEAD_MAX_FRAMES && frames_.Keep(static_cast<std::size_t>(b)) ? 1 : 0;
    return 0;
}

bool FileVideoDecoder::Restart() noexcept
{
    if (!source_)
        source_ = name_.Open();
    if (!source_)
        return false;
    if (!source_->Decode(shown_)) {
        qm::LogRefusal(u"FileVideoDecoder::Create no decodable video. file name[%s]", name_.Wide());
        source_.reset();
        return false;
    }
    // Frame 0 is the file's start; the stream's first frame stands in for
    // whatever lies before it.
    origin_ = source_->FileStart(FrameTimestamp(shown_));
    shownSlot_ = 0;
    index_ = 0;
    rendered_ = false;
    // A description needs only the first frame's time.
    if (!describeOnly_)
        FetchNext();
    return true;
}

std::int64_t FileVideoDecoder::SlotOf(const AVFrame* frame) const noexcept
{
    const std::int64_t ts = FrameTimestamp(frame);
    if (ts == AV_NOPTS_VALUE || origin_ == AV_NOPTS_VALUE)
        return (hasNext_ ? nextSlot_ : shownSlot_) + 1;
    const double seconds = static_cast<double>(av_sat_sub64(ts, origin_)) * av_q2d(source_->Stream()->time_base);
    // The first grid frame at or after the timestamp, less the tolerance:
    // a frame is never shown before its time.
    const double tolerance = std::min(kTimestampTolerance, kTimestampToleranceFrames / info_.FrameRate);
    return qm::TruncToInt64(std::ceil((seconds - tolerance) * info_.FrameRate));
}

bool FileVideoDecoder::FetchNext() noexcept
{
    hasNext_ = false;
    if (!source_->Decode(next_))
        return false;
    nextSlot_ = SlotOf(next_);
    hasNext_ = true;
    return true;
}

void FileVideoDecoder::TakeNext() noexcept
{
    av_frame_unref(shown_);
    av_frame_move_ref(shown_, next_);
    shownSlot_ = nextSlot_;
    rendered_ = false;
    FetchNext();
}

void FileVideoDecoder::AdvanceTo(std::int32_t target) noexcept
{
    while (hasNext_ && nextSlot_ <= target)
        TakeNext();
    index_ = target;
    // A source without a length ends with its last frame.
    if ((info_.CapsFlag & SD_CAPS_NO_LENGTH) && !hasNext_ && index_ > shownSlot_)
        index_ = static_cast<std::int32_t>(std::max<std::int64_t>(shownSlot_, 0));
}

std::int32_t FileVideoDecoder::LastIndex() const noexcept
{
    if (info_.CapsFlag & SD_CAPS_NO_LENGTH)
        return std::numeric_limits<std::int32_t>::max() - 1;
    return info_.TotalFrames - 1;
}

bool FileVideoDecoder::SeekByTimestamp(std::int32_t target) noexcept
{
    const AVRational frameTime = av_inv_q(frameRate_);
    const AVRational timeBase = source_->Stream()->time_base;
    for (double margin : kSeekMargins) {
        const std::int64_t start = target - qm::RoundHalfUp64(margin * info_.FrameRate);
        if (start <= 0)
            return false;
        if (!source_->SeekBackward(av_sat_add64(origin_, av_rescale_q(start, frameTime, timeBase))))
            return false;
        if (!FetchNext())
            return false;
        // A frame without a timestamp cannot be placed after a seek (the
        // last B-frame of MPEG-4 Part 2 in AVI, drained at the end): its
        // slot would count on from where the decoder stood before.
        if (nextSlot_ > target || FrameTimestamp(next_) == AV_NOPTS_VALUE)
            continue;
        TakeNext();
        AdvanceTo(target);
        return true;
    }
    return false;
}

std::int32_t FileVideoDecoder::SeekFrame(std::int32_t frame, std::int32_t) noexcept
{
    if (!source_)
        return -1;
    // A still shows its one picture everywhere.
    if (still_)
        return index_;
    const std::int32_t target = std::clamp(frame, 0, LastIndex());
    const std::int64_t ahead = static_cast<std::int64_t>(target) - index_;
    if (ahead >= 0 && ahead <= std::max<std::int64_t>(1, qm::RoundHalfUp64(kForwardSeekSeconds * info_.FrameRate))) {
        AdvanceTo(target);
    } else if (!(exactTimestamps_ && SeekByTimestamp(target))) {
        source_.reset();
        if (!Restart()) {
            Close();
            return -1;
        }
        AdvanceTo(target);
    }
    return index_;
}

double FileVideoDecoder::SeekTime(double seconds, std::int32_t flag) noexcept
{
    const double t = seconds > 0.0 ? seconds : 0.0;
    const std::int32_t reached = SeekFrame(qm::FrameIndex(t, info_.FrameRate), flag);
    if (reached < 0)
        return 0.0;
    return reached / info_.FrameRate;
}

std::int32_t FileVideoDecoder::NextFrame() noexcept
{
    if (!source_ || index_ >= LastIndex())
        return -1;
    if ((info_.CapsFlag & SD_CAPS_NO_LENGTH) && !hasNext_)
        return -1;
    AdvanceTo(index_ + 1);
    return index_;
}

const SDBitmapInfoHeader* FileVideoDecoder::GetFrame() noexcept
{
    if (!source_ || describeOnly_)
        return nullptr;
    if (!rendered_ && !Render())
        return nullptr;
    return reinterpret_cast<const SDBitmapInfoHeader*>(frame_);
}

// Each frame goes into the next buffer of frames_, so that the frames handed
// out before stay as SD_CONTROL_KEEP_FRAMES promised.
bool FileVideoDecoder::Render() noexcept
{
    frame_ = NextBuffer();
    if (frame_ == nullptr)
        return false;
    std::uint8_t* y = frame_ + sizeof(SDBitmapInfoHeader);
    std::uint8_t* v = y + static_cast<std::size_t>(info_.Width) * static_cast<std::size_t>(info_.Height);
    std::uint8_t* u = v + SDYV12ChromaBytes(info_.Width, info_.Height);
    if (!picture_.Convert(*shown_, y, u, v))
        return false;
    rendered_ = true;
    return true;
}

} // namespace decmgr
