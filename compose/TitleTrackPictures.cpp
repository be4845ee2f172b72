/*
 * Keeps the rendered pictures of the title clips that cover the current frame and blends them over
 * a YV12 picture. Draw drops the pictures whose clip has ended, then takes each covering clip's
 * picture from PictureOf, which renders it on first use. Place fits that picture to the track's
 * rectangle when this is not the whole frame, and LayTitle blends the result. A held picture is
 * found by its clip index alone, so the clips, their order and the frame size must stay the same
 * while it is held.
 */
#include "TitleTrackPictures.h"

#include "ScaleKernel.h"
#include "TitleKernel.h"
#include "Timing.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace qm::compose {

static bool Covers(const TitleClip& title, std::int64_t frame) noexcept
{
    // Half-open: with First 10 and End() 15 the title shows at frames 10 to 14, so one starting at
    // 15 follows without overlap.
    return title.First <= frame && frame < title.End();
}

bool TitleShows(const Track& track, std::int64_t frame) noexcept
{
    return std::any_of(track.Titles.begin(), track.Titles.end(),
                       [&](const TitleClip& title) { return Covers(title, frame); });
}

// One plane of a title's box over the same part of a frame's plane.
static void LayPlane(std::uint8_t* plane, std::int32_t planeWidth, std::int32_t left, std::int32_t top,
                     const std::uint8_t* samples, const std::uint8_t* alpha, std::int32_t width, std::int32_t height,
                     std::int32_t opacity) noexcept
{
    for (std::int32_t y = 0; y < height; ++y) {
        const std::size_t row = static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        // The plane's rows are planeWidth apart, the title's rows width apart. Nothing is clipped
        // here, so the box must already lie inside the plane.
        BlendOver(plane + static_cast<std::size_t>(top + y) * static_cast<std::size_t>(planeWidth) + left,
                  samples + row, alpha + row, static_cast<std::size_t>(width), opacity);
    }
}

void LayTitle(const Planes& planes, std::uint8_t* out, const TitlePicture& title, std::int32_t opacity) noexcept
{
    if (title.Empty() || opacity <= 0)
        return;
    LayPlane(out, planes.Width, title.X, title.Y, title.Luma.data(), title.Alpha.data(), title.Width, title.Height,
             opacity);
    // The chroma planes follow the luma with V before U. X and Y of the title are even, so halving
    // them loses nothing.
    std::uint8_t* v = out + planes.LumaBytes();
    std::uint8_t* u = v + planes.ChromaBytes();
    for (const auto& [plane, samples] : {std::pair{v, title.V.data()}, std::pair{u, title.U.data()}})
        LayPlane(plane, planes.ChromaWidth(), title.X / 2, title.Y / 2, samples, title.ChromaAlpha.data(),
                 title.ChromaWidth(), title.ChromaHeight(), opacity);
}

// The pointer goes into shown_, and a later call may move its elements, so use it before asking
// for another clip.
const TitlePicture* TitleTrackPictures::PictureOf(const qm::compose::Track& track, std::size_t clip,
                                                  const Planes& planes) noexcept
{
    for (const Shown& held : shown_)
        if (held.Clip == clip)
            return &held.Picture;
    try {
        // The entry is added first so that the title is rendered straight into its place.
        shown_.push_back(Shown{clip, TitlePicture{}});
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    const TitleClip& title = track.Titles[clip];
    if (RenderTitle(*title.Font, title.Text, title.Params, planes.Width, planes.Height, shown_.back().Picture) !=
        CM_OK) {
        // Without this the failed entry would be found as a finished picture next time; removed,
        // it is rendered again.
        shown_.pop_back();
        return nullptr;
    }
    return &shown_.back().Picture;
}

// One plane of `from` scaled by (scaleX, scaleY) and moved by (shiftX,
// shiftY) into a plane of `into`'s box, whose origin is at (left, top).
static void ScaleInto(std::vector<std::uint8_t>& into, std::int32_t width, std::int32_t height,
                      const std::vector<std::uint8_t>& from, std::int32_t fromWidth, std::int32_t fromHeight,
                      const Rect& to)
{
    // Starts at 0, which is transparent in the alpha planes, so samples the scaling leaves
    // unwritten show nothing.
    into.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    ScalePlane(Plane{into.data(), width, height}, to, ConstPlane{from.data(), fromWidth, fromHeight},
               Rect{0.0, 0.0, static_cast<double>(fromWidth), static_cast<double>(fromHeight)}, 256);
}

// The title as it shows in `place`: its box scaled as the frame is into the
// rectangle, every plane (alpha too) bilinear, into `placed`.
static void Place(const TitlePicture& title, const Planes& planes, const Rect& place, TitlePicture& placed)
{
    // The target is reused from clip to clip; emptied first, it draws nothing if the early return
    // below is taken.
    placed = TitlePicture{};
    const double scaleX = place.Width / planes.Width;
    const double scaleY = place.Height / planes.Height;
    const Rect to{place.X + title.X * scaleX, place.Y + title.Y * scaleY, title.Width * scaleX,
                  title.Height * scaleY};
    // Clamped before the cast, so a rectangle far outside the frame still fits the integer. Left
    // and top are rounded down to even for the chroma, right and bottom outwards: a box from 1011
    // to 1161.5 becomes 1010 to 1162.
    const auto left = static_cast<std::int32_t>(std::clamp(std::floor(to.X), 0.0, double(planes.Width))) & ~1;
    const auto top = static_cast<std::int32_t>(std::clamp(std::floor(to.Y), 0.0, double(planes.Height))) & ~1;
    const auto right = static_cast<std::int32_t>(std::clamp(std::ceil(to.X + to.Width), 0.0, double(planes.Width)));
    const auto bottom =
        static_cast<std::int32_t>(std::clamp(std::ceil(to.Y + to.Height), 0.0, double(planes.Height)));
    if (right <= left || bottom <= top)
        return;
    placed.X = left;
    placed.Y = top;
    placed.Width = right - left;
    placed.Height = bottom - top;
    // Keeps the offset lost to rounding (1 in that example, 0.5 in chroma); it is negative where
    // the box starts outside the frame.
    const Rect inBox{to.X - left, to.Y - top, to.Width, to.Height};
    const Rect inChroma{inBox.X / 2.0, inBox.Y / 2.0, inBox.Width / 2.0, inBox.Height / 2.0};
    ScaleInto(placed.Luma, placed.Width, placed.Height, title.Luma, title.Width, title.Height, inBox);
    ScaleInto(placed.Alpha, placed.Width, placed.Height, title.Alpha, title.Width, title.Height, inBox);
    for (auto [into, from] : {std::pair{&placed.U, &title.U}, std::pair{&placed.V, &title.V},
                              std::pair{&placed.ChromaAlpha, &title.ChromaAlpha}})
        ScaleInto(*into, placed.ChromaWidth(), placed.ChromaHeight(), *from, title.ChromaWidth(),
                  title.ChromaHeight(), inChroma);
}

std::int32_t TitleTrackPictures::Draw(const qm::compose::Track& track, std::int64_t frame, const Planes& planes,
                                      std::uint8_t* out, const Rect& place, std::int32_t opacity) noexcept
{
    // Each held clip index must still be valid in track.Titles here.
    shown_.erase(std::remove_if(shown_.begin(), shown_.end(),
                                [&](const Shown& held) { return !Covers(track.Titles[held.Clip], frame); }),
                 shown_.end());
    const bool whole = place.X == 0.0 && place.Y == 0.0 && place.Width == planes.Width &&
                       place.Height == planes.Height;
    for (std::size_t clip = 0; clip < track.Titles.size(); ++clip) {
        const TitleClip& title = track.Titles[clip];
        if (!Covers(title, frame))
            continue;
        const TitlePicture* picture = PictureOf(track, clip, planes);
        if (picture == nullptr)
            return CM_ERROR_NO_MEMORY;
        const FadeFactors fades = TitleFades(title, frame);
        // Opacity 256 with In at 32768 and Out at 65535 gives 128.
        const auto alpha = static_cast<std::int32_t>(
            std::lround(opacity * (fades.In / 65535.0) * (fades.Out / 65535.0)));
        if (!whole) {
            try {
                Place(*picture, planes, place, placed_);
            } catch (const std::bad_alloc&) {
                return CM_ERROR_NO_MEMORY;
            }
            picture = &placed_;
        }
        // Blended before the next clip, which may overwrite placed_ or move the held pictures.
        LayTitle(planes, out, *picture, alpha);
    }
    return CM_OK;
}

} // namespace qm::compose
