#include "video/VideoClip.h"

#include <QM_SlideDecoder/QM_DataProcess.h>
#include <QM_SlideDecoder/QM_DecMgr.h>
#include <QM_SlideDecoder/QM_Log.h>
#include <common/Numeric.h>

#include <cmath>
#include <new>
#include <utility>

namespace {

// A length of source with no usable length and no end given.
constexpr double UnboundedLength = 36000.0;

// Source frames NextFrame steps over one by one before it seeks instead.
constexpr std::int64_t MaxSteppedSourceFrames = 64;

bool HasCrop(const SDRect& r) noexcept
{
    return r.left != 0 || r.top != 0 || r.right != 0 || r.bottom != 0;
}

// Seconds of frame n at the given rate; 0 for a rate that cannot count
// frames (0, negative, NaN or infinite), so nothing divides by zero.
double TimeOfFrame(std::int64_t n, double rate) noexcept
{
    return rate > 0.0 && std::isfinite(rate) ? static_cast<double>(n) / rate : 0.0;
}

} // namespace

VideoClip* VideoClip::New(const VideoSourceParams& params, const SDChar16* path,
                          const VideoOutputFormat& format) noexcept
{
    qm::WidePath copy = qm::CopyWide(path);
    if (!copy)
        return nullptr;
    auto* clip = new (std::nothrow) VideoClip(params, std::move(copy), format);
    if (clip != nullptr)
        clip->Describe();
    return clip;
}

VideoClip::VideoClip(const VideoSourceParams& params, qm::WidePath path,
                     const VideoOutputFormat& format) noexcept
    : Params(params), Format(format), Path(std::move(path))
{
}

VideoClip::~VideoClip()
{
    Close();
}

void* VideoClip::Destroy(std::uint32_t flags) noexcept
{
    return DestroyObject(this, flags);
}

void VideoClip::Describe() noexcept
{
    if (GetVideoFileInfo(Path.get(), &SourceInfo, Params.DecMod) != 0) {
        SourceInfo = VideoInfo{};
        LogTrace(u"VideoClip::GetVideoInfo faild with DecMod[%d].", Params.DecMod);
    } else {
        LogTrace(u"VideoClip::Source Video Info: (%dx%d) %ffps, %dtotal frames, CapsFlag[%d].",
                 SourceInfo.Width, SourceInfo.Height, SourceInfo.FrameRate,
                 SourceInfo.TotalFrames, SourceInfo.CapsFlag);
    }
    if (SourceInfo.TotalFrames < 1)
        return;
    ComputeLengths();
    Info.Width = Format.Width;
    Info.Height = Format.Height;
    Info.FrameRate = Format.FrameRate;
    Info.TotalFrames = OutputFrames;
    Info.Extra1 = Format.Extra1;
    Info.Extra2 = Format.Extra2;
    Info.CapsFlag = SourceInfo.CapsFlag;
}

void VideoClip::ComputeLengths() noexcept
{
    if (Params.dStart < 0)
        Params.dStart = 0;
    if (Params.dTrimFrom < 0)
        Params.dTrimFrom = 0;
    if (!qm::IsZeroTime(Params.dEnd))
        OutputLen = Params.dEnd - Params.dStart;

    if (!qm::IsZeroTime(Params.dTrimTo)) {
        OriginalLen = Params.dTrimTo - Params.dTrimFrom;
    } else if (SourceInfo.CapsFlag & SD_CAPS_NO_LENGTH) {
        if (!qm::IsZeroTime(OutputLen))
            OriginalLen = OutputLen;
        else
            OutputLen = OriginalLen = UnboundedLength;
    } else {
        OriginalLen = TimeOfFrame(SourceInfo.TotalFrames, SourceInfo.FrameRate) - Params.dTrimFrom;
    }
    if (qm::IsZeroTime(OutputLen))
        OutputLen = OriginalLen;

    OutputFrames = qm::FrameIndex(OutputLen, Format.FrameRate);
    Params.dEnd = Params.dStart + OutputLen;
    Params.dTrimTo = Params.dTrimFrom + OriginalLen;

    if (!qm::IsZeroTime(SourceInfo.FrameRate - Format.FrameRate)) {
        RateConversion = true;
        SourceFrames = qm::FrameIndex(OriginalLen, SourceInfo.FrameRate);
        // Without a source frame to spread there is no ratio, and the clip
        // shows its first frame for its whole length (RepeatsFirstFrame).
        FrameRatio = SourceFrames > 0 ? static_cast<double>(OutputFrames) / SourceFrames : 0.0;
    } else {
        SourceFrames = OutputFrames;
    }
    NeedsConversion = Format.Width != SourceInfo.Width || Format.Height != SourceInfo.Height ||
                      Format.ConvertMode != 0;
}

VideoClip::Readiness VideoClip::PrepareReader() noexcept
{
    if (!Created && !Closed)
        return Create() ? Readiness::Ready : Readiness::OpeningFailed;
    return Reader != nullptr ? Readiness::Ready : Readiness::NoReader;
}

bool VideoClip::Create() noexcept
{
    Created = true;
    if (Reader == nullptr)
        BuildReader();
    if (Reader == nullptr) {
        LogTrace(u"VideoClip::Create video decoder faild. file name[%s]", Path.get());
        return false;
    }
    Reader->SeekTime(Params.dTrimFrom, 1);
    Frame = Reader->GetFrame();
    SourceIndex = 0;
    OutputIndex = 0;
    return true;
}

void VideoClip::BuildReader() noexcept
{
    VideoDecoder* decoder = CreateVideoDecoder(Path.get(), &Params.Type, 0, Params.DecMod);
    const bool crop = HasCrop(Params.CropRect);
    const bool settings = Params.Brightness != 0 || Params.nContrast != 0 ||
                          Params.nSaturation != 0 || Params.uExFilterID != 0 ||
                          Params.FlipFlag != 0 || Format.OverlayMode != 0;
    if (!NeedsConversion && !crop && !settings) {
        Reader = decoder;
        return;
    }
    if (decoder == nullptr)
        return;
    // The processing library copies what it needs from the block, which
    // lives only for the call.
    const SDProcessFormat block{Format.Width, Format.Height, Format.ConvertParam, Format.ConvertMode};
    Decoder = decoder;
    Reader = CreateVideoProcessor(decoder, NeedsConversion || crop ? &block : nullptr);
    if (Reader != nullptr)
        ApplySettings();
}

void VideoClip::ApplySettings() noexcept
{
    if (HasCrop(Params.CropRect))
        SetCrop(Reader, &Params.CropRect);
    SetBrightness(Reader, Params.Brightness);
    SetContrast(Reader, Params.nContrast);
    SetSaturation(Reader, Params.nSaturation);
    SetExFilter(Reader, Params.uExFilterID);
    SetFlip(Reader, Params.FlipFlag);
    if (Format.OverlayMode != 0) {
        const std::int32_t* rect = Format.OverlayRect[2] != 0 && Format.OverlayRect[3] != 0
                                       ? Format.OverlayRect
                                       : nullptr;
        SetOverlay(Reader, Format.OverlayMode, Format.OverlayData, rect, Format.OverlayParam);
    }
}

// A processing object goes back before the decoder it wraps.
void VideoClip::ReleaseReader() noexcept
{
    if (Decoder != nullptr) {
        if (Reader != nullptr) {
            Reader->Close();
            DestroyVideoProcessor(Reader);
        }
        Decoder->Close();
        DestroyVideoDecoder(Decoder);
    } else if (Reader != nullptr) {
        Reader->Close();
        DestroyVideoDecoder(Reader);
    }
    Reader = nullptr;
    Decoder = nullptr;
    Frame = nullptr;
}

void VideoClip::Close() noexcept
{
    Path.reset();
    ReleaseReader();
    Closed = true;
}

void VideoClip::Rewind() noexcept
{
    const bool opened = Reader != nullptr;
    ReleaseReader();
    if (opened && !Closed)
        Created = false;
    SourceIndex = 0;
    OutputIndex = 0;
}

std::int32_t VideoClip::Control(std::int32_t, std::int32_t, std::int32_t) noexcept
{
    return 0;
}

const VideoInfo* VideoClip::GetVideoInfo() noexcept
{
    return &Info;
}

const SDBitmapInfoHeader* VideoClip::CurrentFrame() noexcept
{
    return GetFrame();
}

const SDBitmapInfoHeader* VideoClip::GetFrame() noexcept
{
    return Frame;
}

std::int32_t VideoClip::GetFrameIndex() noexcept
{
    return OutputIndex;
}

// g(s) = trunc(s * FrameRatio + 0.5): the output frame at which stepping
// moves the reader onto source frame s. Non-decreasing in s.
std::int64_t VideoClip::OutputIndexOf(std::int64_t sourceIndex) const noexcept
{
    return qm::RoundHalfUp64(static_cast<double>(sourceIndex) * FrameRatio);
}

// The source frame stepping from the clip's start shows at output frame n:
// the first s with g(s) = n, or, when n repeats a frame, the last s with
// g(s) < n. Needs FrameRatio > 0.
std::int64_t VideoClip::SourceIndexAt(std::int32_t outputIndex) const noexcept
{
    if (outputIndex <= 0)
        return 0;
    std::int64_t s = qm::TruncToInt64(std::ceil((outputIndex - 0.5) / FrameRatio));
    if (s < 0)
        s = 0;
    // The estimate can be one off either way through rounding.
    while (s > 0 && OutputIndexOf(s - 1) >= outputIndex)
        --s;
    while (OutputIndexOf(s) < outputIndex)
        ++s;
    return OutputIndexOf(s) == outputIndex ? s : s - 1;
}

// Seeks the reader to source frame `sourceIndex` of the played span; the
// reader counts its frames from the start of the file.
void VideoClip::SeekReaderTo(std::int64_t sourceIndex) noexcept
{
    const std::int32_t first = qm::RoundHalfUp32(Params.dTrimFrom * SourceInfo.FrameRate);
    Reader->SeekFrame(qm::ClampToInt32(first + sourceIndex), 1);
}

// Moves the reader forward to source frame `target` of the played span,
// frame by frame over a short distance and by one seek over a long one, so
// that a source far faster than the output costs a bounded number of reader
// calls per output frame.
void VideoClip::AdvanceReaderTo(std::int64_t target) noexcept
{
    if (target - SourceIndex > MaxSteppedSourceFrames) {
        SeekReaderTo(target);
        SourceIndex = target;
        return;
    }
    for (; SourceIndex < target; ++SourceIndex)
        Reader->NextFrame();
}

// With rate conversion both seeks land the reader by source frame index, so
// the frame shown is the one stepping shows at that output frame, and
// NextFrame continues the same sequence.
void VideoClip::SeekConverted(std::int32_t outputIndex) noexcept
{
    const std::int64_t source = RepeatsFirstFrame() ? 0 : SourceIndexAt(outputIndex);
    SeekReaderTo(source);
    SourceIndex = source;
    OutputIndex = outputIndex;
    Frame = Reader->GetFrame();
}

double VideoClip::SeekTime(double seconds, std::int32_t) noexcept
{
    if (PrepareReader() != Readiness::Ready)
        return 0.0;
    const double x = seconds > 0 ? seconds : 0.0;
    if (RateConversion) {
        SeekConverted(qm::FrameIndex(x, Format.FrameRate));
        return TimeOfFrame(OutputIndex, Format.FrameRate);
    }
    const double reached = Reader->SeekTime(x + Params.dTrimFrom, 1) - Params.dTrimFrom;
    const std::int32_t index = qm::FrameIndex(reached, Format.FrameRate);
    OutputIndex = index > 0 ? index : 0;
    SourceIndex = OutputIndex;
    Frame = Reader->GetFrame();
    return reached;
}

std::int32_t VideoClip::SeekFrame(std::int32_t frame, std::int32_t) noexcept
{
    if (PrepareReader() != Readiness::Ready)
        return 0;
    const std::int32_t a = frame > 0 ? frame : 0;
    if (RateConversion) {
        SeekConverted(a);
        return OutputIndex;
    }
    Reader->SeekFrame(qm::RoundHalfUp32(a + Format.FrameRate * Params.dTrimFrom), 1);
    SourceIndex = OutputIndex = a;
    Frame = Reader->GetFrame();
    return OutputIndex;
}

std::int32_t VideoClip::NextFrame() noexcept
{
    switch (PrepareReader()) {
    case Readiness::OpeningFailed:
        return 0;
    case Readiness::NoReader:
        return -1;
    case Readiness::Ready:
        break;
    }
    if (OutputIndex >= OutputFrames)
        return -1;
    if (RepeatsFirstFrame()) {
        ++OutputIndex;
        return 0;
    }
    if (RateConversion) {
        const std::int64_t target = SourceIndexAt(OutputIndex + 1);
        if (target == SourceIndex) {
            // The current source frame is shown once more.
            ++OutputIndex;
            return 0;
        }
        AdvanceReaderTo(target);
    } else {
        Reader->NextFrame();
        ++SourceIndex;
    }
    Frame = Reader->GetFrame();
    ++OutputIndex;
    return OutputIndex;
}
