/*
 * Holds a composition's tracks and what lies on them, then serves its pictures and sound. The Add
 * and Set methods check their input, turn seconds into whole frames or sample frames and store the
 * result, until Fix closes the composition for good. Fix gives the clips their lanes and builds
 * the video and audio sides; the read methods call it themselves. Pictures are asked for by
 * number, while sound is read on from audioPosition_, which SeekAudio moves. Tracks, clips and
 * transitions refer to one another by index, so entries are appended and never moved.
 */
#include "Composition.h"

#include "Lanes.h"
#include "LoudnessMeter.h"
#include "Slides.h"
#include "Sound.h"

#include <common/Numeric.h>

#include <algorithm>
#include <cmath>
#include <new>

namespace qm::compose {

std::int32_t Composition::AddTrack(std::int32_t kind)
{
    if (kind != CM_TRACK_VIDEO && kind != CM_TRACK_AUDIO && kind != CM_TRACK_TITLE)
        return CM_ERROR_ARGUMENT;
    if (fixed_)
        return CM_ERROR_FIXED;
    Track track;
    track.Kind = kind;
    tracks_.push_back(std::move(track));
    // The index is the caller's handle for the track in every later call.
    return static_cast<std::int32_t>(tracks_.size() - 1);
}

// The methods below call this before they index tracks_ with the caller's number. A fixed
// composition answers CM_ERROR_FIXED even when the track number is wrong too.
std::int32_t Composition::Editable(std::int32_t track) const noexcept
{
    if (fixed_)
        return CM_ERROR_FIXED;
    if (track < 0 || static_cast<std::size_t>(track) >= tracks_.size())
        return CM_ERROR_TRACK;
    return CM_OK;
}

static bool IsDuration(double seconds) noexcept
{
    // The upper limit keeps a time multiplied by a frame or sample rate well within 64 bits: 1e9 s
    // at 48000 Hz is 4.8e13.
    return std::isfinite(seconds) && seconds >= 0.0 && seconds < 1e9;
}

// The clip is built aside and appended last, so a refusal at any step leaves the track as it was.
std::int32_t Composition::AddClip(std::int32_t track, const char16_t* path, const CMClipParams& params)
{
    if (path == nullptr || !IsDuration(params.dFadeIn) || !IsDuration(params.dFadeOut) ||
        (params.Flags & ~CM_CLIP_WITH_SOUND) != 0)
        return CM_ERROR_ARGUMENT;
    if (const std::int32_t editable = Editable(track); editable != CM_OK)
        return editable;
    Track& into = tracks_[static_cast<std::size_t>(track)];
    if (into.Kind == CM_TRACK_TITLE)
        return CM_ERROR_TRACK;
    const bool video = into.Kind == CM_TRACK_VIDEO;
    const bool withSound = (params.Flags & CM_CLIP_WITH_SOUND) != 0;
    if (withSound && !video)
        return CM_ERROR_ARGUMENT;
    // Positions and lengths on a video track count frames, those on an audio track sample frames;
    // this rate converts to the track's own unit.
    const double rate = video ? format_.FrameRate : format_.SampleRate;
    const Span span = video ? MeasureVideoClip(format_, path, params) : MeasureAudioClip(format_, path, params);
    if (span.Length < 0)
        return CM_ERROR_SOURCE;
    Clip clip;
    // IsMono stands last so that the source is asked only when the answer matters: the clip gives
    // sound, the output is stereo and the format wants mono at -3 dB.
    clip.MonoAtMinus3 = (withSound || !video) && format_.Channels == 2 && format_.MonoLevel == CM_MONO_MINUS_3DB &&
                        IsMono(path, params);
    if (withSound) {
        // The sound's span is measured apart from the picture's because it counts sample frames,
        // and it need not end where the picture does.
        const Span sound = MeasureAudioClip(format_, path, params);
        if (sound.Length < 0)
            return CM_ERROR_SOURCE;
        clip.WithSound = true;
        clip.SoundFirst = sound.First;
        clip.SoundLength = sound.Length;
    }
    clip.Params = params;
    clip.First = span.First;
    clip.Length = span.Length;
    clip.FadeIn = RoundHalfUp64(params.dFadeIn * rate);
    clip.FadeOut = RoundHalfUp64(params.dFadeOut * rate);
    // The two fades may meet but not overlap: at 25 frames a second, two fades of 0.4 s are 10
    // frames each, so a clip of 20 frames is taken and one of 19 refused.
    if (clip.FadeIn + clip.FadeOut > clip.Length)
        return CM_ERROR_ARGUMENT;
    clip.Path = path;
    into.Clips.push_back(std::move(clip));
    return static_cast<std::int32_t>(into.Clips.size() - 1);
}

// The test for video relies on its kinds being numbered in one run. Any other track is taken as
// audio, so the caller has to turn title tracks away first.
static bool KindFits(int trackKind, int kind) noexcept
{
    if (trackKind == CM_TRACK_VIDEO)
        return kind >= CM_TRANSITION_DISSOLVE && kind <= CM_TRANSITION_WIPE_DOWN;
    return kind == CM_CROSSFADE_LINEAR || kind == CM_CROSSFADE_EQUAL_POWER;
}

// Whether a title's numbers are in their ranges, its span aside. The
// limits keep the drawing's coordinates (1/64 pixel) and its pictures
// within bounds.
static bool TitleParamsFit(const CMTitleParams& params) noexcept
{
    // Comparisons with NaN are false, so a NaN is refused here without a test of its own.
    const auto within = [](double value, double low, double high) { return value >= low && value <= high; };
    return within(params.dStart, 0.0, 1e9) && within(params.dEnd, 0.0, 1e9) && params.dEnd > params.dStart &&
           IsDuration(params.dFadeIn) && IsDuration(params.dFadeOut) && within(params.dSize, 1.0, 2048.0) &&
           within(params.X, -100.0, 100.0) && within(params.Y, -100.0, 100.0) &&
           within(params.dOutline, 0.0, 256.0) && within(params.dShadowX, -4096.0, 4096.0) &&
           within(params.dShadowY, -4096.0, 4096.0) && params.Align >= CM_ALIGN_LEFT &&
           params.Align <= CM_ALIGN_RIGHT;
}

// Gives titles with the same path one shared font, loading it the first time it is asked for. A
// null path is kept apart by its flag, not by name alone, so the default font is not taken for a
// named one.
std::int32_t Composition::FontFor(const char16_t* path, std::shared_ptr<TitleFont>& font)
{
    const bool isDefault = path == nullptr;
    const std::u16string name = isDefault ? std::u16string() : std::u16string(path);
    for (const LoadedFont& loaded : fonts_)
        if (loaded.Default == isDefault && loaded.Path == name) {
            font = loaded.Font;
            return CM_OK;
        }
    const std::int32_t result = LoadTitleFont(path, font);
    // A failed load is not remembered, so a later title with the same path tries again.
    if (result == CM_OK)
        fonts_.push_back(LoadedFont{name, isDefault, font});
    return result;
}

std::int32_t Composition::AddTitle(std::int32_t track, const char16_t* text, const char16_t* font,
                                   const CMTitleParams& params)
{
    if (text == nullptr || !TitleParamsFit(params))
        return CM_ERROR_ARGUMENT;
    if (const std::int32_t editable = Editable(track); editable != CM_OK)
        return editable;
    Track& into = tracks_[static_cast<std::size_t>(track)];
    if (into.Kind != CM_TRACK_TITLE)
        return CM_ERROR_TRACK;
    TitleClip title;
    title.First = RoundHalfUp64(params.dStart * format_.FrameRate);
    // The length is the difference of two rounded times, not a rounded duration, so a title that
    // ends at 1.02 s and one that starts there meet on the same frame, with no gap or overlap.
    title.Length = RoundHalfUp64(params.dEnd * format_.FrameRate) - title.First;
    title.FadeIn = RoundHalfUp64(params.dFadeIn * format_.FrameRate);
    title.FadeOut = RoundHalfUp64(params.dFadeOut * format_.FrameRate);
    // A span can round away to nothing: 0 to 0.01 s at 25 frames a second is a quarter of a frame,
    // which gives length 0 and is refused.
    if (title.Length < 1 || title.FadeIn + title.FadeOut > title.Length)
        return CM_ERROR_ARGUMENT;
    // Asked after the argument checks, so that bad arguments get the same answer whether or not
    // the build can draw titles.
    if (!TitlesAvailable())
        return CM_ERROR_UNSUPPORTED;
    if (const std::int32_t loaded = FontFor(font, title.Font); loaded != CM_OK)
        return loaded;
    title.Text = text;
    title.Params = params;
    into.Titles.push_back(std::move(title));
    return static_cast<std::int32_t>(into.Titles.size() - 1);
}

// Checks a transition and fills in its place, but leaves the track unchanged; Attach does that
// once the caller has nothing left to refuse.
std::int32_t Composition::Place(const Track& on, std::int32_t from, std::int32_t to, double seconds,
                                Transition& transition) const noexcept
{
    const auto clips = static_cast<std::int32_t>(on.Clips.size());
    if (from < 0 || to < 0 || from >= clips || to >= clips || from == to)
        return CM_ERROR_CLIP;
    const Clip& outgoing = on.Clips[static_cast<std::size_t>(from)];
    const Clip& incoming = on.Clips[static_cast<std::size_t>(to)];
    const double rate = on.Kind == CM_TRACK_VIDEO ? format_.FrameRate : format_.SampleRate;
    transition.From = from;
    transition.To = to;
    transition.Length = RoundHalfUp64(seconds * rate);
    transition.Seconds = seconds;
    // The clips must already overlap by the transition's length. With an outgoing clip over frames
    // 0 to 100 and an incoming one from 90, a length of 10 fits and 11 does not.
    const bool fits = transition.Length >= 1 && incoming.First > outgoing.First &&
                      outgoing.End() >= incoming.First + transition.Length &&
                      incoming.Length >= transition.Length;
    // An index of 0 or more means that this end of the clip already has a transition, and each end
    // takes one.
    if (!fits || outgoing.Out >= 0 || incoming.In >= 0)
        return CM_ERROR_TRANSITION;
    return CM_OK;
}

// Needs a transition that Place has accepted, as the clip numbers are used here unchecked. Both
// clips get the transition's index, which stays valid when the vector grows, as a pointer would
// not.
void Composition::Attach(Track& on, const Transition& transition)
{
    on.Transitions.push_back(transition);
    on.Clips[static_cast<std::size_t>(transition.From)].Out = on.Clips[static_cast<std::size_t>(transition.To)].In =
        static_cast<int>(on.Transitions.size() - 1);
}

std::int32_t Composition::AddTransition(std::int32_t track, std::int32_t from, std::int32_t to,
                                        const CMTransitionParams& params)
{
    if (!IsDuration(params.dDuration))
        return CM_ERROR_ARGUMENT;
    if (const std::int32_t editable = Editable(track); editable != CM_OK)
        return editable;
    Track& on = tracks_[static_cast<std::size_t>(track)];
    if (on.Kind == CM_TRACK_TITLE)
        return CM_ERROR_TRACK;
    if (!KindFits(on.Kind, params.Kind))
        return CM_ERROR_ARGUMENT;
    Transition transition;
    transition.Kind = params.Kind;
    transition.Colour = params.Colour;
    if (const std::int32_t placed = Place(on, from, to, params.dDuration, transition); placed != CM_OK)
        return placed;
    Attach(on, transition);
    return CM_OK;
}

// Wipes with equal sources share one entry, so the list holds each matte once.
int Composition::MatteIndex(const MatteSource& source)
{
    const auto found = std::find(mattes_.begin(), mattes_.end(), source);
    if (found != mattes_.end())
        return static_cast<int>(found - mattes_.begin());
    mattes_.push_back(source);
    return static_cast<int>(mattes_.size() - 1);
}

std::int32_t Composition::AddLumaWipe(std::int32_t track, std::int32_t from, std::int32_t to,
                                      const CMLumaWipeParams& params, const char16_t* matte)
{
    const bool knownMatte =
        matte != nullptr || (params.Matte >= CM_MATTE_LEFT_TO_RIGHT && params.Matte <= CM_MATTE_CLOCK);
    // The softness test is written as a negated range so that NaN fails it as well.
    if (!IsDuration(params.dDuration) || !(params.dSoftness >= 0.0 && params.dSoftness <= 1.0) ||
        (params.Invert != 0 && params.Invert != 1) || !knownMatte)
        return CM_ERROR_ARGUMENT;
    if (const std::int32_t editable = Editable(track); editable != CM_OK)
        return editable;
    Track& on = tracks_[static_cast<std::size_t>(track)];
    if (on.Kind != CM_TRACK_VIDEO)
        return CM_ERROR_ARGUMENT;
    Transition transition;
    transition.Kind = CM_TRANSITION_LUMA;
    transition.Softness = params.dSoftness;
    // Placing comes before the matte is read, so a wipe that does not fit is refused without
    // opening a file.
    if (const std::int32_t placed = Place(on, from, to, params.dDuration, transition); placed != CM_OK)
        return placed;
    MatteSource source;
    source.Invert = params.Invert == 1;
    if (matte != nullptr) {
        // Read once here so that a file no slide shows is refused at once;
        // the matte itself is made when the composition is fixed.
        std::vector<std::uint8_t> picture;
        if (!ReadFirstPicture(format_, matte, picture))
            return CM_ERROR_SOURCE;
        source.Path = matte;
    } else {
        source.Kind = params.Matte;
    }
    // Registered only after all the checks, so that a refused wipe leaves no unused matte in the
    // list.
    transition.Matte = MatteIndex(source);
    Attach(on, transition);
    return CM_OK;
}

// Whether a keyframe's values are in the range of its property.
static bool ValueFits(const CMKeyframe& keyframe) noexcept
{
    // All the values must be finite, even those the property does not use, because AddKeyframe
    // copies them all.
    for (const double value : keyframe.Value)
        if (!std::isfinite(value))
            return false;
    switch (keyframe.Property) {
    case CM_PROPERTY_OPACITY:
        return keyframe.Value[0] >= 0.0 && keyframe.Value[0] <= 1.0;
    case CM_PROPERTY_RECT:
    case CM_PROPERTY_CROP:
        // Units are checked for these two properties alone; the others ignore them.
        return keyframe.Value[2] > 0.0 && keyframe.Value[3] > 0.0 &&
               (keyframe.Units == CM_UNITS_PIXELS || keyframe.Units == CM_UNITS_FRACTION);
    case CM_PROPERTY_GAIN:
        return keyframe.Value[0] >= 0.0;
    default:
        return false;
    }
}

// Whether a property belongs to a track of `kind`, on the track itself or
// on its clips.
static bool PropertyFits(int kind, bool onClip, int property) noexcept
{
    // A gain may sit on an audio track or on one of its clips, so onClip plays no part.
    if (property == CM_PROPERTY_GAIN)
        return kind == CM_TRACK_AUDIO;
    if (kind == CM_TRACK_TITLE)
        return !onClip && (property == CM_PROPERTY_OPACITY || property == CM_PROPERTY_RECT);
    if (kind != CM_TRACK_VIDEO)
        return false;
    // On video, a crop belongs to a clip, while opacity and rectangle belong to the whole track.
    return onClip ? property == CM_PROPERTY_CROP : property != CM_PROPERTY_CROP;
}

std::int32_t Composition::AddKeyframe(std::int32_t track, std::int32_t clip, const CMKeyframe& keyframe)
{
    if (!std::isfinite(keyframe.dTime) || keyframe.dTime < 0.0 || keyframe.dTime >= 1e9 || !ValueFits(keyframe) ||
        (keyframe.Easing != CM_EASE_LINEAR && keyframe.Easing != CM_EASE_IN_OUT))
        return CM_ERROR_ARGUMENT;
    if (const std::int32_t editable = Editable(track); editable != CM_OK)
        return editable;
    Track& on = tracks_[static_cast<std::size_t>(track)];
    // A clip of -1 means the track itself. Title tracks hold no clips, since AddClip refuses them,
    // so -1 is all that passes there.
    if (clip < -1 || clip >= static_cast<std::int32_t>(on.Clips.size()))
        return CM_ERROR_CLIP;
    const bool onClip = clip >= 0;
    if (!PropertyFits(on.Kind, onClip, keyframe.Property))
        return CM_ERROR_ARGUMENT;
    const double rate = on.Kind == CM_TRACK_VIDEO ? format_.FrameRate : format_.SampleRate;
    Keyframe key;
    key.Unit = RoundHalfUp64(keyframe.dTime * rate);
    key.Easing = keyframe.Easing;
    for (std::size_t i = 0; i < key.Value.size(); ++i)
        key.Value[i] = keyframe.Value[i];
    if (keyframe.Units == CM_UNITS_FRACTION &&
        (keyframe.Property == CM_PROPERTY_RECT || keyframe.Property == CM_PROPERTY_CROP)) {
        // Even places are horizontal and odd ones vertical: at 640x360 the fractions 0.5, 0.5,
        // 0.25, 0.25 become 320, 180, 160, 90 pixels.
        for (std::size_t i = 0; i < key.Value.size(); ++i)
            key.Value[i] *= i % 2 == 0 ? format_.Width : format_.Height;
    }
    Curve* curve = nullptr;
    switch (keyframe.Property) {
    case CM_PROPERTY_OPACITY:
        curve = &on.Opacity;
        break;
    case CM_PROPERTY_RECT:
        curve = &on.Placement;
        break;
    case CM_PROPERTY_CROP:
        // Indexing by clip is sound here because PropertyFits lets a crop through only when clip
        // is 0 or more.
        curve = &on.Clips[static_cast<std::size_t>(clip)].Crop;
        break;
    // Only a gain gets here, as ValueFits has refused unknown properties.
    default:
        curve = onClip ? &on.Clips[static_cast<std::size_t>(clip)].Gain : &on.Gain;
        break;
    }
    curve->Add(key);
    return CM_OK;
}

// Gives the unit just past the last one used, in frames for video and sample frames for audio, or
// 0 when there is nothing of that kind.
std::int64_t Composition::End(int kind) const noexcept
{
    std::int64_t end = 0;
    for (const Track& track : tracks_) {
        if (kind == CM_TRACK_VIDEO)
            for (const TitleClip& title : track.Titles)
                end = std::max(end, title.End());
        // Until Fix makes tracks of their sound, video clips carry it themselves, so its span has
        // to be counted from the clip for the audio end.
        for (const Clip& clip : track.Clips) {
            if (track.Kind == kind)
                end = std::max(end, clip.End());
            else if (kind == CM_TRACK_AUDIO && clip.WithSound)
                end = std::max(end, clip.SoundFirst + clip.SoundLength);
        }
    }
    return end;
}

std::int32_t Composition::SetLoudness(const CMLoudness& loudness) noexcept
{
    if (!(loudness.dTarget >= -70.0 && loudness.dTarget <= 0.0) ||
        !(loudness.dCeiling >= -20.0 && loudness.dCeiling <= 0.0))
        return CM_ERROR_ARGUMENT;
    // Refused once fixed, because the loudness is measured in a pass that is not repeated for a
    // new target.
    if (fixed_)
        return CM_ERROR_FIXED;
    if (!MeterAvailable())
        return CM_ERROR_UNSUPPORTED;
    audio_.SetLoudness(loudness.dTarget, loudness.dCeiling);
    return CM_OK;
}

static bool Within(double value, double low, double high) noexcept
{
    return value >= low && value <= high; // false for NaN
}

// Stores the key's index and the settings; the gains are worked out later, by AudioMixer::Measure.
// A second call for the same track replaces the first.
std::int32_t Composition::SetDucking(std::int32_t track, std::int32_t key, const CMDucking& ducking) noexcept
{
    if (!Within(ducking.dThreshold, -100.0, 0.0) || !Within(ducking.dDepth, 0.0, 100.0) ||
        !Within(ducking.dAttack, 0.0, 10.0) || !Within(ducking.dRelease, 0.0, 10.0) || track == key)
        return CM_ERROR_ARGUMENT;
    // This also proves the index of the ducked track, which the test below uses; the key's own
    // range is tested there.
    if (const std::int32_t editable = Editable(track); editable != CM_OK)
        return editable;
    if (key < 0 || static_cast<std::size_t>(key) >= tracks_.size() ||
        tracks_[static_cast<std::size_t>(track)].Kind != CM_TRACK_AUDIO ||
        tracks_[static_cast<std::size_t>(key)].Kind != CM_TRACK_AUDIO)
        return CM_ERROR_TRACK;
    Track& ducked = tracks_[static_cast<std::size_t>(track)];
    ducked.DuckKey = key;
    ducked.Ducking = ducking;
    return CM_OK;
}

CMInfo Composition::Info() const noexcept
{
    CMInfo info{};
    // Frame numbers are 32-bit at this interface, so the video end is clamped, while the sample
    // count stays 64-bit.
    info.TotalFrames = ClampToInt32(End(CM_TRACK_VIDEO));
    info.TotalSamples = End(CM_TRACK_AUDIO);
    for (const Track& track : tracks_)
        if (track.Kind == CM_TRACK_AUDIO && !track.Sound)
            ++info.AudioTracks;
        else if (track.Kind == CM_TRACK_VIDEO)
            ++info.VideoTracks;
    return info;
}

std::int32_t Composition::Fix() noexcept
{
    // Runs once. The first result is kept, so after a failure every later read returns the same
    // error without building again.
    if (fixed_)
        return fixResult_;
    fixed_ = true;
    videoEnd_ = End(CM_TRACK_VIDEO);
    audioEnd_ = End(CM_TRACK_AUDIO);
    try {
        // The count is taken before the loop, so the tracks appended in it are not visited. They
        // go at the end, so the caller's track numbers and the ducking keys still hold.
        const std::size_t added = tracks_.size();
        for (std::size_t t = 0; t < added; ++t)
            if (tracks_[t].Kind == CM_TRACK_VIDEO && HasSound(tracks_[t]))
                tracks_.push_back(SoundTrack(tracks_[t], format_.SampleRate));
    } catch (const std::bad_alloc&) {
        fixResult_ = CM_ERROR_NO_MEMORY;
        return fixResult_;
    }
    // Lanes are assigned after the sound tracks are added and before either Build, which makes its
    // slides from them.
    for (Track& track : tracks_)
        AssignLanes(track);
    fixResult_ = video_.Build(tracks_, mattes_);
    if (fixResult_ == CM_OK)
        fixResult_ = audio_.Build(tracks_);
    return fixResult_;
}

std::int32_t Composition::ReadVideoFrame(std::int32_t frame, const SDBitmapInfoHeader** picture) noexcept
{
    *picture = nullptr;
    const std::int32_t fixed = Fix();
    if (fixed != CM_OK)
        return fixed;
    // Can be tested only now, since Fix sets videoEnd_.
    if (frame < 0 || frame >= videoEnd_)
        return CM_ERROR_ARGUMENT;
    const std::int32_t result = video_.Render(tracks_, frame, picture);
    if (result != CM_OK) {
        *picture = nullptr;
        // Render may have set the picture before it failed; the caller gets null with any error.
        return result;
    }
    return frame;
}

// Measures on top of Fix, and only on the way to the sound, so a host that reads pictures alone
// does not wait for a pass over the whole mix.
std::int32_t Composition::FixAudio() noexcept
{
    const std::int32_t fixed = Fix();
    return fixed == CM_OK ? audio_.Measure(tracks_, audioEnd_) : fixed;
}

std::int32_t Composition::SeekAudio(std::int64_t position) noexcept
{
    const std::int32_t fixed = FixAudio();
    if (fixed != CM_OK)
        return fixed;
    // The end itself is a valid position; a read from there returns 0 frames.
    if (position < 0 || position > audioEnd_)
        return CM_ERROR_ARGUMENT;
    audioPosition_ = position;
    return CM_OK;
}

std::int32_t Composition::ReadAudio(std::int16_t* buffer, std::int32_t frames) noexcept
{
    if (frames < 0)
        return CM_ERROR_ARGUMENT;
    const std::int32_t fixed = FixAudio();
    if (fixed != CM_OK)
        return fixed;
    const std::int64_t left = audioEnd_ - audioPosition_;
    // With audioEnd_ 1000, position 900 and 480 frames asked, 100 are read and the next call
    // returns 0. The buffer is written for the returned count alone, times the channels.
    const auto count = static_cast<std::int32_t>(std::min<std::int64_t>(frames, std::max<std::int64_t>(left, 0)));
    if (count == 0)
        return 0;
    const std::int32_t result = audio_.Mix(tracks_, audioPosition_, count, buffer);
    if (result != CM_OK)
        return result;
    // Moved only after a mix that worked, so a failed read can be repeated from the same position.
    audioPosition_ += count;
    return count;
}

} // namespace qm::compose
