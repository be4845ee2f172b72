// A composition: the model the host builds, fixed at the first read into
// the lane slides that the video composer and the audio mixer read.
#ifndef QM_COMPOSE_COMPOSITION_H
#define QM_COMPOSE_COMPOSITION_H

#include "AudioMixer.h"
#include "Model.h"
#include "VideoComposer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qm::compose {

class Composition {
public:
    explicit Composition(const CMOutputFormat& format) noexcept
        : format_(format), video_(format), audio_(format) {}

    // The exports' work; each answers as its export does. Those that grow
    // the model may throw std::bad_alloc, leaving it as it was.
    std::int32_t AddTrack(std::int32_t kind);
    std::int32_t AddClip(std::int32_t track, const char16_t* path, const CMClipParams& params);
    std::int32_t AddTitle(std::int32_t track, const char16_t* text, const char16_t* font,
                          const CMTitleParams& params);
    std::int32_t AddTransition(std::int32_t track, std::int32_t from, std::int32_t to,
                               const CMTransitionParams& params);
    std::int32_t AddLumaWipe(std::int32_t track, std::int32_t from, std::int32_t to, const CMLumaWipeParams& params,
                             const char16_t* matte);
    std::int32_t AddKeyframe(std::int32_t track, std::int32_t clip, const CMKeyframe& keyframe);
    std::int32_t SetLoudness(const CMLoudness& loudness) noexcept;
    std::int32_t SetDucking(std::int32_t track, std::int32_t key, const CMDucking& ducking) noexcept;
    CMInfo Info() const noexcept;
    std::int32_t ReadVideoFrame(std::int32_t frame, const SDBitmapInfoHeader** picture) noexcept;
    std::int32_t SeekAudio(std::int64_t position) noexcept;
    std::int32_t ReadAudio(std::int16_t* buffer, std::int32_t frames) noexcept;

private:
    // Whether track `track` can still take clips, transitions and
    // keyframes: CM_OK, CM_ERROR_FIXED or CM_ERROR_TRACK.
    std::int32_t Editable(std::int32_t track) const noexcept;
    // Checks that a transition of `seconds` fits from clip `from` to `to`
    // of a track (CM_OK, CM_ERROR_CLIP or CM_ERROR_TRANSITION) and fills
    // its clips and length.
    std::int32_t Place(const Track& on, std::int32_t from, std::int32_t to, double seconds,
                       Transition& transition) const noexcept;
    // Adds a placed transition to its track and its two clips.
    static void Attach(Track& on, const Transition& transition);
    // The index of the matte of that source, added if new.
    int MatteIndex(const MatteSource& source);
    // Assigns the lanes and builds the slides, once; CM_OK or the error of
    // the first build, which every later read answers too.
    std::int32_t Fix() noexcept;
    // Fix, then the loudness target's first pass where one was asked for.
    std::int32_t FixAudio() noexcept;
    // The font of a title, read once per file (path null: the default
    // font): CM_OK, or LoadTitleFont's error. May throw std::bad_alloc.
    std::int32_t FontFor(const char16_t* path, std::shared_ptr<TitleFont>& font);
    // The latest end of a clip on the tracks of `kind` (video: of title
    // clips too).
    std::int64_t End(int kind) const noexcept;

    CMOutputFormat format_;
    std::vector<Track> tracks_;
    std::vector<MatteSource> mattes_;
    // The fonts read for titles, each once: the default font, or a file's.
    struct LoadedFont {
        std::u16string Path;
        bool Default;
        std::shared_ptr<TitleFont> Font;
    };
    std::vector<LoadedFont> fonts_;
    bool fixed_ = false;
    std::int32_t fixResult_ = CM_OK;
    // End(CM_TRACK_VIDEO) and End(CM_TRACK_AUDIO) once fixed, so that a
    // read does not walk every clip to check its position.
    std::int64_t videoEnd_ = 0;
    std::int64_t audioEnd_ = 0;
    VideoComposer video_;
    AudioMixer audio_;
    std::int64_t audioPosition_ = 0;
};

} // namespace qm::compose

#endif // QM_COMPOSE_COMPOSITION_H
