#include "video/VideoClip.h"

#include "ClipSpan.h"

#include <QM_SlideDecoder/QM_DecMgr.h>
#include <QM_SlideDecoder/QM_Log.h>
#include <common/Numeric.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>

namespace qm {
namespace {

bool HasCrop(const SDRect& r) noexcept
{
    return r.left != 0 || r.top != 0 || r.right != 0 || r.bottom != 0;
}

// Whether trunc(seconds * rate + 0.5) is an int32 (a NaN product gives 0
// frames, which fits).
bool FitsFrameCount(double seconds, double rate) noexcept
{
    return !(seconds * rate + 0.5 >= 2147483648.0);
}

// Seconds of frame n at the given rate; 0 for a rate that cannot count
// frames (0, negative, NaN or infinite), so nothing divides by zero.
double TimeOfFrame(std::int64_t n, double rate) noexcept
{
    return rate > 0.0 && std::isfinite(rate) ? static_cast<double>(n) / rate : 0.0;
}

std::unique_ptr<VideoOverlay> CopyOverlay(const VideoOutputFormat& format) noexcept
{
    std::unique_ptr<VideoOverlay> overlay(new (std::nothrow) VideoOverlay);
    if (overlay == nullptr)
        return nullptr;
    overlay->mode = format.OverlayMode;
    std::memcpy(overlay->data, format.OverlayData, sizeof overlay->data);
    std::memcpy(overlay->rect, format.OverlayRect, sizeof overlay->rect);
    overlay->param = format.OverlayParam;
    return overlay;
}

} // namespace

void VideoDecoderCloser::operator()(VideoDecoder* decoder) const noexcept
{
    decoder->Close();
    DestroyVideoDecoder(decoder);
}

void VideoProcessorCloser::operator()(VideoDecoder* processor) const noexcept
{
    processor->Close();
    DestroyVideoProcessor(processor);
}

std::unique_ptr<VideoClip> VideoClip::New(const VideoSourceParams& params, const SDChar16* path,
                                          const VideoOutputFormat& format) noexcept
{
    WidePath copy = CopyWide(path);
    if (!copy)
        return nullptr;
    std::unique_ptr<VideoOverlay> overlay;
    if (format.OverlayMode != 0) {
        overlay = CopyOverlay(format);
        if (overlay == nullptr)
            return nullptr;
    }
    std::unique_ptr<VideoClip> clip(new (std::nothrow)
                                        VideoClip(params, std::move(copy), format, std::move(overlay)));
    if (clip != nullptr)
        clip->Describe(format);
    return clip;
}

VideoClip::VideoClip(const VideoSourceParams& params, WidePath path, const VideoOutputFormat& format,
                     std::unique_ptr<VideoOverlay> overlay) noexcept
    : params_(params),
      path_(std::move(path)),
      processFormat_{format.Width, format.Height, format.ConvertParam, format.ConvertMode},
      overlay_(std::move(overlay))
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

void VideoClip::Describe(const VideoOutputFormat& format) noexcept
{
    VideoInfo source{};
    if (GetVideoFileInfo(path_.get(), &source, params_.DecMod) != SD_FILE_INFO_OK) {
        source = VideoInfo{};
        LogTrace(u"VideoClip::GetVideoInfo faild with DecMod[%d].", params_.DecMod);
    } else {
        LogTrace(u"VideoClip::Source Video Info: (%dx%d) %ffps, %dtotal frames, CapsFlag[%d].", source.Width,
                 source.Height, source.FrameRate, source.TotalFrames, source.CapsFlag);
    }
    if (source.TotalFrames < 1 || !ComputeLengths(source, format.FrameRate))
        return;
    info_.Width = format.Width;
    info_.Height = format.Height;
    info_.FrameRate = format.FrameRate;
    info_.TotalFrames = outputFrames_;
    info_.Extra1 = format.Extra1;
    info_.Extra2 = format.Extra2;
    info_.CapsFlag = source.CapsFlag;
    needsConversion_ = format.Width != source.Width || format.Height != source.Height || format.ConvertMode != 0;
}

// False, with a log line, when the clip's length in output frames or its
// played span in source frames does not fit an int32 frame count.
bool VideoClip::ComputeLengths(const VideoInfo& source, double outputRate) noexcept
{
    const ClipSpan span = ComputeClipSpan(params_, TimeOfFrame(source.TotalFrames, source.FrameRate),
                                          (source.CapsFlag & SD_CAPS_NO_LENGTH) != 0);
    const double outputLen = span.OutputLen;
    const double originalLen = span.OriginalLen;
    VideoSourceParams& p = params_;
    p.dStart = span.Start;
    p.dTrimFrom = span.TrimFrom;
    p.dEnd = p.dStart + outputLen;
    p.dTrimTo = p.dTrimFrom + originalLen;

    if (!FitsFrameCount(outputLen, outputRate) || !FitsFrameCount(originalLen, source.FrameRate)) {
        LogTrace(u"VideoClip::Frame count does not fit: OutputLen[%0.3f] at %ffps, OriginalLen[%0.3f] at %ffps. "
                 u"file name[%s]",
                 outputLen, outputRate, originalLen, source.FrameRate, path_.get());
        return false;
    }
    outputFrames_ = FrameIndex(outputLen, outputRate);
    trimStartFrame_ = FrameIndex(p.dTrimFrom, source.FrameRate);
    const std::int64_t sourceFrames = RoundHalfUp64(originalLen * source.FrameRate);
    lastSourceIndex_ = sourceFrames > 0 ? sourceFrames - 1 : 0;
    // The played span is spread over the clip's length, as audio is: a
    // different rate, or a dEnd that gives a length other than the span's,
    // repeats or skips source frames. Same rate and same length play one
    // for one. The ratio comes from the rates and lengths, not from the
    // rounded frame counts, whose ratio can be off by up to a frame over the
    // clip and would then show frames before their time.
    const bool sameLength = IsZeroTime(outputLen - originalLen);
    if (!IsZeroTime(source.FrameRate - outputRate) || !sameLength) {
        const double stretch = sameLength ? 1.0 : originalLen / outputLen;
        sourcePerOutput_ = sourceFrames > 0 ? source.FrameRate / outputRate * stretch : 0.0;
    }
    // A frame that starts at an output frame's time shows there even when
    // rounding of the rates puts it a hair later: the smaller of 1 ms, a
    // tenth of an output frame and a tenth of a source frame, so it never
    // admits the next frame of either.
    toleranceFrames_ = std::min({0.001 * outputRate * sourcePerOutput_, 0.1 * sourcePerOutput_, 0.1});
    return true;
}

VideoClip::Readiness VideoClip::PrepareReader() noexcept
{
    FinishOpening();
    if (!created_ && !closed_)
        return Open() ? Readiness::kReady : Readiness::kOpeningFailed;
    return reader_ != nullptr ? Readiness::kReady : Readiness::kNoReader;
}

// Opens the reader at the start of the played span.
bool VideoClip::Open() noexcept
{
    created_ = true;
    BuildReader();
    if (reader_ == nullptr) {
        LogTrace(u"VideoClip::Create video decoder faild. file name[%s]", path_.get());
        return false;
    }
    WrapReader();
    SeekReaderTo(0);
    frame_ = reader_->GetFrame();
    sourceIndex_ = 0;
    outputIndex_ = 0;
    return true;
}

void VideoClip::BuildReader() noexcept
{
    decoder_.reset(CreateVideoDecoder(path_.get(), &params_.Type, 0, params_.DecMod));
    const bool crop = HasCrop(params_.CropRect);
    const bool settings = params_.Brightness != 0 || params_.nContrast != 0 || params_.nSaturation != 0 ||
                          params_.uExFilterID != 0 || params_.FlipFlag != 0 || overlay_ != nullptr;
    if (!needsConversion_ && !crop && !settings) {
        reader_ = decoder_.get();
        return;
    }
    if (decoder_ == nullptr)
        return;
    // The processing library copies what it needs from the block.
    const SDProcessFormat* format = needsConversion_ || crop ? &processFormat_ : nullptr;
    if (BuildLanes(format))
        return;
    processor_.reset(CreateVideoProcessor(decoder_.get(), format));
    reader_ = processor_.get();
    if (reader_ != nullptr)
        ApplySettings(reader_, kAllSettings);
}

// Lanes only where frames are read ahead: with the read-ahead off, the host
// has asked for everything to be done on its own thread. True when that
// settles the reader: the lanes, or none where the processing library
// would not make a processing object (a single one would fail, and log,
// the same way). The lanes after the first are given only the settings the
// first took, so that a setting refused is refused, and logged, once.
bool VideoClip::BuildLanes(const SDProcessFormat* format) noexcept
{
    const int lanes = ProcessingLanes::LanesFor(ReadAhead::UsableCores());
    if (readAheadDepth_ <= 0 || lanes < 2)
        return false;
    // What the lanes' processing objects were given, and whether one was
    // refused.
    struct Made {
        const SDProcessFormat* format;
        std::uint32_t taken = kAllSettings;
        bool first = true;
        bool refused = false;
    } made{format};
    const auto make = [this, &made](VideoDecoder* decoder) -> VideoDecoder* {
        VideoDecoder* processor = CreateVideoProcessor(decoder, made.format);
        if (processor == nullptr) {
            made.refused = true;
            return nullptr;
        }
        const std::uint32_t took = ApplySettings(processor, made.taken);
        if (made.first) {
            made.first = false;
            made.taken = took;
        } else if (took != made.taken) {
            // Lanes that differ would show different frames.
            VideoProcessorCloser()(processor);
            return nullptr;
        }
        return processor;
    };
    try {
        lanes_ = ProcessingLanes::Create(decoder_.get(), lanes, make,
                                         [](VideoDecoder* processor) { VideoProcessorCloser()(processor); });
    } catch (...) {
        // The callbacks could not be held: one processing object instead.
        return false;
    }
    reader_ = lanes_.get();
    return lanes_ != nullptr || made.refused;
}

std::uint32_t VideoClip::ApplySettings(VideoDecoder* processor, std::uint32_t only) noexcept
{
    std::uint32_t took = 0;
    const auto apply = [&](std::uint32_t setting, auto set) {
        if ((only & setting) != 0 && set() == SD_PROCESS_TAKEN)
            took |= setting;
    };
    if (HasCrop(params_.CropRect))
        apply(kCropSetting, [&] { return SetCrop(processor, &params_.CropRect); });
    apply(kBrightnessSetting, [&] { return SetBrightness(processor, params_.Brightness); });
    apply(kContrastSetting, [&] { return SetContrast(processor, params_.nContrast); });
    apply(kSaturationSetting, [&] { return SetSaturation(processor, params_.nSaturation); });
    apply(kFilterSetting, [&] { return SetExFilter(processor, params_.uExFilterID); });
    apply(kFlipSetting, [&] { return SetFlip(processor, params_.FlipFlag); });
    if (overlay_ != nullptr) {
        const std::int32_t* rect = overlay_->rect[2] != 0 && overlay_->rect[3] != 0 ? overlay_->rect : nullptr;
        apply(kOverlaySetting,
              [&] { return SetOverlay(processor, overlay_->mode, overlay_->data, rect, overlay_->param); });
    }
    return took;
}

void VideoClip::WrapReader() noexcept
{
    if (readAheadDepth_ <= 0 || !ReadAhead::CanWrap(reader_))
        return;
    readAhead_ = ReadAhead::Wrap(reader_, readAheadDepth_);
    if (readAhead_ != nullptr)
        reader_ = readAhead_.get();
}

void VideoClip::SetReadAhead(std::int32_t depth) noexcept
{
    FinishOpening();
    // The lanes are switched while the read-ahead's worker is out of them:
    // on before it starts, off once it has stopped.
    const bool was = readAheadDepth_ > 0;
    readAheadDepth_ = depth;
    if (lanes_ != nullptr && depth > 0 && !was)
        lanes_->SetAhead(true);
    if (readAhead_ != nullptr)
        readAhead_->SetDepth(depth);
    else if (reader_ != nullptr)
        WrapReader();
    if (lanes_ != nullptr && depth <= 0 && was)
        lanes_->SetAhead(false);
}

void VideoClip::OpenAhead() noexcept
{
    // The thread is checked first: while it runs, it writes created_.
    if (opening_.joinable() || created_ || closed_)
        return;
    try {
        opening_ = std::thread([this] { Open(); });
    } catch (...) {
        // Opened when reached, as without the read-ahead.
    }
}

void VideoClip::FinishOpening() noexcept
{
    if (opening_.joinable())
        opening_.join();
}

bool VideoClip::HoldsDecoder() noexcept
{
    FinishOpening();
    return decoder_ != nullptr;
}

void VideoClip::ReleaseReader() noexcept
{
    FinishOpening();
    reader_ = nullptr;
    frame_ = nullptr;
    readAhead_.reset();
    lanes_.reset();
    processor_.reset();
    decoder_.reset();
}

void VideoClip::Close() noexcept
{
    FinishOpening();
    path_.reset();
    ReleaseReader();
    closed_ = true;
}

void VideoClip::Rewind() noexcept
{
    FinishOpening();
    const bool opened = reader_ != nullptr;
    ReleaseReader();
    if (opened && !closed_)
        created_ = false;
    sourceIndex_ = 0;
    outputIndex_ = 0;
}

std::int32_t VideoClip::Control(std::int32_t, std::int32_t, std::int32_t) noexcept
{
    return 0;
}

const VideoInfo* VideoClip::GetVideoInfo() noexcept
{
    return &info_;
}

const SDBitmapInfoHeader* VideoClip::CurrentFrame() noexcept
{
    return GetFrame();
}

const SDBitmapInfoHeader* VideoClip::GetFrame() noexcept
{
    return frame_;
}

std::int32_t VideoClip::GetFrameIndex() noexcept
{
    return outputIndex_;
}

// The source frame shown at output frame n: the last frame of the played
// span whose time on the clip (stretched to the clip's length) is at or
// before n's time, floor(n * sourcePerOutput_ + tolerance). Computed from n
// alone, so seeking and stepping agree at every frame and nothing drifts:
// for n below 2^31 the product is within 1e-6 of a source frame of the
// exact one, far inside the tolerance. Non-decreasing in n.
std::int64_t VideoClip::SourceIndexAt(std::int32_t outputIndex) const noexcept
{
    if (outputIndex <= 0 || RepeatsFirstFrame())
        return 0;
    const std::int64_t s = TruncToInt64(static_cast<double>(outputIndex) * sourcePerOutput_ + toleranceFrames_);
    return std::min(s, lastSourceIndex_);
}

// The one way the reader is positioned: by its own frame index, counted
// from the start of the file, of source frame `sourceIndex` of the played
// span.
void VideoClip::SeekReaderTo(std::int64_t sourceIndex) noexcept
{
    reader_->SeekFrame(ClampToInt32(trimStartFrame_ + sourceIndex), 1);
}

// Moves the reader forward to source frame `target` of the played span,
// frame by frame over a short distance and by one seek over a long one, so
// that a source far faster than the output costs a bounded number of reader
// calls per output frame.
void VideoClip::AdvanceReaderTo(std::int64_t target) noexcept
{
    if (target - sourceIndex_ > kMaxSteppedSourceFrames) {
        SeekReaderTo(target);
        sourceIndex_ = target;
        return;
    }
    for (; sourceIndex_ < target; ++sourceIndex_)
        reader_->NextFrame();
}

double VideoClip::SeekTime(double seconds, std::int32_t flag) noexcept
{
    if (PrepareReader() != Readiness::kReady)
        return 0.0;
    SeekFrame(FrameIndex(seconds > 0 ? seconds : 0.0, info_.FrameRate), flag);
    return TimeOfFrame(outputIndex_, info_.FrameRate);
}

// The reader lands by source frame index on exactly the frame stepping
// shows at that output frame, so NextFrame continues the same sequence.
std::int32_t VideoClip::SeekFrame(std::int32_t frame, std::int32_t) noexcept
{
    if (PrepareReader() != Readiness::kReady)
        return 0;
    outputIndex_ = frame > 0 ? frame : 0;
    sourceIndex_ = SourceIndexAt(outputIndex_);
    SeekReaderTo(sourceIndex_);
    frame_ = reader_->GetFrame();
    return outputIndex_;
}

std::int32_t VideoClip::NextFrame() noexcept
{
    switch (PrepareReader()) {
    case Readiness::kOpeningFailed:
        return 0;
    case Readiness::kNoReader:
        return -1;
    case Readiness::kReady:
        break;
    }
    if (outputIndex_ >= outputFrames_)
        return -1;
    const std::int64_t target = SourceIndexAt(outputIndex_ + 1);
    if (target == sourceIndex_) {
        // The current source frame is shown once more.
        ++outputIndex_;
        return 0;
    }
    AdvanceReaderTo(target);
    frame_ = reader_->GetFrame();
    ++outputIndex_;
    return outputIndex_;
}

} // namespace qm
