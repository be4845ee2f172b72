/*
 * Answers for a wrapped decoder and runs its frames through a pipeline, lazily and at most once
 * per position and set of settings. Moves go to the decoder and setters change settings_ or
 * overlay_; when taken, both end in Invalidate, which drops the cached result. GetFrame then
 * fetches the decoder's frame, processes it and returns the same result until the next Invalidate.
 * Setters check their input before they store it, so a refused call leaves the settings and the
 * cached frame as they were. Close is final: decoder_ stays null, and the methods that use it test
 * for that.
 */
#include "VideoProcessor.h"

#include "Registry.h"

#include <QM_SlideDecoder/QM_Log.h>
#include <common/Utf16.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace qm::dp {
namespace {

// The size of the overlay data in UTF-16 units. SetOverlay reads this much whatever the length of
// the path, so its caller must supply the whole field.
constexpr std::size_t kOverlayPathUnits = sizeof(VideoOutputFormat::OverlayData) / sizeof(char16_t);

// The path is printed as a string and must be null-terminated; SetOverlay gets here only after
// checking that.
void LogImageError(ImageError error, const char16_t* path) noexcept
{
    switch (error) {
    case ImageError::Unreadable:
        LogTrace(u"VideoProcessor::SetOverlay cannot read image file[%s], ignored.", path);
        break;
    case ImageError::NotAnImage:
        LogTrace(u"VideoProcessor::SetOverlay image file[%s] is neither PNG nor JPEG, ignored.", path);
        break;
    case ImageError::Undecodable:
        LogTrace(u"VideoProcessor::SetOverlay cannot decode image file[%s], ignored.", path);
        break;
    case ImageError::TooLarge:
        LogTrace(u"VideoProcessor::SetOverlay image file[%s] is too large, ignored.", path);
        break;
    case ImageError::NoMemory:
        LogTrace(u"VideoProcessor::SetOverlay out of memory, ignored.");
        break;
    case ImageError::None:
        break;
    }
}

} // namespace

// Only a missing decoder, an oversized side or lack of memory gives null; an unknown fit or
// scaling mode is logged and replaced by a default. Sizes of zero or less pass, and the
// constructor then keeps the decoder's own size for that side.
VideoProcessor* VideoProcessor::Create(VideoDecoder* decoder, const SDProcessFormat* format) noexcept
{
    if (decoder == nullptr) {
        LogTrace(u"VideoProcessor::Create no decoder to wrap.");
        return nullptr;
    }
    ProcessSettings settings;
    bool known = true;
    settings.scalerFlags = ScalerFlags(static_cast<std::int32_t>(Quality::Default), known);
    if (format != nullptr) {
        if (format->Width > kMaxFrameSide || format->Height > kMaxFrameSide) {
            LogTrace(u"VideoProcessor::Create output size %dx%d too large, the limit is %d.", format->Width,
                     format->Height, kMaxFrameSide);
            return nullptr;
        }
        settings.width = format->Width;
        settings.height = format->Height;
        // Tested as a number before the cast, so that settings.fit takes no value beyond Fill;
        // otherwise it keeps its initial one.
        if (format->ConvertParam >= 0 && format->ConvertParam <= static_cast<std::int32_t>(FitMode::Fill)) {
            settings.fit = static_cast<FitMode>(format->ConvertParam);
        } else {
            LogTrace(u"VideoProcessor::Create unknown fit mode ConvertParam[%d], fitting inside.",
                     format->ConvertParam);
        }
        settings.scalerFlags = ScalerFlags(format->ConvertMode, known);
        if (!known)
            LogTrace(u"VideoProcessor::Create unknown scaling mode ConvertMode[%d], using bicubic.",
                     format->ConvertMode);
    }
    VideoProcessor* processor = new (std::nothrow) VideoProcessor(decoder, settings);
    // Registering comes last, on a complete object. When it fails, the delete runs the destructor,
    // so Unregister must accept an object that was not registered.
    if (processor == nullptr || !Register(processor)) {
        delete processor;
        LogTrace(u"VideoProcessor::Create out of memory.");
        return nullptr;
    }
    return processor;
}

// The copy lets GetVideoInfo answer before the first frame and after Close. Each requested side
// replaces the decoder's separately: 640x0 asked of a 1920x1080 source reads 640x1080 until
// GetFrame puts in the size of a processed frame.
VideoProcessor::VideoProcessor(VideoDecoder* decoder, const ProcessSettings& settings) noexcept
    : decoder_(decoder), settings_(settings)
{
    if (const VideoInfo* info = decoder->GetVideoInfo())
        info_ = *info;
    if (settings_.width > 0)
        info_.Width = settings_.width;
    if (settings_.height > 0)
        info_.Height = settings_.height;
}

VideoProcessor::~VideoProcessor()
{
    // Off the registry first, while the object is still whole, and only then are its parts
    // released.
    Unregister(this);
    Close();
}

void* VideoProcessor::Destroy(std::uint32_t flags) noexcept { return DestroyObject(this, flags); }

void VideoProcessor::Close() noexcept
{
    decoder_ = nullptr;
    // The frame belongs to the pipeline, so the pointer goes before the buffers do. With
    // processed_ set, GetFrame returns null at once; if a later setter clears it, the null
    // decoder_ gives the same answer.
    frame_ = nullptr;
    processed_ = true;
    pipeline_.Release();
    overlay_.Clear();
}

// An answer other than 1 from the wrapped decoder becomes 0. For kept frames, the range of b is
// tested before the conversion to size_t, where a negative count would turn into a huge one.
std::int32_t VideoProcessor::Control(std::int32_t a, std::int32_t b, std::int32_t c) noexcept
{
    if (decoder_ == nullptr)
        return 0;
    if (a == SD_CONTROL_ANY_THREAD)
        return decoder_->Control(a, b, c) == 1 ? 1 : 0;
    // Every frame delivered is the pipeline's own, so its buffers alone
    // decide.
    if (a == SD_CONTROL_KEEP_FRAMES)
        return b >= 1 && b <= SD_READ_AHEAD_MAX_FRAMES && pipeline_.Keep(static_cast<std::size_t>(b)) ? 1 : 0;
    return 0;
}

const VideoInfo* VideoProcessor::GetVideoInfo() noexcept { return &info_; }

// The cached frame is dropped whatever position the decoder reports, so even a seek that did not
// move costs a new pass through the pipeline.
double VideoProcessor::SeekTime(double seconds, std::int32_t flag) noexcept
{
    if (decoder_ == nullptr)
        return 0.0;
    const double reached = decoder_->SeekTime(seconds, flag);
    Invalidate();
    return reached;
}

std::int32_t VideoProcessor::SeekFrame(std::int32_t frame, std::int32_t flag) noexcept
{
    if (decoder_ == nullptr)
        return 0;
    const std::int32_t reached = decoder_->SeekFrame(frame, flag);
    Invalidate();
    return reached;
}

// Moves the decoder without processing anything, so frames stepped over without a GetFrame cost no
// pipeline work.
std::int32_t VideoProcessor::NextFrame() noexcept
{
    if (decoder_ == nullptr)
        return -1;
    const std::int32_t reached = decoder_->NextFrame();
    Invalidate();
    return reached;
}

std::int32_t VideoProcessor::GetFrameIndex() noexcept
{
    return decoder_ != nullptr ? decoder_->GetFrameIndex() : -1;
}

const SDBitmapInfoHeader* VideoProcessor::GetFrame() noexcept
{
    if (processed_)
        return frame_;
    // Set before the attempt, so that a failure is remembered too: further calls return null
    // without asking the decoder or the pipeline again until something invalidates.
    processed_ = true;
    frame_ = nullptr;
    const SDBitmapInfoHeader* input = decoder_ != nullptr ? decoder_->GetFrame() : nullptr;
    if (input == nullptr)
        return nullptr;
    const FramePipeline::Result result = pipeline_.Process(*input, settings_, overlay_);
    NoteProblems(result, *input);
    frame_ = result.frame;
    // The size actually produced replaces the expected one, also for callers that hold the pointer
    // from GetVideoInfo. A failed frame leaves the last size standing.
    if (frame_ != nullptr) {
        info_.Width = frame_->biWidth;
        info_.Height = frame_->biHeight;
    }
    return frame_;
}

// SetCrop and SetOverlay clear their flags when they take a new value, so a new rectangle or image
// can be reported again. The other two flags stay set for the object's life, and frameNoted_
// covers all failure kinds together: after a bad frame, a later lack of memory is not logged.
void VideoProcessor::NoteProblems(const FramePipeline::Result& result, const SDBitmapInfoHeader& input) noexcept
{
    if (result.cropOutside && !cropNoted_) {
        cropNoted_ = true;
        const SDRect& r = settings_.cropRect;
        LogTrace(u"VideoProcessor::GetFrame crop rectangle (%d, %d, %d, %d) lies outside the %dx%d frame, "
                 u"not cropped.",
                 r.left, r.top, r.right, r.bottom, input.biWidth, input.biHeight);
    }
    // The message needs the output size from the frame. Without a frame the flag stays clear, and
    // a later one can still report this.
    if (result.scalerSubstituted && result.frame != nullptr && !scalerNoted_) {
        scalerNoted_ = true;
        LogTrace(u"VideoProcessor::GetFrame scaling mode unavailable from %dx%d to %dx%d, using area averaging.",
                 input.biWidth, input.biHeight, result.frame->biWidth, result.frame->biHeight);
    }
    if (result.overlayFailed && !overlayNoted_) {
        overlayNoted_ = true;
        LogTrace(u"VideoProcessor::GetFrame cannot scale the overlay image, frames go without it.");
    }
    if (result.status == FramePipeline::Status::Done || frameNoted_)
        return;
    frameNoted_ = true;
    switch (result.status) {
    case FramePipeline::Status::BadFrame:
        LogTrace(u"VideoProcessor::GetFrame unsupported frame (compression[%d], %dx%d, %d bytes), no frame.",
                 static_cast<std::int32_t>(input.biCompression), input.biWidth, input.biHeight,
                 static_cast<std::int32_t>(input.biSizeImage));
        break;
    case FramePipeline::Status::NoMemory:
        LogTrace(u"VideoProcessor::GetFrame out of memory, no frame.");
        break;
    case FramePipeline::Status::ScaleFailed:
        LogTrace(u"VideoProcessor::GetFrame scaling failed, no frame.");
        break;
    case FramePipeline::Status::Done:
        break;
    }
}

bool VideoProcessor::SetCrop(const SDRect* rect) noexcept
{
    if (rect == nullptr) {
        LogTrace(u"VideoProcessor::SetCrop no rectangle, ignored.");
        return false;
    }
    const SDRect r = *rect;
    // Four zeros turn cropping off. This must come before the test for an empty rectangle, which
    // would refuse them.
    if (r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0) {
        settings_.crop = false;
        Invalidate();
        return true;
    }
    // For example, (10, 10, 10, 50) has no width and is refused. Whether the rectangle meets the
    // picture shows only in GetFrame, once a frame's size is known.
    if (r.right <= r.left || r.bottom <= r.top) {
        LogTrace(u"VideoProcessor::SetCrop empty rectangle (%d, %d, %d, %d), ignored.", r.left, r.top, r.right,
                 r.bottom);
        return false;
    }
    settings_.crop = true;
    settings_.cropRect = r;
    cropNoted_ = false;
    Invalidate();
    return true;
}

// Shared by the three colour setters, which pass the member to change. Values are clamped rather
// than refused: 150 is stored as 100 and -300 as -100.
bool VideoProcessor::SetColour(std::int32_t ColourSettings::*setting, std::int32_t value) noexcept
{
    settings_.colour.*setting = std::clamp(value, -100, 100);
    Invalidate();
    return true;
}

bool VideoProcessor::SetBrightness(std::int32_t value) noexcept { return SetColour(&ColourSettings::brightness, value); }
bool VideoProcessor::SetContrast(std::int32_t value) noexcept { return SetColour(&ColourSettings::contrast, value); }
bool VideoProcessor::SetSaturation(std::int32_t value) noexcept { return SetColour(&ColourSettings::saturation, value); }

bool VideoProcessor::SetExFilter(std::int32_t id) noexcept
{
    if (id < static_cast<std::int32_t>(Effect::None) || id > static_cast<std::int32_t>(Effect::Sharpen)) {
        LogTrace(u"VideoProcessor::SetExFilter unknown filter id[%d], ignored.", id);
        return false;
    }
    settings_.effect = static_cast<Effect>(id);
    Invalidate();
    return true;
}

// The flag replaces the previous one, so calls do not add up and SD_FLIP_NONE undoes a flip.
bool VideoProcessor::SetFlip(std::int32_t flag) noexcept
{
    if (flag < SD_FLIP_NONE || flag > SD_FLIP_BOTH) {
        LogTrace(u"VideoProcessor::SetFlip unknown flip flag[%d], ignored.", flag);
        return false;
    }
    settings_.flip = flag;
    Invalidate();
    return true;
}

// The new overlay is built apart, in next, and moved into overlay_ only when every step has
// succeeded, so a failure at any point leaves the previous image in use.
bool VideoProcessor::SetOverlay(std::int32_t mode, const void* data, const std::int32_t* rect,
                                std::int32_t param) noexcept
{
    if (mode == SD_OVERLAY_NONE) {
        overlay_.Clear();
        Invalidate();
        return true;
    }
    if (mode != SD_OVERLAY_IMAGE) {
        LogTrace(u"VideoProcessor::SetOverlay unknown overlay mode[%d], ignored.", mode);
        return false;
    }
    Rect placed{0, 0, 0, 0};
    if (rect != nullptr) {
        placed = Rect{rect[0], rect[1], rect[2], rect[3]};
        // Both sides are tested first, as two negative ones would give a positive product. The
        // product is taken in 64 bits because 65536x65536 is already 2^32. The position is not
        // restricted.
        if (placed.width <= 0 || placed.height <= 0 ||
            std::int64_t(placed.width) * placed.height > SD_PROCESS_MAX_OVERLAY_PIXELS) {
            LogTrace(u"VideoProcessor::SetOverlay bad rectangle (%d, %d, %d, %d), ignored.", placed.x, placed.y,
                     placed.width, placed.height);
            return false;
        }
    }
    // A copy, so that the path is aligned whatever the record's address.
    char16_t path[kOverlayPathUnits + 1] = {};
    if (data != nullptr)
        std::memcpy(path, data, kOverlayPathUnits * sizeof(char16_t));
    // The array's extra unit is always zero, so the search covers only the copied units; otherwise
    // a path that fills the field unterminated would pass. Null data leaves the path empty.
    const bool terminated = std::find(path, path + kOverlayPathUnits, u'\0') != path + kOverlayPathUnits;
    std::string utf8;
    if (!terminated || !qm::utf16::PathToUtf8(path, utf8)) {
        LogTrace(u"VideoProcessor::SetOverlay no image path (a null-terminated UTF-16 string), ignored.");
        return false;
    }
    FramePtr image;
    const ImageError error = LoadImageFile(utf8, image);
    if (error != ImageError::None) {
        LogImageError(error, path);
        return false;
    }
    Overlay next;
    next.Set(std::move(image), rect == nullptr, placed, param);
    // Scale the image now when its size is known already.
    const bool sizeKnown = rect != nullptr || (settings_.width > 0 && settings_.height > 0);
    // Without a rectangle the size depends on the output, which is known here only if both sides
    // were requested. Preparing now lets the caller learn of a failure; otherwise it shows only as
    // overlayFailed in GetFrame.
    if (sizeKnown && !next.Prepare(settings_.width, settings_.height)) {
        LogTrace(u"VideoProcessor::SetOverlay cannot scale image file[%s] to its rectangle, ignored.", path);
        return false;
    }
    overlay_ = std::move(next);
    overlayNoted_ = false;
    Invalidate();
    return true;
}

} // namespace qm::dp
