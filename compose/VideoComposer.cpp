#include "VideoComposer.h"

#include "Timing.h"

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
    if (!frame.empty())
        return;
    frame.resize(sizeof(SDBitmapInfoHeader) + pixelBytes);
    const SDBitmapInfoHeader header = SDYV12Header(planes.Width, planes.Height);
    std::memcpy(frame.data(), &header, sizeof header);
}

std::int32_t VideoComposer::Build(const std::vector<Track>& tracks) noexcept
{
    try {
        MakeFrame(black_, planes_, pixelBytes_);
    } catch (const std::bad_alloc&) {
        return CM_ERROR_NO_MEMORY;
    }
    std::uint8_t* pixels = black_.data() + sizeof(SDBitmapInfoHeader);
    std::memset(pixels, 16, planes_.LumaBytes());
    std::memset(pixels + planes_.LumaBytes(), 128, 2 * planes_.ChromaBytes());
    return BuildLanes(tracks, CM_TRACK_VIDEO, tracks_, [&] { return CreateVideoSlide(format_); });
}

bool VideoComposer::UsableFrame(const SDBitmapInfoHeader* frame) const noexcept
{
    return frame != nullptr && frame->biWidth == planes_.Width && frame->biHeight == planes_.Height &&
           frame->biCompression == SD_FOURCC_YV12 && frame->biSizeImage == pixelBytes_;
}

std::uint8_t* VideoComposer::OutputPixels() noexcept
{
    return picture_.data() + sizeof(SDBitmapInfoHeader);
}

const std::uint8_t* VideoComposer::ClipPixels(const Track& track, TrackLanes<VideoLane>& lanes, int clip,
                                              std::int32_t frame, std::vector<std::uint8_t>& scratch) noexcept
{
    const Clip& shown = track.Clips[static_cast<std::size_t>(clip)];
    const SDBitmapInfoHeader* source = lanes.Lanes[static_cast<std::size_t>(shown.Lane)].Frame(frame);
    if (!UsableFrame(source))
        return nullptr;
    const std::uint8_t* pixels = SDFramePixels(source);
    const FadeFactors fades = VideoFades(shown, frame);
    for (const std::int32_t factor : {fades.In, fades.Out}) {
        if (factor >= 65535)
            continue;
        std::uint8_t* faded = scratch.data() + sizeof(SDBitmapInfoHeader);
        FadePicture(planes_, faded, pixels, factor);
        pixels = faded;
    }
    return pixels;
}

std::int32_t VideoComposer::Render(const std::vector<Track>& tracks, std::int32_t frame,
                                   const SDBitmapInfoHeader** picture) noexcept
{
    try {
        MakeFrame(picture_, planes_, pixelBytes_);
        MakeFrame(from_, planes_, pixelBytes_);
        MakeFrame(to_, planes_, pixelBytes_);
    } catch (const std::bad_alloc&) {
        return CM_ERROR_NO_MEMORY;
    }
    // Clips are opaque: the highest track that shows something is the
    // picture, and the tracks under it are not read at all.
    for (auto lanes = tracks_.rbegin(); lanes != tracks_.rend(); ++lanes) {
        const Track& track = tracks[lanes->Track];
        const Shown shown = WhatTrackShows(track, frame);
        if (shown.Clip < 0)
            continue;
        if (shown.Through == nullptr) {
            const Clip& clip = track.Clips[static_cast<std::size_t>(shown.Clip)];
            const FadeFactors fades = VideoFades(clip, frame);
            if (fades.In >= 65535 && fades.Out >= 65535) {
                // The lane's own frame, handed on without a copy.
                const SDBitmapInfoHeader* source =
                    lanes->Lanes[static_cast<std::size_t>(clip.Lane)].Frame(frame);
                if (!UsableFrame(source))
                    return CM_ERROR_READ;
                *picture = source;
                return CM_OK;
            }
            const std::uint8_t* pixels = ClipPixels(track, *lanes, shown.Clip, frame, picture_);
            if (pixels == nullptr)
                return CM_ERROR_READ;
            *picture = reinterpret_cast<const SDBitmapInfoHeader*>(picture_.data());
            return CM_OK;
        }
        const std::uint8_t* a = ClipPixels(track, *lanes, shown.From, frame, from_);
        const std::uint8_t* b = ClipPixels(track, *lanes, shown.Clip, frame, to_);
        if (a == nullptr || b == nullptr)
            return CM_ERROR_READ;
        const float weight = OutgoingWeight(*shown.Through, shown.Step);
        std::uint8_t* out = OutputPixels();
        switch (shown.Through->Kind) {
        case CM_TRANSITION_DIP:
            DipPicture(planes_, out, a, b, weight, shown.Through->Colour);
            break;
        case CM_TRANSITION_DISSOLVE:
            DissolvePicture(planes_, out, a, b, weight);
            break;
        default:
            WipePicture(planes_, out, a, b, weight, shown.Through->Kind);
            break;
        }
        *picture = reinterpret_cast<const SDBitmapInfoHeader*>(picture_.data());
        return CM_OK;
    }
    *picture = reinterpret_cast<const SDBitmapInfoHeader*>(black_.data());
    return CM_OK;
}

} // namespace qm::compose
