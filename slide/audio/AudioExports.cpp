// The two exports that belong to the audio slide: creating one and adding a
// source to it.
#include "audio/AudioSlide.h"

#include <QM_SlideDecoder/QM_Log.h>

#include <new>

namespace {
qm::AudioSlide* AsSlide(SDAudioDecoder* handle) noexcept
{
    return static_cast<qm::AudioSlide*>(AsAudioDecoder(handle));
}
} // namespace

extern "C" {

SD_API SDAudioDecoder* SD_CALL SDAudioCreate(const AudioOutputFormat* format)
{
    if (format == nullptr)
        return nullptr;
    // The slide mixes mono or stereo only; any other count would be accepted
    // here and then play silence from every clip.
    if (format->Channels < 0 || format->Channels > 2) {
        LogTrace(u"SDAudioCreate unsupported output format[%dchannels], only 1 or 2 (0 = the first source's).",
                 format->Channels);
        return nullptr;
    }
    auto* slide = new (std::nothrow) qm::AudioSlide(*format);
    if (slide == nullptr) {
        LogError(u"Allocate memory to AudioSlide failure.");
        return nullptr;
    }
    return reinterpret_cast<SDAudioDecoder*>(static_cast<AudioDecoder*>(slide));
}

SD_API std::int32_t SD_CALL SDAddAudioSource(SDAudioDecoder* handle, const SDChar16* path,
                                             const AudioSourceParams* params)
{
    return handle != nullptr ? AsSlide(handle)->AddAudioSource(path, params) : 0;
}

} // extern "C"
