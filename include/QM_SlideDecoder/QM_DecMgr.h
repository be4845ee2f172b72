// QM_DecMgr, the decoder manager: describes media files and opens decoders
// for them. The slide library reaches it only through these functions.
//
// Paths are null-terminated UTF-16. Calls come from one thread at a time.
#ifndef QM_DECMGR_H
#define QM_DECMGR_H

#include <QM_SlideDecoder/QM_SiblingApi.h>

#ifdef __cplusplus
extern "C" {
#endif

// Results of GetVideoFileInfo and GetAudioFileInfo. A replacement manager
// may answer any non-zero value for a failure: callers compare with
// SD_FILE_INFO_OK.
#define SD_FILE_INFO_OK 0
#define SD_FILE_INFO_FAILED 1

// [1] Fills *info (cleared by the caller) with the description of the file's
// video stream. Returns SD_FILE_INFO_OK (0) on success, non-zero
// (SD_FILE_INFO_FAILED) when the file cannot be described. The slide passes
// mode 0, a clip its DecMod.
QM_SIBLING_API int32_t SD_CALL GetVideoFileInfo(const SDChar16* path, VideoInfo* info,
                                                int32_t mode)
    QM_SIBLING_LINK_NAME(QMDecMgr, GetVideoFileInfo);

// [2] The same for the file's audio stream.
QM_SIBLING_API int32_t SD_CALL GetAudioFileInfo(const SDChar16* path, AudioInfo* info,
                                                int32_t mode)
    QM_SIBLING_LINK_NAME(QMDecMgr, GetAudioFileInfo);

// [10] Opens a video decoder for the file, or returns null. type points at
// the Type field of the clip's own VideoSourceParams (Track and SubTitle
// follow it) and stays valid while the decoder lives; reserved is 0. The
// decoder belongs to the caller until it is handed to DestroyVideoDecoder.
QM_SIBLING_API QM_VideoObject* SD_CALL CreateVideoDecoder(const SDChar16* path, int32_t* type,
                                                          int32_t reserved, int32_t mode)
    QM_SIBLING_LINK_NAME(QMDecMgr, CreateVideoDecoder);

// [11] Takes back a decoder from CreateVideoDecoder, after its Close. Each
// decoder is handed back exactly once; nothing calls it afterwards.
QM_SIBLING_API void SD_CALL DestroyVideoDecoder(QM_VideoObject* decoder)
    QM_SIBLING_LINK_NAME(QMDecMgr, DestroyVideoDecoder);

// [20] Opens an audio decoder for the file, or returns null. As
// CreateVideoDecoder, with the Type field of an AudioSourceParams (Track
// follows it). The decoder's own GetAudioInfo gives the rate and channels
// of the samples it delivers.
QM_SIBLING_API QM_AudioObject* SD_CALL CreateAudioDecoder(const SDChar16* path, int32_t* type,
                                                          int32_t reserved, int32_t mode)
    QM_SIBLING_LINK_NAME(QMDecMgr, CreateAudioDecoder);

// [21] Takes back a decoder from CreateAudioDecoder, after its Close.
QM_SIBLING_API void SD_CALL DestroyAudioDecoder(QM_AudioObject* decoder)
    QM_SIBLING_LINK_NAME(QMDecMgr, DestroyAudioDecoder);

#ifdef __cplusplus
} // extern "C"
#endif

#endif // QM_DECMGR_H
