// The exports that work on any handle: thin wrappers that answer a fixed
// value for a null handle and otherwise forward to the handle's table.
#include <QM_SlideDecoder/QM_Decoder.hpp>

extern "C" {

SD_API void SD_CALL SDAudioDestroy(void* handle)
{
    // Slot 0 of either table, called through the C view: the same call
    // destroys an audio slide or a video slide.
    if (handle != nullptr) {
        auto* object = static_cast<SDAudioDecoder*>(handle);
        object->lpVtbl->Destroy(object, 1u);
    }
}

#if !defined(_WIN32)
// One function under two names; the Windows export table maps ordinal 11 to
// the same entry point instead.
SD_API void SD_CALL SDVideoDestroy(void* handle) __attribute__((alias("SDAudioDestroy")));
#endif

SD_API double SD_CALL SDSeek(SDAudioDecoder* handle, double seconds)
{
    return handle != nullptr ? AsAudioDecoder(handle)->Seek(seconds) : -1.0;
}

SD_API std::int32_t SD_CALL SDGetNextSamples(SDAudioDecoder* handle, std::int16_t* buffer,
                                             std::int32_t count)
{
    return handle != nullptr ? AsAudioDecoder(handle)->GetNextSamples(buffer, count) : 0;
}

SD_API double SD_CALL SDGetOffset(SDAudioDecoder* handle)
{
    return handle != nullptr ? AsAudioDecoder(handle)->GetOffset() : -1.0;
}

SD_API const AudioInfo* SD_CALL SDGetAudioInfo(SDAudioDecoder* handle)
{
    return handle != nullptr ? AsAudioDecoder(handle)->GetAudioInfo() : nullptr;
}

} // extern "C"
