/*
 * Spreads a track's overlapping clips over lanes and reads each lane's slide by position.
 * AssignLanes must run before the slides are built, since Clip::Lane picks the slide a clip is
 * added to. Both lane types remember where their slide stands, so reads in sequence run on without
 * a seek.
 */
#include "Lanes.h"

#include <algorithm>
#include <new>
#include <numeric>

namespace qm::compose {

std::vector<int> ClipsInStartOrder(const Track& track)
{
    std::vector<int> order(track.Clips.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return track.Clips[a].First < track.Clips[b].First; });
    return order;
}

void AssignLanes(Track& track)
{
    std::vector<std::int64_t> laneEnds;
    for (const int index : ClipsInStartOrder(track)) {
        Clip& clip = track.Clips[index];
        std::size_t lane = 0;
        // Only an end past the clip's start blocks a lane, so touching clips share one. Clips
        // 0-100, 90-200 and 200-300 get lanes 0, 1 and 0.
        while (lane < laneEnds.size() && laneEnds[lane] > clip.First)
            ++lane;
        if (lane == laneEnds.size())
            laneEnds.push_back(0);
        laneEnds[lane] = clip.End();
        clip.Lane = static_cast<int>(lane);
    }
    track.Lanes = static_cast<int>(laneEnds.size());
}

bool VideoLane::Add(const Clip& clip) noexcept
{
    const VideoSourceParams source = VideoSource(clip.Params);
    return SDAddVideoSource(slide_.get(), clip.Path.c_str(), &source) == SD_SOURCE_ADDED;
}

const SDBitmapInfoHeader* VideoLane::Frame(std::int32_t frame) noexcept
{
    SDVideoDecoder* slide = slide_.get();
    if (frame != position_) {
        // The first read always seeks, as position_ starts at -1. position_ takes the frame the
        // slide reports, so a move that lands elsewhere yields null below.
        if (position_ >= 0 && frame == position_ + 1)
            position_ = slide->lpVtbl->NextFrame(slide);
        else
            position_ = slide->lpVtbl->SeekFrame(slide, frame, 1);
    }
    return position_ == frame ? slide->lpVtbl->GetFrame(slide) : nullptr;
}

bool AudioLane::Add(const Clip& clip) noexcept
{
    const AudioSourceParams source = AudioSource(clip.Params);
    return SDAddAudioSource(slide_.get(), clip.Path.c_str(), &source) == SD_SOURCE_ADDED;
}

const std::int16_t* AudioLane::Read(std::int64_t position, std::int32_t frames) noexcept
{
    // Counts samples over all channels: 1024 stereo frames make 2048.
    const std::size_t count = static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels_);
    if (block_.size() < count) {
        try {
            block_.resize(count);
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }
    if (position != position_)
        SDSeek(slide_.get(), static_cast<double>(position) / rate_);
    std::size_t done = 0;
    // One call may give fewer samples than asked for, so reading goes on until the block is full
    // or nothing more comes.
    while (done < count) {
        const std::int32_t got = SDGetNextSamples(slide_.get(), block_.data() + done,
                                                  static_cast<std::int32_t>(count - done));
        if (got <= 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    // The block never shrinks, so without this fill a short read would leave samples of an earlier
    // one.
    std::fill(block_.begin() + static_cast<std::ptrdiff_t>(done),
              block_.begin() + static_cast<std::ptrdiff_t>(count), std::int16_t{0});
    position_ = position + frames;
    return block_.data();
}

} // namespace qm::compose
