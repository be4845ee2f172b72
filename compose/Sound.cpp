/*
 * Builds an audio track from the clips of a video track in two passes. The first copies each clip
 * that has sound and notes its new index; the second uses those indices to turn video transitions
 * into crossfades. The clips' sound spans must be measured beforehand, as they are taken as they
 * stand.
 */
#include "Sound.h"

#include <common/Numeric.h>

#include <algorithm>

namespace qm::compose {

bool HasSound(const Track& video) noexcept
{
    return std::any_of(video.Clips.begin(), video.Clips.end(), [](const Clip& clip) { return clip.WithSound; });
}

Track SoundTrack(const Track& video, double sampleRate)
{
    Track sound;
    sound.Kind = CM_TRACK_AUDIO;
    sound.Sound = true;
    // Maps video clip index to sound index, -1 for none: with the middle of three clips silent it
    // becomes 0, -1, 1.
    std::vector<int> soundOf(video.Clips.size(), -1);
    for (std::size_t i = 0; i < video.Clips.size(); ++i) {
        const Clip& picture = video.Clips[i];
        if (!picture.WithSound)
            continue;
        Clip clip;
        clip.Path = picture.Path;
        clip.Params = picture.Params;
        clip.Params.Flags = 0;
        clip.MonoAtMinus3 = picture.MonoAtMinus3;
        clip.First = picture.SoundFirst;
        clip.Length = picture.SoundLength;
        clip.FadeIn = std::min(RoundHalfUp64(picture.Params.dFadeIn * sampleRate), clip.Length);
        // The fade in is served first: 36000 frames each way in a clip of 48000 leave 12000 for
        // the fade out.
        clip.FadeOut = std::min(RoundHalfUp64(picture.Params.dFadeOut * sampleRate), clip.Length - clip.FadeIn);
        soundOf[i] = static_cast<int>(sound.Clips.size());
        sound.Clips.push_back(std::move(clip));
    }
    for (const Transition& through : video.Transitions) {
        const int from = soundOf[static_cast<std::size_t>(through.From)];
        const int to = soundOf[static_cast<std::size_t>(through.To)];
        if (from < 0 || to < 0)
            continue;
        Clip& outgoing = sound.Clips[static_cast<std::size_t>(from)];
        Clip& incoming = sound.Clips[static_cast<std::size_t>(to)];
        Transition crossfade;
        crossfade.Kind = CM_CROSSFADE_EQUAL_POWER;
        crossfade.From = from;
        crossfade.To = to;
        crossfade.Seconds = through.Seconds;
        // With 48000 frames asked for, an outgoing end of 96000 and an incoming start of 48100,
        // the overlap cuts it to 47900.
        crossfade.Length = std::min({RoundHalfUp64(through.Seconds * sampleRate), outgoing.End() - incoming.First,
                                     incoming.Length});
        if (crossfade.Length < 1 || incoming.First <= outgoing.First)
            continue;
        sound.Transitions.push_back(crossfade);
        outgoing.Out = incoming.In = static_cast<int>(sound.Transitions.size() - 1);
    }
    return sound;
}

} // namespace qm::compose
