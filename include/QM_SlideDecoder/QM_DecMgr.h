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
//
// Video decoders deliver every source in one form: YV12, upright (the
// display matrix or EXIF orientation applied), in square pixels (the
// sample aspect ratio applied by widening, or heightening below 1:1), in
// BT.601 colours at limited range (converted from the source's matrix and
// range; colour primaries and transfer are kept as they are), deinterlaced
// (bwdif) and opaque (alpha laid over black). Width and Height describe that
// picture. A still image (PNG, JPEG, WebP, ...) is described with
// SD_CAPS_NO_LENGTH: its length is the one its clip is given. A description
// reads the file's headers and decodes at most its first picture (H.264 in
// MP4 and Matroska is mostly described from its parameter sets), so a file
// whose pictures cannot be decoded may be described and then fail when its
// decoder is created or read.
QM_SIBLING_API int32_t SD_CALL GetVideoFileInfo(const SDChar16* path, VideoInfo* info,
                                                int32_t mode)
    QM_SIBLING_LINK_NAME(QMDecMgr, GetVideoFileInfo);

// [2] The same for the file's audio stream.
QM_SIBLING_API int32_t SD_CALL GetAudioFileInfo(const SDChar16* path, AudioInfo* info,
                                                int32_t mode)
    QM_SIBLING_LINK_NAME(QMDecMgr, GetAudioFileInfo);

// What a source really is, and what the decoders do to it: the answers of
// GetVideoSourceFormat and GetAudioSourceFormat. Names are FFmpeg's,
// null-terminated ASCII, cut to fit.
typedef struct SDVideoSourceFormat {
    int32_t StoredWidth;      // the picture as coded
    int32_t StoredHeight;
    int32_t Width;            // as decoders deliver it (VideoInfo's Width and Height)
    int32_t Height;
    int32_t BitDepth;         // bits per colour component
    int32_t Rotation;         // clockwise degrees the decoder turns pictures: 0, 90, 180, 270
    int32_t Mirrored;         // 1: mirrored left to right before the turn
    int32_t SampleAspectNum;  // the source's pixel shape, 1:1 when it gives none
    int32_t SampleAspectDen;
    int32_t FullRange;        // 1: full-range levels (0-255)
    int32_t FieldOrder;       // SD_FIELDS_*
    int32_t Deinterlaced;     // 1: the decoder deinterlaces the pictures
    int32_t Alpha;            // 1: the source has alpha, laid over black
    int32_t Still;            // 1: a still image, without a length of its own
    char Codec[32];           // e.g. "h264"
    char PixelFormat[32];     // e.g. "yuv420p10le"
    char ColourSpace[32];     // the source's matrix, e.g. "bt709", "unknown", "gbr" for RGB
} SDVideoSourceFormat;

// SDVideoSourceFormat.FieldOrder.
#define SD_FIELDS_PROGRESSIVE 0  // or not said
#define SD_FIELDS_TOP_FIRST 1
#define SD_FIELDS_BOTTOM_FIRST 2
#define SD_FIELDS_FLAGGED 3      // the stream says nothing, its frames are flagged interlaced

typedef struct SDAudioSourceFormat {
    int32_t SampleRate;
    int32_t Channels;         // the source's channels (decoders deliver 1 or 2)
    int32_t BitsPerSample;    // the source's bits per sample; 0 for a lossy codec, which has none
    char Codec[32];           // e.g. "flac"
    char SampleFormat[16];    // the decoder's samples, e.g. "s32", "fltp"
    char ChannelLayout[64];   // e.g. "5.1"
} SDAudioSourceFormat;

// [3] Fills *format with what the file's video stream (Track 0) really is
// and what the video decoders do to it. SD_FILE_INFO_OK on success,
// SD_FILE_INFO_FAILED when the file cannot be described (logged). mode as for GetVideoFileInfo.
QM_SIBLING_API int32_t SD_CALL GetVideoSourceFormat(const SDChar16* path, SDVideoSourceFormat* format,
                                                    int32_t mode)
    QM_SIBLING_LINK_NAME(QMDecMgr, GetVideoSourceFormat);

// [4] The same for the file's audio stream.
QM_SIBLING_API int32_t SD_CALL GetAudioSourceFormat(const SDChar16* path, SDAudioSourceFormat* format,
                                                    int32_t mode)
    QM_SIBLING_LINK_NAME(QMDecMgr, GetAudioSourceFormat);

// [10] Opens a video decoder for the file, or returns null. type points at
// the Type field of the clip's own VideoSourceParams (Track and SubTitle
// follow it) and stays valid while the decoder lives. threads is how many
// threads of its own the decoder may decode on, so that a caller running
// threads of its own beside it keeps the cores from being oversubscribed:
// 0 (or negative) leaves it to FFmpeg (one per core the process may use
// and one more); mode 1 decodes on the calling thread only, whatever
// threads says. The decoder belongs to the caller until it is handed to
// DestroyVideoDecoder.
QM_SIBLING_API QM_VideoObject* SD_CALL CreateVideoDecoder(const SDChar16* path, int32_t* type,
                                                          int32_t threads, int32_t mode)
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
