/*
 * Puts together the picture of each output frame from a composition's video and title tracks.
 * Build has to succeed before Render: it prepares the mattes, a black frame, the lanes and titles,
 * and a list of both kinds in track order that points into them. Render walks that list from the
 * top down to find the layers that show, then paints them from the bottom up, getting a video
 * layer from TrackPicture, which takes its clips from ClipPixels. Pixels pass by pointer where
 * nothing has to change; crops, fades, transitions and layering go through buffers kept between
 * frames.
 */
#include "VideoComposer.h"

#include "Timing.h"

#include <cmath>
#include <cstring>
#include <new>

namespace qm::compose {

VideoComposer::VideoComposer(const CMOutputFormat& format) noexcept
    : planes_{format.Width, format.Height},
      pixelBytes_(static_cast<std::size_t>(SDYV12ImageBytes(format.Width, format.Height))),
      format_(format)
{
}

// A frame buffer of the output size: the header, then the pixels.
static void MakeFrame(std::vector<std::uint8_t>& frame, const Planes& planes, std::size_t pixelBytes)
{
    // A buffer already made is left as it is, old pixels included, so calling this for every frame
    // allocates just once. If the resize throws, the vector stays empty and the next call tries
    // again.
    if (!frame.empty())
        return;
    frame.resize(sizeof(SDBitmapInfoHeader) + pixelBytes);
    const SDBitmapInfoHeader header = SDYV12Header(planes.Width, planes.Height);
    std::memcpy(frame.data(), &header, sizeof header);
}

std::int32_t VideoComposer::BuildMattes(const std::vector<MatteSource>& mattes) noexcept
{
    try {
        std::vector<std::uint8_t> picture;
        for (const MatteSource& source : mattes) {
            if (source.Path.empty()) {
                // Either branch adds one matte per source, so a matte's index here equals its
                // index in the source list, which TrackPicture relies on.
                mattes_.push_back(BuiltInMatte(source.Kind, source.Invert, planes_));
                continue;
            }
            if (!ReadFirstPicture(format_, source.Path.c_str(), picture))
                return CM_ERROR_SOURCE;
            mattes_.push_back(MatteFromPicture(picture.data(), source.Invert, planes_));
        }
    } catch (const std::bad_alloc&) {
        return CM_ERROR_NO_MEMORY;
    }
    return CM_OK;
}

std::int32_t VideoComposer::Build(const std::vector<Track>& tracks, const std::vector<MatteSource>& mattes) noexcept
{
    // Mattes, titles and the drawing list are appended to without being cleared, so Build is meant
    // to run once per object.
    if (const std::int32_t made = BuildMattes(mattes); made != CM_OK)
        return made;
    try {
        MakeFrame(black_, planes_, pixelBytes_);
    } catch (const std::bad_alloc&) {
        return CM_ERROR_NO_MEMORY;
    }
    std::uint8_t* pixels = black_.data() + sizeof(SDBitmapInfoHeader);
    // Black in video range: luma 16 and neutral chroma 128. The second fill covers both chroma
    // planes, which lie one after the other behind the luma.
    std::memset(pixels, 16, planes_.LumaBytes());
    std::memset(pixels + planes_.LumaBytes(), 128, 2 * planes_.ChromaBytes());
    const std::int32_t built = BuildLanes(tracks, CM_TRACK_VIDEO, tracks_, [&] { return CreateVideoSlide(format_); });
    if (built != CM_OK)
        return built;
    try {
        for (std::size_t t = 0; t < tracks.size(); ++t)
            if (tracks[t].Kind == CM_TRACK_TITLE)
                titles_.emplace_back(t);
        // Both kinds merged in track order; the two vectors no longer grow.
        auto lanes = tracks_.begin();
        auto titles = titles_.begin();
        while (lanes != tracks_.end() || titles != titles_.end()) {
            // A title goes next when the video lanes have run out or its track number is lower.
            // With video on tracks 0 and 2 and a title on track 1, the list becomes 0, 1, 2.
            const bool title = lanes == tracks_.end() || (titles != titles_.end() && titles->Track() < lanes->Track);
            if (title)
                drawn_.push_back(Drawn{nullptr, &*titles, (titles++)->Track()});
            else
                drawn_.push_back(Drawn{&*lanes, nullptr, (lanes++)->Track});
        }
        // Render is noexcept and adds layers outside its try block, so the room has to be reserved
        // here; each drawn track adds at most one layer.
        layers_.reserve(drawn_.size());
    } catch (const std::bad_alloc&) {
        return CM_ERROR_NO_MEMORY;
    }
    return CM_OK;
}

bool VideoComposer::UsableFrame(const SDBitmapInfoHeader* frame) const noexcept
{
    // The size must match exactly, because the pixel routines are given planes_ and not the
    // frame's own header.
    return frame != nullptr && frame->biWidth == planes_.Width && frame->biHeight == planes_.Height &&
           frame->biCompression == SD_FOURCC_YV12 && frame->biSizeImage == pixelBytes_;
}

std::uint8_t* VideoComposer::OutputPixels() noexcept
{
    return picture_.data() + sizeof(SDBitmapInfoHeader);
}

Rect VideoComposer::WholeFrame() const noexcept
{
    return Rect{0.0, 0.0, static_cast<double>(planes_.Width), static_cast<double>(planes_.Height)};
}

static Value4 AsValue(const Rect& rect) noexcept
{
    return Value4{rect.X, rect.Y, rect.Width, rect.Height};
}

static Rect AsRect(const Value4& value) noexcept
{
    return Rect{value[0], value[1], value[2], value[3]};
}

const std::uint8_t* VideoComposer::ClipPixels(const Track& track, TrackLanes<VideoLane>& lanes, int clip,
                                              std::int32_t frame, std::vector<std::uint8_t>& scratch) noexcept
{
    const Clip& shown = track.Clips[static_cast<std::size_t>(clip)];
    const SDBitmapInfoHeader* source = lanes.Lanes[static_cast<std::size_t>(shown.Lane)].Frame(frame);
    if (!UsableFrame(source))
        return nullptr;
    const std::uint8_t* pixels = SDFramePixels(source);
    std::uint8_t* made = scratch.data() + sizeof(SDBitmapInfoHeader);
    const Value4 whole = AsValue(WholeFrame());
    // The crop is timed from the clip's start: for a clip whose First is 100, frame 130 looks up
    // position 30. A crop equal to the whole frame skips the scaling.
    const Value4 crop = shown.Crop.At(frame - shown.First, whole);
    if (crop != whole) {
        PlacePicture(planes_, made, pixels, AsRect(crop), WholeFrame(), 256);
        pixels = made;
    }
    const FadeFactors fades = VideoFades(shown, frame);
    // A factor of 65535 or more means no fade and leaves the pointer alone. After a crop or a
    // first fade, source and destination are the same buffer, so the fade runs in place.
    for (const std::int32_t factor : {fades.In, fades.Out}) {
        if (factor >= 65535)
            continue;
        FadePicture(planes_, made, pixels, factor);
        pixels = made;
    }
    return pixels;
}

std::int32_t VideoComposer::TrackPicture(const Track& track, TrackLanes<VideoLane>& lanes, const Shown& shown,
                                         std::int32_t frame, const SDBitmapInfoHeader** picture) noexcept
{
    const auto* made = reinterpret_cast<const SDBitmapInfoHeader*>(layer_.data());
    if (shown.Through == nullptr) {
        const Clip& clip = track.Clips[static_cast<std::size_t>(shown.Clip)];
        // With layer_ as scratch, comparing the returned pointer with layer_'s pixels tells
        // whether the clip was altered or is still the lane's frame.
        const std::uint8_t* pixels = ClipPixels(track, lanes, shown.Clip, frame, layer_);
        if (pixels == nullptr)
            return CM_ERROR_READ;
        // The lane's own frame, handed on without a copy.
        *picture = pixels == SDFramePixels(made) ? made : lanes.Lanes[static_cast<std::size_t>(clip.Lane)].Frame(frame);
        return CM_OK;
    }
    // Both clips are needed at once, so each has its own scratch buffer and the mix goes to
    // layer_. The first is the outgoing clip, and weight is its share.
    const std::uint8_t* a = ClipPixels(track, lanes, shown.From, frame, from_);
    const std::uint8_t* b = ClipPixels(track, lanes, shown.Clip, frame, to_);
    if (a == nullptr || b == nullptr)
        return CM_ERROR_READ;
    const float weight = OutgoingWeight(*shown.Through, shown.Step);
    std::uint8_t* out = layer_.data() + sizeof(SDBitmapInfoHeader);
    switch (shown.Through->Kind) {
    case CM_TRANSITION_DIP:
        DipPicture(planes_, out, a, b, weight, shown.Through->Colour);
        break;
    case CM_TRANSITION_DISSOLVE:
        DissolvePicture(planes_, out, a, b, weight);
        break;
    case CM_TRANSITION_LUMA:
        LumaWipePicture(planes_, out, a, b, mattes_[static_cast<std::size_t>(shown.Through->Matte)],
                        LumaEdgeAt(IncomingProgress(*shown.Through, shown.Step), shown.Through->Softness));
        break;
    default:
        WipePicture(planes_, out, a, b, weight, shown.Through->Kind);
        break;
    }
    *picture = made;
    return CM_OK;
}

// The picture handed out belongs to a lane or to this object, and a later Render may overwrite it.
// On failure the caller's pointer is not set.
std::int32_t VideoComposer::Render(const std::vector<Track>& tracks, std::int32_t frame,
                                   const SDBitmapInfoHeader** picture) noexcept
{
    try {
        MakeFrame(picture_, planes_, pixelBytes_);
        MakeFrame(layer_, planes_, pixelBytes_);
        MakeFrame(from_, planes_, pixelBytes_);
        MakeFrame(to_, planes_, pixelBytes_);
    } catch (const std::bad_alloc&) {
        return CM_ERROR_NO_MEMORY;
    }
    const Value4 whole = AsValue(WholeFrame());
    // From the highest track down; layers_ holds a place for every track.
    layers_.clear();
    for (auto drawn = drawn_.rbegin(); drawn != drawn_.rend(); ++drawn) {
        const Track& track = tracks[drawn->Track];
        // A title track keeps a default Shown, which is not used for it; for a video track a
        // negative Clip means nothing shows at this frame.
        const Shown shown = drawn->Lanes != nullptr ? WhatTrackShows(track, frame) : Shown{};
        if (drawn->Lanes != nullptr ? shown.Clip < 0 : !TitleShows(track, frame))
            continue;
        const Value4 place = track.Placement.At(frame, whole);
        const double opacity = track.Opacity.At(frame, Value4{1.0, 0.0, 0.0, 0.0})[0];
        // Opacity becomes 256ths: 0.5 gives 128, and 0.001 rounds to 0, which drops the track.
        // Anything from 511/512 up rounds to 256 and counts as opaque.
        const auto alpha = static_cast<std::int32_t>(std::lround(opacity * 256.0));
        if (alpha == 0 || place[2] <= 0.0 || place[3] <= 0.0)
            continue;
        layers_.push_back(Layer{&track, drawn->Lanes, drawn->Titles, shown, AsRect(place), alpha});
        // Clips are opaque: a video track over the whole frame at full
        // opacity hides every track under it, which is then not read at
        // all. Titles let what is under them show.
        if (drawn->Lanes != nullptr && alpha == 256 && place == whole)
            break;
    }
    if (layers_.empty()) {
        *picture = reinterpret_cast<const SDBitmapInfoHeader*>(black_.data());
        return CM_OK;
    }
    const std::size_t count = layers_.size();
    // Layers were gathered from the top down, so the last one is the lowest.
    const std::size_t base = count - 1; // the lowest track drawn
    const Layer& bottom = layers_[base];
    // The same test that ends the search above; when it holds, the bottom layer's picture takes
    // the place of the black background.
    const bool hidesAll = bottom.Lanes != nullptr && bottom.Alpha == 256 && AsValue(bottom.Place) == whole;
    const SDBitmapInfoHeader* shown = nullptr;
    if (hidesAll) {
        const std::int32_t result = TrackPicture(*bottom.Of, *bottom.Lanes, bottom.What, frame, &shown);
        if (result != CM_OK)
            return result;
        if (count == 1) {
            *picture = shown;
            return CM_OK;
        }
    }
    std::uint8_t* out = OutputPixels();
    // This copy must come before the loop: shown may point to layer_, which the next TrackPicture
    // call can overwrite.
    std::memcpy(out, SDFramePixels(hidesAll ? shown : reinterpret_cast<const SDBitmapInfoHeader*>(black_.data())),
                pixelBytes_);
    // Paints from the lowest layer up. With three layers, i runs 2, 1, 0 over black, or 1, 0 when
    // the bottom one has already been copied as the background.
    for (std::size_t i = hidesAll ? base : count; i-- > 0;) {
        const Layer& layer = layers_[i];
        if (layer.Titles != nullptr) {
            const std::int32_t drawn = layer.Titles->Draw(*layer.Of, frame, planes_, out, layer.Place, layer.Alpha);
            if (drawn != CM_OK)
                return drawn;
            continue;
        }
        const std::int32_t result = TrackPicture(*layer.Of, *layer.Lanes, layer.What, frame, &shown);
        if (result != CM_OK)
            return result;
        // Placed at once, since the next video layer may reuse layer_.
        PlacePicture(planes_, out, SDFramePixels(shown), WholeFrame(), layer.Place, layer.Alpha);
    }
    *picture = reinterpret_cast<const SDBitmapInfoHeader*>(picture_.data());
    return CM_OK;
}

} // namespace qm::compose
