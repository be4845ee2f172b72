#include "video/VideoClip.h"

#include "ClipSpan.h"

#include <QM_SlideDecoder/QM_DecMgr.h>
#include <QM_SlideDecoder/QM_Log.h>
#include <common/Numeric.h>
#include <common/RefusalLog.h>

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
        LogRefusal(u"VideoClip::GetVideoInfo faild with DecMod[%d].", params_.DecMod);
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
    const double originalLen = span.OriginalLen;
    // An end within half an output frame of the played span's own end is
    // that end: the clip plays one for one instead of spreading its frames
    // over a hair more or less, which would show one twice and drop the last.
    const double outputLen =
        EndsWithPlayedSpan(span.OutputLen, originalLen, outputRate) ? originalLen : span.OutputLen;
    VideoSourceParams& p = params_;
    p.dStart = span.Start;
    p.dTrimFrom = span.TrimFrom;
    p.dEnd = p.dStart + outputLen;
    p.dTrimTo = p.dTrimFrom + originalLen;

    if (!FitsFrameCount(outputLen, outputRate) || !FitsFrameCount(originalLen, source.FrameRate)) {
        LogRefusal(u"VideoClip::Frame count does not fit: OutputLen[%0.3f] at %ffps, OriginalLen[%0.3f] at %ffps. "
                   u"file name[%s]",
                   outputLen, outputRate, originalLen, source.FrameRate, path_.get());
        return false;
    }
    outputFrames_ = FrameIndex(outputLen, outputRate);
    if (outputFrames_ < 1)
        LogRefusal(u"VideoClip::Clip shorter than half an output frame is refused: OutputLen[%0.6f] at %ffps. "
                   u"file name[%s]",
                   outputLen, outputRate, path_.get());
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

VideoClip::Readiness VideoClip::PrepareReader(Playback& p) noexcept
{
    if (!p.created && !closed_)
        return Open(p, Threads()) ? Readiness::kReady : Readiness::kOpeningFailed;
    return p.chain.reader != nullptr ? Readiness::kReady : Readiness::kNoReader;
}

// Opens the reader at the start of the played span.
bool VideoClip::Open(Playback& p, ClipThreads threads) noexcept
{
    p.created = true;
    BuildReader(p.chain, threads);
    if (p.chain.reader == nullptr) {
        LogTrace(u"VideoClip::Create video decoder faild. file name[%s]", path_.get());
        return false;
    }
    p.chain.ReadAheadBy(threads.depth);
    SeekReaderTo(p, 0);
    p.frame = p.chain.reader->GetFrame();
    p.sourceIndex = 0;
    p.outputIndex = 0;
    return true;
}

void VideoClip::BuildReader(ReaderChain& chain, ClipThreads threads) noexcept
{
    chain.decoder.reset(CreateVideoDecoder(path_.get(), &params_.Type, threads.decoderThreads, params_.DecMod));
    const bool crop = HasCrop(params_.CropRect);
    const bool settings = params_.Brightness != 0 || params_.nContrast != 0 || params_.nSaturation != 0 ||
                          params_.uExFilterID != 0 || params_.FlipFlag != 0 || overlay_ != nullptr;
    if (!needsConversion_ && !crop && !settings) {
        chain.reader = chain.decoder.get();
        return;
    }
    if (chain.decoder == nullptr)
        return;
    // The processing library copies what it needs from the block.
    const SDProcessFormat* format = needsConversion_ || crop ? &processFormat_ : nullptr;
    if (threads.lanes >= 2 && BuildLanes(chain, format, threads.lanes))
        return;
    chain.processor.reset(CreateVideoProcessor(chain.decoder.get(), format));
    chain.reader = chain.processor.get();
    if (chain.reader != nullptr)
        ApplySettings(chain.reader, kAllSettings);
}

// Lanes only where frames are read ahead (the policy gives none otherwise):
// with the read-ahead off, the host has asked for everything to be done on
// its own thread. True when that settles the reader: the lanes, or none
// where the processing library would not make a processing object (a
// single one would fail, and log, the same way). The lanes after the first
// are given only the settings the first took, so that a setting refused is
// refused, and logged, once.
bool VideoClip::BuildLanes(ReaderChain& chain, const SDProcessFormat* format, int lanes) noexcept
{
    // What the lanes' processing objects were given, and whether one was
    // refused.
    struct LaneSetup {
        const SDProcessFormat* format;
        std::uint32_t taken = kAllSettings;
        bool first = true;
        bool refused = false;
    } setup{format};
    const auto make = [this, &setup](VideoDecoder* decoder) -> VideoDecoder* {
        VideoDecoder* processor = CreateVideoProcessor(decoder, setup.format);
        if (processor == nullptr) {
            setup.refused = true;
            return nullptr;
        }
        const std::uint32_t took = ApplySettings(processor, setup.taken);
        if (setup.first) {
            setup.first = false;
            setup.taken = took;
        } else if (took != setup.taken) {
            // Lanes that differ would show different frames.
            VideoProcessorCloser()(processor);
            return nullptr;
        }
        return processor;
    };
    try {
        chain.lanes = ProcessingLanes::Create(chain.decoder.get(), lanes, make,
                                              [](VideoDecoder* processor) { VideoProcessorCloser()(processor); });
    } catch (...) {
        // The callbacks could not be held: one processing object instead.
        return false;
    }
    chain.reader = chain.lanes.get();
    return chain.lanes != nullptr || setup.refused;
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

// A clip whose decoder was let go has its remaining frames queued already.
void VideoClip::FollowDepth() noexcept
{
    Playback& p = playback_.Get();
    if (p.queuedUntil < 0)
        p.chain.SetDepth(Threads().depth);
}

// The opening thread is handed what to run as the policy stands now; the
// position it leaves is the one a first seek or step would reach.
void VideoClip::OpenAhead() noexcept
{
    if (playback_.Filling() || playback_.Get().created || closed_)
        return;
    const ClipThreads threads = Threads();
    // Without a thread, the clip is opened when it is reached, as without
    // the read-ahead.
    playback_.StartFilling([this, threads](Playback& p) { Open(p, threads); });
}

bool VideoClip::HoldsDecoder() noexcept
{
    return playback_.Get().chain.decoder != nullptr;
}

bool VideoClip::LetGoOfDecoder(std::int32_t leftAt) noexcept
{
    Playback& p = playback_.Get();
    if (p.queuedUntil >= 0)
        return true;
    ReadAhead* readAhead = p.chain.readAhead.get();
    if (readAhead == nullptr || p.chain.decoder == nullptr || leftAt <= p.outputIndex)
        return false;
    // Each source frame the clip steps over is one step of the read-ahead.
    const std::int32_t last = std::min(leftAt - 1, outputFrames_);
    if (SourceIndexAt(last) - p.sourceIndex > readAhead->Queued() || !readAhead->LetGoOfReader())
        return false;
    p.chain.ReleaseUnderReadAhead();
    // The frame shown may have been the processing lanes' own: now a copy.
    p.frame = readAhead->GetFrame();
    p.queuedUntil = last;
    return true;
}

void VideoClip::ReleaseReader(Playback& p) noexcept
{
    p.frame = nullptr;
    p.queuedUntil = -1;
    p.chain.Release();
}

// Positions the queue does not hold are reached by opening the source
// again, as a clip rewound is.
void VideoClip::ReopenIfLetGo(Playback& p) noexcept
{
    if (p.queuedUntil < 0)
        return;
    ReleaseReader(p);
    p.created = false;
}

void VideoClip::Close() noexcept
{
    Playback& p = playback_.Get();
    path_.reset();
    ReleaseReader(p);
    closed_ = true;
}

void VideoClip::Rewind() noexcept
{
    Playback& p = playback_.Get();
    const bool opened = p.chain.reader != nullptr;
    ReleaseReader(p);
    if (opened && !closed_)
        p.created = false;
    p.sourceIndex = 0;
    p.outputIndex = 0;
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
    return playback_.Get().frame;
}

std::int32_t VideoClip::GetFrameIndex() noexcept
{
    return playback_.Get().outputIndex;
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
void VideoClip::SeekReaderTo(Playback& p, std::int64_t sourceIndex) const noexcept
{
    p.chain.reader->SeekFrame(ClampToInt32(trimStartFrame_ + sourceIndex), 1);
}

// Moves the reader forward to source frame `target` of the played span,
// frame by frame over a short distance and by one seek over a long one, so
// that a source far faster than the output costs a bounded number of reader
// calls per output frame.
void VideoClip::AdvanceReaderTo(Playback& p, std::int64_t target) const noexcept
{
    if (target - p.sourceIndex > kMaxSteppedSourceFrames) {
        SeekReaderTo(p, target);
        p.sourceIndex = target;
        return;
    }
    for (; p.sourceIndex < target; ++p.sourceIndex)
        p.chain.reader->NextFrame();
}

double VideoClip::SeekTime(double seconds, std::int32_t flag) noexcept
{
    ReopenIfLetGo(playback_.Get());
    if (PrepareReader(playback_.Get()) != Readiness::kReady)
        return 0.0;
    const std::int32_t reached = SeekFrame(FrameIndex(seconds > 0 ? seconds : 0.0, info_.FrameRate), flag);
    return TimeOfFrame(reached, info_.FrameRate);
}

// The reader lands by source frame index on exactly the frame stepping
// shows at that output frame, so NextFrame continues the same sequence.
std::int32_t VideoClip::SeekFrame(std::int32_t frame, std::int32_t) noexcept
{
    Playback& p = playback_.Get();
    ReopenIfLetGo(p);
    if (PrepareReader(p) != Readiness::kReady)
        return 0;
    p.outputIndex = frame > 0 ? frame : 0;
    p.sourceIndex = SourceIndexAt(p.outputIndex);
    SeekReaderTo(p, p.sourceIndex);
    p.frame = p.chain.reader->GetFrame();
    return p.outputIndex;
}

std::int32_t VideoClip::NextFrame() noexcept
{
    Playback& p = playback_.Get();
    switch (PrepareReader(p)) {
    case Readiness::kOpeningFailed:
        return 0;
    case Readiness::kNoReader:
        return -1;
    case Readiness::kReady:
        break;
    }
    if (p.outputIndex >= outputFrames_)
        return -1;
    if (p.queuedUntil >= 0 && p.outputIndex >= p.queuedUntil)
        return SeekFrame(p.outputIndex + 1, 1);
    const std::int64_t target = SourceIndexAt(p.outputIndex + 1);
    if (target == p.sourceIndex) {
        // The current source frame is shown once more.
        ++p.outputIndex;
        return 0;
    }
    AdvanceReaderTo(p, target);
    p.frame = p.chain.reader->GetFrame();
    ++p.outputIndex;
    return p.outputIndex;
}

} // namespace qm
