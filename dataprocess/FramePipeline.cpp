#include "FramePipeline.h"

#include "PlaneOps.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace qm::dp {
namespace {

// Pixels start on this boundary, which keeps the rows of common sizes aligned.
constexpr std::size_t kAlign = 64;

bool SameColour(const ColourSettings& a, const ColourSettings& b) noexcept
{
    return a.brightness == b.brightness && a.contrast == b.contrast && a.saturation == b.saturation;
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
    std::vector<std::uint8_t>().swap(storage_);
    std::vector<std::uint16_t>().swap(scratch_);
    header_ = nullptr;
}

bool FramePipeline::EnsureOutput(std::int32_t width, std::int32_t height) noexcept
{
    if (header_ != nullptr && header_->biWidth == width && header_->biHeight == height)
        return true;
    const std::size_t pixels = Yv12Bytes(width, height);
    try {
        storage_.resize(sizeof(SDBitmapInfoHeader) + pixels + kAlign);
    } catch (const std::bad_alloc&) {
        Release();
        return false;
    }
    const auto base = reinterpret_cast<std::uintptr_t>(storage_.data()) + sizeof(SDBitmapInfoHeader);
    const std::size_t offset = (kAlign - base % kAlign) % kAlign;
    header_ = reinterpret_cast<SDBitmapInfoHeader*>(storage_.data() + offset);
    *header_ = Yv12Header(width, height);
    return true;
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
    const auto source = Yv12Planes<ConstPicture>(reinterpret_cast<const std::uint8_t*>(&input + 1),
                                                 input.biWidth, input.biHeight);

    // Crop.
    Rect crop{0, 0, input.biWidth, input.biHeight};
    if (s.crop) {
        bool inside = true;
        crop = ClampCrop(s.cropRect, input.biWidth, input.biHeight, inside);
        result.cropOutside = !inside;
    }

    // Scale and fit.
    const std::int32_t width = s.width > 0 ? s.width : crop.width;
    const std::int32_t height = s.height > 0 ? s.height : crop.height;
    if (!EnsureOutput(width, height)) {
        result.status = Status::NoMemory;
        return result;
    }
    const auto output = Yv12Planes<Picture>(reinterpret_cast<std::uint8_t*>(header_ + 1), width, height);
    const Placement place = PlacePicture(crop.width, crop.height, width, height, s.fit);
    const Rect& from = place.source;
    const Rect& to = place.target;
    if (!work_.Resize(to.width, to.height)) {
        result.status = Status::NoMemory;
        return result;
    }
    const Picture& picture = work_.picture();
    if (!scaler_.Scale(SubPicture(source, crop.x + from.x, crop.y + from.y, from.width, from.height), picture,
                       s.scalerFlags, result.scalerSubstituted)) {
        result.status = Status::ScaleFailed;
        return result;
    }

    // Colour and the pixel-wise filters. The tables commute with the flip,
    // so unless a neighbourhood filter follows they are applied on the way
    // into the frame, saving a pass.
    const ColourTables& tables = TablesFor(s.colour, s.effect);
    const bool neighbourhood = s.effect == Effect::Blur || s.effect == Effect::Sharpen;
    if (!tables.identity && neighbourhood) {
        ApplyTable(picture.y, tables.y);
        ApplyTable(picture.u, tables.u);
        ApplyTable(picture.v, tables.v);
    }
    const bool tablesOnCopy = !tables.identity && !neighbourhood;

    // The neighbourhood filters.
    if (neighbourhood && !EnsureScratch(to.width, to.height)) {
        result.status = Status::NoMemory;
        return result;
    }
    if (s.effect == Effect::Blur) {
        Smooth(picture.y, scratch_.data());
        Smooth(picture.u, scratch_.data());
        Smooth(picture.v, scratch_.data());
    } else if (s.effect == Effect::Sharpen) {
        Sharpen(picture.y, scratch_.data());
    }

    // Flip.
    for (const Plane* plane : {&picture.y, &picture.u, &picture.v}) {
        if (s.flip & SD_FLIP_HORIZONTAL)
            MirrorHorizontally(*plane);
        if (s.flip & SD_FLIP_VERTICAL)
            MirrorVertically(*plane);
    }

    // Into the frame, between black bars when it does not fill it.
    if (to.width != width || to.height != height)
        FillBlack(output);
    const Picture placed = SubPicture(output, to.x, to.y, to.width, to.height);
    Copy(picture.y, placed.y, tablesOnCopy ? &tables.y : nullptr);
    Copy(picture.u, placed.u, tablesOnCopy ? &tables.u : nullptr);
    Copy(picture.v, placed.v, tablesOnCopy ? &tables.v : nullptr);

    // Overlay.
    if (overlay.Active()) {
        if (overlay.Prepare(width, height))
            overlay.Draw(output);
        else
            result.overlayFailed = true;
    }

    result.status = Status::Done;
    result.frame = header_;
    return result;
}

} // namespace qm::dp
