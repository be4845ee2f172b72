#include "FramePipeline.h"

#include "PlaneOps.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <new>

namespace qm::dp {
namespace {

// Pixels start on this boundary, which keeps the rows of common sizes aligned.
constexpr std::size_t kAlign = 64;

bool SameColour(const ColourSettings& a, const ColourSettings& b) noexcept
{
    return a.brightness == b.brightness && a.contrast == b.contrast && a.saturation == b.saturation;
}

// Blur and sharpen read each pixel's neighbours.
bool IsNeighbourhood(Effect effect) noexcept
{
    return effect == Effect::Blur || effect == Effect::Sharpen;
}

// Every row of every plane starts on a 16-byte boundary: libswscale's
// vector code writes such rows whole, and the work picture's rows are so.
bool IsVectorAligned(const Picture& p) noexcept
{
    for (const Plane* plane : {&p.y, &p.u, &p.v})
        if (reinterpret_cast<std::uintptr_t>(plane->data) % 16 != 0 || plane->stride % 16 != 0)
            return false;
    return true;
}

void FillBlack(const Picture& p) noexcept
{
    Fill(p.y, 16);
    Fill(p.u, 128);
    Fill(p.v, 128);
}

} // namespace

void FramePipeline::Release() noexcept
{
    scaler_.Reset();
    work_.Release();
    frames_.Release();
    std::vector<std::uint16_t>().swap(scratch_);
    header_ = nullptr;
}

// Each frame goes into the next buffer of frames_, so that the frames
// delivered before stay as Keep promised.
bool FramePipeline::NextOutput(std::int32_t width, std::int32_t height) noexcept
{
    std::uint8_t* buffer = frames_.Next(sizeof(SDBitmapInfoHeader) + Yv12Bytes(width, height),
                                        sizeof(SDBitmapInfoHeader), kAlign);
    header_ = reinterpret_cast<SDBitmapInfoHeader*>(buffer);
    if (header_ == nullptr)
        return false;
    *header_ = Yv12Header(width, height);
    return true;
}

bool FramePipeline::Keep(std::size_t frames) noexcept
{
    return frames_.Keep(frames);
}

bool FramePipeline::EnsureScratch(std::int32_t width, std::int32_t height) noexcept
{
    try {
        scratch_.resize(std::max(scratch_.size(), std::size_t(width) * std::size_t(height)));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

const ColourTables& FramePipeline::TablesFor(const ColourSettings& colour, Effect effect) noexcept
{
    if (!tablesBuilt_ || !SameColour(colour, tablesColour_) || effect != tablesEffect_) {
        tables_ = BuildColourTables(colour, effect);
        tablesColour_ = colour;
        tablesEffect_ = effect;
        tablesBuilt_ = true;
    }
    return tables_;
}

FramePipeline::Result FramePipeline::Process(const SDBitmapInfoHeader& input, const ProcessSettings& s,
                                             Overlay& overlay) noexcept
{
    Result result{Status::BadFrame, nullptr, false, false, false};
    if (!IsReadableYv12(input))
        return result;
    const Rect crop = Crop(input, s, result.cropOutside);
    const ColourTables& tables = TablesFor(s.colour, s.effect);
    const bool untouched = tables.identity && s.effect == Effect::None && s.flip == SD_FLIP_NONE;
    Rect placed{};
    bool direct = false;
    result.status = ScaleAndFit(input, crop, s, untouched, placed, direct, result.scalerSubstituted);
    if (result.status != Status::Done)
        return result;
    if (!direct) {
        result.status = ColourAndFilter(tables, s.effect);
        if (result.status != Status::Done)
            return result;
        Flip(s.flip);
        IntoFrame(placed, tables, s.effect);
    }
    result.overlayFailed = !DrawOverlay(overlay);
    result.frame = header_;
    return result;
}

Rect FramePipeline::Crop(const SDBitmapInfoHeader& input, const ProcessSettings& s, bool& outside) noexcept
{
    if (!s.crop)
        return Rect{0, 0, input.biWidth, input.biHeight};
    bool inside = true;
    const Rect crop = ClampCrop(s.cropRect, input.biWidth, input.biHeight, inside);
    outside = !inside;
    return crop;
}

FramePipeline::Status FramePipeline::ScaleAndFit(const SDBitmapInfoHeader& input, const Rect& crop,
                                                 const ProcessSettings& s, bool untouched, Rect& placed,
                                                 bool& direct, bool& scalerSubstituted) noexcept
{
    const std::int32_t width = s.width > 0 ? s.width : crop.width;
    const std::int32_t height = s.height > 0 ? s.height : crop.height;
    if (!NextOutput(width, height))
        return Status::NoMemory;
    const Placement place = PlacePicture(crop.width, crop.height, width, height, s.fit);
    const Rect& from = place.source;
    placed = place.target;
    const auto output = Yv12Planes<Picture>(reinterpret_cast<std::uint8_t*>(header_ + 1), width, height);
    // A picture that fills the frame and is not changed after scaling goes
    // straight into the frame, saving the copy, where the frame's rows are
    // as aligned as the work picture's so that libswscale takes the same
    // path and writes the same samples.
    direct = untouched && placed.width == width && placed.height == height && IsVectorAligned(output);
    if (!direct && !work_.Resize(placed.width, placed.height))
        return Status::NoMemory;
    const auto source = Yv12Planes<ConstPicture>(reinterpret_cast<const std::uint8_t*>(&input + 1),
                                                 input.biWidth, input.biHeight);
    if (!scaler_.Scale(SubPicture(source, crop.x + from.x, crop.y + from.y, from.width, from.height),
                       direct ? output : work_.picture(), s.scalerFlags, scalerSubstituted))
        return Status::ScaleFailed;
    return Status::Done;
}

// The colour tables commute with the flip, so unless a neighbourhood filter
// follows they are applied on the way into the frame (IntoFrame), saving a
// pass; before a neighbourhood filter they are applied here.
FramePipeline::Status FramePipeline::ColourAndFilter(const ColourTables& tables, Effect effect) noexcept
{
    if (!IsNeighbourhood(effect))
        return Status::Done;
    const Picture& picture = work_.picture();
    if (!tables.identity) {
        ApplyTable(picture.y, tables.y);
        ApplyTable(picture.u, tables.u);
        ApplyTable(picture.v, tables.v);
    }
    if (!EnsureScratch(picture.y.width, picture.y.height))
        return Status::NoMemory;
    if (effect == Effect::Blur) {
        Smooth(picture.y, scratch_.data());
        Smooth(picture.u, scratch_.data());
        Smooth(picture.v, scratch_.data());
    } else {
        Sharpen(picture.y, scratch_.data());
    }
    return Status::Done;
}

void FramePipeline::Flip(std::int32_t flip) noexcept
{
    const Picture& picture = work_.picture();
    for (const Plane* plane : {&picture.y, &picture.u, &picture.v}) {
        if (flip & SD_FLIP_HORIZONTAL)
            MirrorHorizontally(*plane);
        if (flip & SD_FLIP_VERTICAL)
            MirrorVertically(*plane);
    }
}

// Copies the picture into the frame at placed, between black bars when it
// does not fill it, with the colour tables ColourAndFilter left to do.
void FramePipeline::IntoFrame(const Rect& placed, const ColourTables& tables, Effect effect) noexcept
{
    const std::int32_t width = header_->biWidth;
    const std::int32_t height = header_->biHeight;
    const auto output = Yv12Planes<Picture>(reinterpret_cast<std::uint8_t*>(header_ + 1), width, height);
    if (placed.width != width || placed.height != height)
        FillBlack(output);
    const Picture& picture = work_.picture();
    const Picture into = SubPicture(output, placed.x, placed.y, placed.width, placed.height);
    const bool tablesOnCopy = !tables.identity && !IsNeighbourhood(effect);
    Copy(picture.y, into.y, tablesOnCopy ? &tables.y : nullptr);
    Copy(picture.u, into.u, tablesOnCopy ? &tables.u : nullptr);
    Copy(picture.v, into.v, tablesOnCopy ? &tables.v : nullptr);
}

bool FramePipeline::DrawOverlay(Overlay& overlay) noexcept
{
    if (!overlay.Active())
        return true;
    const std::int32_t width = header_->biWidth;
    const std::int32_t height = header_->biHeight;
    if (!overlay.Prepare(width, height))
        return false;
    overlay.Draw(Yv12Planes<Picture>(reinterpret_cast<std::uint8_t*>(header_ + 1), width, height));
    return true;
}

} // namespace qm::dp
