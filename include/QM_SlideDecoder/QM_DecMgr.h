// QM_DecMgr, the decoder manager: describes media files and opens decoders
// for them. The slide library reaches it only through these functions.
//
// Paths are null-terminated UTF-16. Calls come from one thread at a time.
#ifndef QM_DECMGR_H
#define QM_DECMGR_H

#include <QM_SlideDecoder/QM_Decoder.hpp>
#include <QM_SlideDecoder/QM_SiblingApi.h>

extern "C" {

// [1] Fills *info (cleared by the caller) with the description of the file's
// video stream. Returns 0 on success, non-zero when the file cannot be
// described. The slide passes mode 0, a clip its DecMod.
QM_SIBLING_API std::int32_t SD_CALL GetVideoFileInfo(const SDChar16* path, VideoInfo* info,
                                                     std::int32_t mode);

// [2] The same for the file's audio stream.
QM_SIBLING_API std::int32_t SD_CALL GetAudioFileInfo(const SDChar16* path, AudioInfo* info,
                                                     std::int32_t mode);

// [10] Opens a video decoder for the file, or returns null. type points at
// the Type field of the clip's own VideoSourceParams (Track and SubTitle
// follow it) and stays valid while the decoder lives; reserved is 0. The
// decoder belongs to the caller until it is handed to DestroyVideoDecoder.
QM_SIBLING_API VideoDecoder* SD_CALL CreateVideoDecoder(const SDChar16* path, std::int32_t* type,
                                                        std::int32_t reserved, std::int32_t mode);

// [11] Takes back a decoder from CreateVideoDecoder, after its Close. Each
// decoder is handed back exactly once; nothing calls it afterwards.
QM_SIBLING_API void SD_CALL DestroyVideoDecoder(VideoDecoder* decoder);

// [20] Opens an audio decoder for the file, or returns null. As
// CreateVideoDecoder, with the Type field of an AudioSourceParams (Track
// follows it). The decoder's own GetAudioInfo gives the rate and channels
// of the samples it delivers.
QM_SIBLING_API AudioDecoder* SD_CALL CreateAudioDecoder(const SDChar16* path, std::int32_t* type,
                                                        std::int32_t reserved, std::int32_t mode);

// [21] Takes back a decoder from CreateAudioDecoder, after its Close.
QM_SIBLING_API void SD_CALL DestroyAudioDecoder(AudioDecoder* decoder);

} // extern "C"

#endif // QM_DECMGR_H
