// The exports of the composition library: argument checks, and the one
// place where an allocation failure inside becomes CM_ERROR_NO_MEMORY.
#include "Composition.h"

#include <QM_SlideDecoder/QM_Compose.h>

#include <cmath>
#include <new>

// The handle behind the pointers that the exports exchange with the host. It holds its Composition
// by value, so deleting the handle destroys the whole model with it.
struct CMComposition {
    explicit CMComposition(const CMOutputFormat& format) noexcept : Model(format) {}
    qm::compose::Composition Model;
};

namespace {

bool FormatIsUsable(const CMOutputFormat& format) noexcept
{
    // The order matters: SDYV12ImageBytes runs only once both dimensions are known to be positive.
    // isfinite turns away infinity, which would pass the lower bound on the rate. The picture's
    // byte count has to fit in 32 unsigned bits.
    return format.Width > 0 && format.Height > 0 && std::isfinite(format.FrameRate) &&
           format.FrameRate >= 0.001 && format.SampleRate > 0 &&
           (format.Channels == 1 || format.Channels == 2) &&
           (format.MonoLevel == CM_MONO_0DB || format.MonoLevel == CM_MONO_MINUS_3DB) &&
           SDYV12ImageBytes(format.Width, format.Height) <= UINT32_MAX;
}

// Runs a call that may grow the model and turns std::bad_alloc into an error code, so that it
// doesn't cross the C boundary. Only that exception is caught; any other would meet noexcept and
// end the program.
template <class Work>
std::int32_t Guarded(Work work) noexcept
{
    try {
        return work();
    } catch (const std::bad_alloc&) {
        return CM_ERROR_NO_MEMORY;
    }
}

} // namespace

extern "C" {

CM_API std::int32_t CM_CALL CMCreate(const CMOutputFormat* format, CMComposition** composition)
{
    // Past this test the output is nulled before anything else is checked, so after any later
    // failure the host finds null there and not an old pointer.
    if (composition == nullptr)
        return CM_ERROR_ARGUMENT;
    *composition = nullptr;
    if (format == nullptr || !FormatIsUsable(*format))
        return CM_ERROR_ARGUMENT;
    *composition = new (std::nothrow) CMComposition(*format);
    // The nothrow new answers null when memory runs out and the constructor is noexcept, so no
    // exception needs catching here.
    return *composition == nullptr ? CM_ERROR_NO_MEMORY : CM_OK;
}

CM_API void CM_CALL CMDestroy(CMComposition* composition)
{
    // Deleting null does nothing, so the null left by a failed CMCreate may be passed.
    delete composition;
}

CM_API std::int32_t CM_CALL CMAddTrack(CMComposition* composition, std::int32_t kind)
{
    if (composition == nullptr)
        return CM_ERROR_ARGUMENT;
    // Capturing by reference is enough because Guarded runs the lambda before it returns.
    return Guarded([&] { return composition->Model.AddTrack(kind); });
}

CM_API std::int32_t CM_CALL CMAddClip(CMComposition* composition, std::int32_t track, const SDChar16* path,
                                      const CMClipParams* params)
{
    if (composition == nullptr || path == nullptr || params == nullptr)
        return CM_ERROR_ARGUMENT;
    return Guarded([&] { return composition->Model.AddClip(track, path, *params); });
}

CM_API std::int32_t CM_CALL CMAddTitle(CMComposition* composition, std::int32_t track, const SDChar16* text,
                                       const SDChar16* font, const CMTitleParams* params)
{
    // font may be null, which stands for the default font, so it is passed on untested.
    if (composition == nullptr || text == nullptr || params == nullptr)
        return CM_ERROR_ARGUMENT;
    return Guarded([&] { return composition->Model.AddTitle(track, text, font, *params); });
}

CM_API std::int32_t CM_CALL CMAddTransition(CMComposition* composition, std::int32_t track, std::int32_t from,
                                            std::int32_t to, const CMTransitionParams* params)
{
    if (composition == nullptr || params == nullptr)
        return CM_ERROR_ARGUMENT;
    return Guarded([&] { return composition->Model.AddTransition(track, from, to, *params); });
}

CM_API std::int32_t CM_CALL CMAddLumaWipe(CMComposition* composition, std::int32_t track, std::int32_t from,
                                          std::int32_t to, const CMLumaWipeParams* params, const SDChar16* matte)
{
    // matte isn't tested here; AddLumaWipe gets it as given, null included.
    if (composition == nullptr || params == nullptr)
        return CM_ERROR_ARGUMENT;
    return Guarded([&] { return composition->Model.AddLumaWipe(track, from, to, *params, matte); });
}

CM_API std::int32_t CM_CALL CMAddKeyframe(CMComposition* composition, std::int32_t track, std::int32_t clip,
                                          const CMKeyframe* keyframe)
{
    if (composition == nullptr || keyframe == nullptr)
        return CM_ERROR_ARGUMENT;
    return Guarded([&] { return composition->Model.AddKeyframe(track, clip, *keyframe); });
}

CM_API std::int32_t CM_CALL CMSetLoudness(CMComposition* composition, const CMLoudness* loudness)
{
    if (composition == nullptr || loudness == nullptr)
        return CM_ERROR_ARGUMENT;
    // SetLoudness is noexcept and so needs no Guarded; the same holds for the ducking, info, seek
    // and read calls below.
    return composition->Model.SetLoudness(*loudness);
}

CM_API std::int32_t CM_CALL CMSetDucking(CMComposition* composition, std::int32_t track, std::int32_t key,
                                         const CMDucking* ducking)
{
    if (composition == nullptr || ducking == nullptr)
        return CM_ERROR_ARGUMENT;
    return composition->Model.SetDucking(track, key, *ducking);
}

CM_API std::int32_t CM_CALL CMGetInfo(const CMComposition* composition, CMInfo* info)
{
    // On an error info keeps what it held; it is written only when both pointers are given.
    if (composition == nullptr || info == nullptr)
        return CM_ERROR_ARGUMENT;
    *info = composition->Model.Info();
    return CM_OK;
}

CM_API std::int32_t CM_CALL CMReadVideoFrame(CMComposition* composition, std::int32_t frame,
                                             const SDBitmapInfoHeader** picture)
{
    // picture is tested ahead of composition so that it can be nulled even for a null handle. A
    // host that ignores the code then doesn't go on using the previous frame's pointer.
    if (picture == nullptr)
        return CM_ERROR_ARGUMENT;
    *picture = nullptr;
    if (composition == nullptr)
        return CM_ERROR_ARGUMENT;
    return composition->Model.ReadVideoFrame(frame, picture);
}

CM_API std::int32_t CM_CALL CMSeekAudio(CMComposition* composition, std::int64_t position)
{
    if (composition == nullptr)
        return CM_ERROR_ARGUMENT;
    return composition->Model.SeekAudio(position);
}

CM_API std::int32_t CM_CALL CMReadAudio(CMComposition* composition, std::int16_t* buffer, std::int32_t frames)
{
    // Only the pointers are tested here; frames goes to ReadAudio as given.
    if (composition == nullptr || buffer == nullptr)
        return CM_ERROR_ARGUMENT;
    return composition->Model.ReadAudio(buffer, frames);
}

} // extern "C"
