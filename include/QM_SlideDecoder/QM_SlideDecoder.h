/*
 * QM_SlideDecoder: media files on a timeline, delivered as one mixed audio
 * stream (interleaved 16-bit PCM) and one video stream (a frame at a time).
 *
 * This header is the whole binary contract a host compiles against. It is
 * plain C (C99 or later) and C++, and it depends on nothing but the C
 * standard headers. Every record below has a fixed little-endian layout that
 * separately compiled programs share; the size and offset checks at the end
 * of the file hold on every compiler we build with.
 *
 * Lifetime in one paragraph: a host creates a slide (SDAudioCreate or
 * SDVideoCreate), adds sources, then reads. Audio is read through the SD*
 * functions; video through the slots of the handle's VideoDecoder table (the
 * C view SDVideoDecoder below). The host owns the handle until it passes it to
 * SDAudioDestroy or SDVideoDestroy (the same function; either name destroys
 * either kind). Records and frames the library hands out stay owned by the
 * object that returned them.
 *
 * Threads: one handle must not be used from two threads at the same time;
 * distinct handles are independent. The audio slide starts no thread. The
 * video slide decodes ahead on worker threads of its own (see
 * SD_CONTROL_READ_AHEAD), invisibly: every slot answers exactly what it
 * answers without them.
 *
 * Errors: nothing throws across this boundary. A refused or failed call
 * answers a value (null, 0, -1, -1.0 or 0.0 as documented per function) and
 * the reason goes to the log library (QM_Log).
 */
#ifndef QM_SLIDEDECODER_H
#define QM_SLIDEDECODER_H

/* The version of this header and of the library it declares. The major
 * version is the one in the library's SONAME (libQM_SlideDecoder.so.1): it
 * changes only when the binary contract does. Compare versions with
 * SD_MAKE_VERSION, e.g.  #if SD_VERSION >= SD_MAKE_VERSION(1, 1, 0). */
#define SD_VERSION_MAJOR 1
#define SD_VERSION_MINOR 0
#define SD_VERSION_PATCH 0
#define SD_VERSION_STRING "1.0.0"
#define SD_MAKE_VERSION(major, minor, patch) ((major) * 1000000L + (minor) * 1000L + (patch))
#define SD_VERSION SD_MAKE_VERSION(SD_VERSION_MAJOR, SD_VERSION_MINOR, SD_VERSION_PATCH)

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
typedef char16_t SDChar16;
#else
#include <uchar.h>
typedef char16_t SDChar16;
#endif

/* Calling conventions. Exported functions are stdcall on 32-bit Windows (the
 * callee removes its arguments); table slots are thiscall there (this in ECX,
 * callee pops), as a Windows C++ compiler makes virtual member functions.
 * Elsewhere both are the platform's default C convention. */
#if defined(_WIN32) && !defined(_WIN64)
#  define SD_CALL __stdcall
#  if defined(_MSC_VER)
#    define SD_THISCALL __thiscall
#  else
#    define SD_THISCALL __attribute__((thiscall))
#  endif
#else
#  define SD_CALL
#  define SD_THISCALL
#endif

#if defined(_WIN32)
#  define SD_API
#else
#  define SD_API __attribute__((visibility("default")))
#endif

/* ------------------------------------------------------------------------
 * Records handed out
 * ------------------------------------------------------------------------ */

/* CapsFlag bit: the source reports no usable length. A clip of such a source
 * with neither an end nor a trim end lasts SD_UNKNOWN_LENGTH_SECONDS. Any
 * non-zero CapsFlag also makes audio seeking a no-op. */
#define SD_CAPS_NO_LENGTH 2

/* Control requests of the video table (slot 2, argument a).
 *
 * SD_CONTROL_READ_AHEAD, to a video slide: b is how many frames the clip
 * shown decodes and processes ahead of the position on a worker thread
 * while the host shows the current one, 0 to SD_READ_AHEAD_MAX_FRAMES; 0
 * switches the read-ahead off. With it on, the clip that comes next on the
 * timeline is also opened and sought to its first frame before the
 * position reaches it. Frames and answers are the same with it on or off.
 * Where the process may run on one core only, nothing is read ahead; on
 * eight cores or more, a clip whose frames are processed (scaled, cropped,
 * ...) has them processed two or three at a time, on threads of their own.
 * It takes effect at once and holds for every clip; the default is
 * SD_READ_AHEAD_DEFAULT_FRAMES. Memory: b + 1 frames of the clip's reader
 * (at the output size) for the clip shown, and the next clip's decoder
 * once opened; with frames processed at once, up to b + 6 frames at the
 * output size and 3 at the source's. Answers the depth now in force, or -1
 * (nothing changes) for b outside the range. c is reserved, pass 0.
 *
 * SD_CONTROL_ANY_THREAD, to a decoder or a processing object: answers 1
 * when the object may be called from a thread other than the one that
 * created it (one call at a time, each handed over as a mutex hands over),
 * 0 otherwise; a processing object answers 1 only when the decoder it
 * wraps does. The slide reads ahead only with objects that answer 1.
 *
 * SD_CONTROL_KEEP_FRAMES, to a decoder or a processing object: b, from 1 to
 * SD_READ_AHEAD_MAX_FRAMES, asks that each frame GetFrame returns stay
 * valid, unchanged, while the object delivers its next b frames (through
 * any positioning calls, until Close), instead of only until the next
 * positioning call. Answers 1 when the object does so from then on (it
 * then holds b + 1 frames; a later request for fewer changes nothing), 0
 * when it cannot (out of memory, b out of range, or a request it does not
 * know). The slide's read-ahead asks for its depth and then hands the host
 * the reader's own frames instead of copies. c is reserved, pass 0. */
#define SD_CONTROL_READ_AHEAD 0x5244
#define SD_CONTROL_ANY_THREAD 0x5254
#define SD_CONTROL_KEEP_FRAMES 0x4B46
#define SD_READ_AHEAD_DEFAULT_FRAMES 3
#define SD_READ_AHEAD_MAX_FRAMES 16

/* The length, in seconds, of a clip whose source reports no usable length
 * and which is given neither an end nor a trim end: ten hours. The decoder
 * manager also describes such a source as this long (Duration, or
 * TotalFrames at its frame rate). */
#define SD_UNKNOWN_LENGTH_SECONDS 36000.0

/* The audio slide's Control slot chooses how its clips convert sample rates:
 * Control(slide, SD_AUDIO_CONTROL_CONVERTER, mode, 0) with one of the modes
 * below, before the first read or seek. It answers 1 when the mode is set,
 * and 0, changing nothing, after the first read or seek, for an unknown
 * code or mode, or a non-zero third argument.
 * - SD_CONVERTER_BANDLIMITED (the default): a windowed-sinc filter with its
 *   cutoff just below the lower of the two rates' Nyquist frequencies.
 * - SD_CONVERTER_LINEAR: linear interpolation between the two source samples
 *   around each output sample; the cheapest, but it keeps aliases and images.
 * Both place output sample K of a clip at source position K * source rate /
 * output rate exactly, so the stream does not depend on the sizes read. */
#define SD_AUDIO_CONTROL_CONVERTER 1
#define SD_CONVERTER_BANDLIMITED 0
#define SD_CONVERTER_LINEAR 1

/* To an audio decoder, Control(decoder, SD_AUDIO_CONTROL_MONO, 0, 0) before
 * the first read or seek asks for the channels mixed to mono before the
 * samples become 16-bit, so that a source above full scale in one channel
 * (floating point) is not clipped before it is averaged. It answers 1 when
 * it delivers mono from then on (its GetAudioInfo then says 1 channel), and
 * 0, changing nothing, otherwise: the caller then averages the channels
 * itself. The decoder manager's decoders do so for sources wider than 16
 * bits (floating point, 24 and 32 bits) and answer 1 for mono sources. */
#define SD_AUDIO_CONTROL_MONO 2

/* Description of an audio stream. 32 bytes. */
typedef struct AudioInfo {
    int32_t SampleRate;     /* sample frames per second */
    int32_t Channels;       /* interleaved channels */
    int32_t BitsPerSample;  /* as described; samples delivered are 16-bit */
    int32_t BytesPerSecond; /* SampleRate * Channels * BitsPerSample / 8 */
    double Duration;        /* seconds */
    int32_t CapsFlag;       /* SD_CAPS_* bits */
    int32_t Reserved;       /* 0 in every record the library fills */
} AudioInfo;

/* Description of a video stream. 40 bytes. */
typedef struct VideoInfo {
    int32_t Width;
    int32_t Height;
    double FrameRate;     /* frames per second */
    int32_t TotalFrames;
    int32_t Reserved1;    /* 0 in every record the library fills */
    int32_t Reserved2;    /* 0 in every record the library fills */
    int32_t Extra1;       /* slides and clips: VideoOutputFormat.Extra1 */
    int32_t Extra2;       /* slides and clips: VideoOutputFormat.Extra2 */
    int32_t CapsFlag;     /* SD_CAPS_* bits */
} VideoInfo;

/* Frame buffer header: the Windows bitmap info header, 40 bytes, followed at
 * once by the pixels. Frames the library builds itself are planar YV12: a Y
 * plane of W*H bytes, then V and U planes of ((W+1)/2)*((H+1)/2) bytes each,
 * tightly packed with no row alignment. */
typedef struct SDBitmapInfoHeader {
    uint32_t biSize;          /* 40 */
    int32_t biWidth;
    int32_t biHeight;         /* positive */
    uint16_t biPlanes;        /* 1 */
    uint16_t biBitCount;      /* 12 for YV12 */
    uint32_t biCompression;   /* SD_FOURCC_YV12 */
    uint32_t biSizeImage;     /* bytes of pixels after the header */
    int32_t biXPelsPerMeter;
    int32_t biYPelsPerMeter;
    uint32_t biClrUsed;
    uint32_t biClrImportant;
} SDBitmapInfoHeader;

#define SD_FOURCC_YV12 0x32315659u /* "YV12" */

/* The pixels of a frame, right after its header. */
static inline const uint8_t* SDFramePixels(const SDBitmapInfoHeader* frame)
{
    return (const uint8_t*)(frame + 1);
}

/* Bytes of the V plane (and of the U plane) of a width x height YV12 frame:
 * ((width + 1) / 2) * ((height + 1) / 2); 0 when a side is not positive. */
static inline uint64_t SDYV12ChromaBytes(int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0)
        return 0;
    return (((uint64_t)width + 1) / 2) * (((uint64_t)height + 1) / 2);
}

/* Bytes of pixels of a width x height YV12 frame: the Y plane and both
 * chroma planes; 0 when a side is not positive. Compare with UINT32_MAX
 * before storing it in biSizeImage. */
static inline uint64_t SDYV12ImageBytes(int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0)
        return 0;
    return (uint64_t)width * (uint64_t)height + 2 * SDYV12ChromaBytes(width, height);
}

/* The header of a width x height YV12 frame, as the library fills it (a
 * side that is not positive gives sides and image size 0). */
static inline SDBitmapInfoHeader SDYV12Header(int32_t width, int32_t height)
{
    SDBitmapInfoHeader h;
    const int empty = width <= 0 || height <= 0;
    h.biSize = (uint32_t)sizeof(SDBitmapInfoHeader);
    h.biWidth = empty ? 0 : width;
    h.biHeight = empty ? 0 : height;
    h.biPlanes = 1;
    h.biBitCount = 12;
    h.biCompression = SD_FOURCC_YV12;
    h.biSizeImage = (uint32_t)SDYV12ImageBytes(width, height);
    h.biXPelsPerMeter = 0;
    h.biYPelsPerMeter = 0;
    h.biClrUsed = 0;
    h.biClrImportant = 0;
    return h;
}

/* ------------------------------------------------------------------------
 * Records passed in (copied whole by the library during the call)
 *
 * A record cleared to zero ({0} or memset) is a valid record, and most of
 * its zeros mean "not given" or "unchanged". The exceptions a host may not
 * expect:
 *   - AudioSourceParams.Volum 0 is silence: set 100 to play a source as it
 *     is (the example in README.md does).
 *   - VideoOutputFormat.Width and Height 0 are not taken from the sources:
 *     the black frame then has no pixels.
 *   - VideoOutputFormat.FrameRate 0 (|rate| < 0.001) is taken from the
 *     first source added; AudioOutputFormat fields left 0 likewise.
 * ------------------------------------------------------------------------ */

/* Output format of an audio slide. 16 bytes. A field left 0 is taken from
 * the first source added. Samples are 16-bit whatever BitsPerSample says: it
 * only enters BytesPerSecond. */
typedef struct AudioOutputFormat {
    int32_t SampleRate;
    int32_t Channels;
    int32_t BitsPerSample;
    int32_t Reserved;       /* not read; copied with the record */
} AudioOutputFormat;

/* One audio source on the timeline. 144 bytes. Times in seconds; a time
 * within 1e-6 of 0 counts as not given. */
typedef struct AudioSourceParams {
    double dStart;            /* start on the timeline; negative = 0 */
    double dEnd;              /* end on the timeline; 0 = start + played span */
    double dTrimFrom;         /* start of the played span in the source */
    double dTrimTo;           /* end of the played span; 0 = end of source */
    int32_t Volum;            /* percent; 100 = unchanged, 0 = silence, negative inverts */
    uint8_t Reserved1[84];    /* not interpreted */
    int32_t DecMod;           /* decoding mode, for the decoder manager */
    int32_t Type;             /* for the decoder manager (by address) */
    int32_t Track;            /* for the decoder manager, follows Type */
    uint8_t Reserved2[12];    /* not read */
} AudioSourceParams;

/* Output format of a video slide. 1080 bytes. */
typedef struct VideoOutputFormat {
    int32_t Width;             /* output size; 0 is not filled in from the sources */
    int32_t Height;
    double FrameRate;          /* |rate| < 0.001: take the first source's */
    int32_t ConvertMode;       /* non-zero: every clip goes through processing */
    int32_t ConvertParam;      /* handed to the processing library */
    int32_t Extra1;            /* copied into every VideoInfo */
    int32_t Extra2;            /* copied into every VideoInfo */
    int32_t OverlayMode;       /* non-zero: clips hand the overlay on */
    uint8_t OverlayData[1024]; /* for the processing library, by address */
    int32_t OverlayRect[4];    /* x, y, width, height; null when w or h is 0 */
    int32_t OverlayParam;      /* for the processing library */
} VideoOutputFormat;

/* A rectangle of source pixels: left, top, right, bottom. */
typedef struct SDRect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
} SDRect;

/* One video source on the timeline. 96 bytes. */
typedef struct VideoSourceParams {
    double dStart;
    double dEnd;
    double dTrimFrom;
    double dTrimTo;
    SDRect CropRect;          /* all 0 = no crop */
    int32_t Brightness;       /* 0 = unchanged */
    int32_t nContrast;        /* 0 = unchanged */
    int32_t nSaturation;      /* 0 = unchanged */
    int32_t uExFilterID;      /* 0 = none */
    int32_t FlipFlag;         /* 0 = none */
    int32_t DecMod;
    int32_t Type;             /* for the decoder manager (by address) */
    int32_t Track;            /* follows Type */
    int32_t SubTitle;         /* follows Track */
    uint8_t Reserved[12];     /* not read */
} VideoSourceParams;

/* ------------------------------------------------------------------------
 * The C view of the two decoder tables
 *
 * A handle points at an object whose first word points at its table of
 * operations; the slots follow in the order below, which is fixed. Call a
 * slot as  h->lpVtbl->Slot(h, args...). The slides that SDAudioCreate and
 * SDVideoCreate make implement these tables, and so do the decoders of the
 * decoder manager and the processing objects (QM_DecMgr.h,
 * QM_DataProcess.h); what is said of a slide below is what a host sees.
 *
 * Every slot accepts any argument values without harm and answers the
 * documented value; none throws. A handle is used from one thread at a
 * time, and no slot may be called once the object is destroyed.
 *
 * flag (SeekTime and SeekFrame): reserved. Callers pass 1: the slide passes
 * 1 to every decoder and processing object it calls, and hosts should do the
 * same. Slides and the decoder manager's decoders ignore it; a processing
 * object hands it on unchanged to the decoder it wraps.
 *
 * Pointers a slot returns (GetAudioInfo, GetVideoInfo, GetFrame,
 * CurrentFrame) are owned by the object: the caller neither writes nor frees
 * them, and each one's lifetime is given at its slot.
 * ------------------------------------------------------------------------ */

typedef struct SDAudioDecoder SDAudioDecoder;
typedef struct SDVideoDecoder SDVideoDecoder;

/* gcc applies thiscall to these pointers to plain functions, as it should,
 * but warns that they are no member functions. */
#if defined(__GNUC__) && defined(_WIN32) && !defined(_WIN64)
#  define SD_THISCALL_IN_C 1
#  pragma GCC diagnostic push
#  pragma GCC diagnostic ignored "-Wattributes"
#endif

typedef struct SDAudioDecoderVtbl {
    /* Slot 0. Destroys the object with everything it holds; when flags & 1
     * also frees its storage (other bits are ignored). Returns the object's
     * address, which is invalid afterwards. Hosts destroy a slide through
     * SDAudioDestroy, which passes 1. */
    void* (SD_THISCALL* Destroy)(SDAudioDecoder* self, uint32_t flags);
    /* Slot 1. Releases the sources, decoders and buffers; the object itself
     * lives until it is destroyed. A slide refuses sources from then on and
     * no source plays. A second call does nothing. */
    void (SD_THISCALL* Close)(SDAudioDecoder* self);
    /* Slot 2. On an audio slide, Control(self, SD_AUDIO_CONTROL_CONVERTER,
     * mode, 0) chooses its sample converter (see SD_AUDIO_CONTROL_CONVERTER);
     * on a decoder, SD_AUDIO_CONTROL_MONO asks for mono. Every other call is
     * reserved: it answers 0 and changes nothing. */
    int32_t (SD_THISCALL* Control)(SDAudioDecoder* self, int32_t a, int32_t b, int32_t c);
    /* Slot 3. Moves the read position to `seconds` from the start of the
     * stream and returns the position reached in seconds, as GetOffset
     * reports it; less than `seconds` when the stream ends before. A slide
     * answers as SDSeek (which calls this slot). */
    double (SD_THISCALL* Seek)(SDAudioDecoder* self, double seconds);
    /* Slot 4. Writes up to `count` samples into buffer (16-bit, channels
     * interleaved; count counts samples, not frames) and returns how many
     * were written: fewer than count only at the end of the stream, 0 at the
     * end, for a count of 0 or less, or a null buffer. A slide answers as
     * SDGetNextSamples (which calls this slot). */
    int32_t (SD_THISCALL* GetNextSamples)(SDAudioDecoder* self, int16_t* buffer, int32_t count);
    /* Slot 5. The read position in seconds. */
    double (SD_THISCALL* GetOffset)(SDAudioDecoder* self);
    /* Slot 6. The stream's description: never null, owned by the object and
     * valid until it is destroyed. The record shows later changes (a
     * slide's Duration and CapsFlag grow as sources are added). */
    const AudioInfo* (SD_THISCALL* GetAudioInfo)(SDAudioDecoder* self);
} SDAudioDecoderVtbl;

struct SDAudioDecoder {
    const SDAudioDecoderVtbl* lpVtbl;
};

typedef struct SDVideoDecoderVtbl {
    /* Slot 0. As the audio table's: destroys the object, frees its storage
     * when flags & 1, returns its address. Hosts destroy a slide through
     * SDVideoDestroy, which passes 1. */
    void* (SD_THISCALL* Destroy)(SDVideoDecoder* self, uint32_t flags);
    /* Slot 1. A slide: releases its black frame and stops stepping
     * (NextFrame answers -1 from then on); seeks still move, GetFrame is
     * null where no clip is shown, and sources are refused. A decoder or
     * processing object: releases its decoding state and buffers. A second
     * call does nothing. */
    void (SD_THISCALL* Close)(SDVideoDecoder* self);
    /* Slot 2. Requests named by a (the SD_CONTROL_* constants below); every
     * other a is reserved: answers 0 and changes nothing, whatever b and c
     * are. A video slide answers SD_CONTROL_READ_AHEAD; the decoder
     * manager's decoders and processing objects answer
     * SD_CONTROL_ANY_THREAD and SD_CONTROL_KEEP_FRAMES. */
    int32_t (SD_THISCALL* Control)(SDVideoDecoder* self, int32_t a, int32_t b, int32_t c);
    /* Slot 3. The stream's description: never null, owned by the object and
     * valid until it is destroyed. A slide's: the output Width, Height and
     * FrameRate, the format's Extra1 and Extra2, TotalFrames the latest clip
     * end in output frames, CapsFlag the OR of its sources' CapsFlag. */
    const VideoInfo* (SD_THISCALL* GetVideoInfo)(SDVideoDecoder* self);
    /* Slot 4. The same as GetFrame (slot 7). */
    const SDBitmapInfoHeader* (SD_THISCALL* CurrentFrame)(SDVideoDecoder* self);
    /* Slot 5. Moves to the frame at `seconds` and returns the time of the
     * position reached. A slide answers `seconds` itself, or the end of the
     * timeline when it lies past it; a negative time counts as 0, NaN moves
     * nothing and answers the current position's time, and a slide with no
     * usable frame rate answers 0.0. flag: reserved, pass 1 (see above). */
    double (SD_THISCALL* SeekTime)(SDVideoDecoder* self, double seconds, int32_t flag);
    /* Slot 6. Moves to frame `frame` and returns the index reached. A slide
     * counts output frames and answers `frame`, TotalFrames when it lies
     * past the end, or 0 for a negative frame (and with no usable frame
     * rate). flag: reserved, pass 1 (see above). */
    int32_t (SD_THISCALL* SeekFrame)(SDVideoDecoder* self, int32_t frame, int32_t flag);
    /* Slot 7. The frame at the current position: a SDBitmapInfoHeader
     * followed at once by its pixels (YV12 from a slide, see
     * SDBitmapInfoHeader). Owned by the object (or by the decoder of the
     * clip shown) and valid until the next SeekTime, SeekFrame, NextFrame,
     * Close or Destroy: ask again after each. A slide shows its black frame
     * where no clip is; null when there is no frame (a clip whose decoder
     * could not be opened, or after Close where no clip is shown). */
    const SDBitmapInfoHeader* (SD_THISCALL* GetFrame)(SDVideoDecoder* self);
    /* Slot 8. The index of the current position (output frames for a
     * slide). */
    int32_t (SD_THISCALL* GetFrameIndex)(SDVideoDecoder* self);
    /* Slot 9. Steps one frame and returns the new index, or -1 without
     * moving at the end of the stream (for a slide, at TotalFrames) or after
     * Close. */
    int32_t (SD_THISCALL* NextFrame)(SDVideoDecoder* self);
} SDVideoDecoderVtbl;

struct SDVideoDecoder {
    const SDVideoDecoderVtbl* lpVtbl;
};

#ifdef SD_THISCALL_IN_C
#  pragma GCC diagnostic pop
#  undef SD_THISCALL_IN_C
#endif

/* ------------------------------------------------------------------------
 * Exported functions (ordinals in brackets)
 * ------------------------------------------------------------------------ */

/* [1] Creates an audio slide with the given output format (copied). Returns
 * null for a null format, for a channel count other than 0 (the first
 * source's), 1 or 2 (logged), or when the slide cannot be allocated
 * (logged). */
SD_API SDAudioDecoder* SD_CALL SDAudioCreate(const AudioOutputFormat* format);

/* [2] and [11] Destroys a slide of either kind, with everything it holds.
 * A null handle does nothing. The handle is invalid afterwards. */
SD_API void SD_CALL SDAudioDestroy(void* handle);

/* Results of SDAddAudioSource and SDAddVideoSource. */
#define SD_SOURCE_REFUSED 0
#define SD_SOURCE_ADDED 1

/* [3] Adds an audio source (path and record are copied). Returns
 * SD_SOURCE_ADDED (1), or SD_SOURCE_REFUSED (0): null handle, path or
 * record; the slide has started reading or was closed; the file cannot be
 * described or is shorter than 0.001 s (logged). */
SD_API int32_t SD_CALL SDAddAudioSource(SDAudioDecoder* handle, const SDChar16* path,
                                        const AudioSourceParams* params);

/* [4] Moves the read position to the given time on the timeline and returns
 * the position reached in seconds. -1.0 for a null handle. A slide holding a
 * source with a non-zero CapsFlag does not move and answers its position. */
SD_API double SD_CALL SDSeek(SDAudioDecoder* handle, double seconds);

/* [5] Fills buffer with up to count samples (16-bit, channels interleaved;
 * count counts samples, not frames) and returns how many were produced: 0 at
 * the end of the timeline, for a null handle or a count of 0 or less. The
 * first call fixes the timeline: sources are refused from then on. */
SD_API int32_t SD_CALL SDGetNextSamples(SDAudioDecoder* handle, int16_t* buffer, int32_t count);

/* [6] The read position in seconds; -1.0 for a null handle. */
SD_API double SD_CALL SDGetOffset(SDAudioDecoder* handle);

/* [7] The slide's stream description, owned by the slide and valid until it
 * is destroyed; it shows later changes (Duration, CapsFlag). Null for a null
 * handle. */
SD_API const AudioInfo* SD_CALL SDGetAudioInfo(SDAudioDecoder* handle);

/* [10] Creates a video slide with the given output format (copied). Returns
 * null for a null format, or when the slide cannot be allocated (logged).
 * Read it through the handle's table: SeekFrame/SeekTime, GetFrame,
 * NextFrame (-1 at the end), GetVideoInfo, Close. */
SD_API SDVideoDecoder* SD_CALL SDVideoCreate(const VideoOutputFormat* format);

/* [11] The same function as SDAudioDestroy. */
SD_API void SD_CALL SDVideoDestroy(void* handle);

/* [12] Adds a video source (path and record are copied). Returns
 * SD_SOURCE_ADDED (1), or SD_SOURCE_REFUSED (0): null handle, path or
 * record; the slide has started or was closed; the file cannot be described
 * or has no frames (logged). */
SD_API int32_t SD_CALL SDAddVideoSource(SDVideoDecoder* handle, const SDChar16* path,
                                        const VideoSourceParams* params);

/* ------------------------------------------------------------------------
 * What the log says about a source
 *
 * The library answers a refusal with a value; the reason is in the log. A
 * host that receives the log's lines (QM_LogSetCallback) learns it this way:
 * - SDAddAudioSource and SDAddVideoSource first write the source's record
 *   on a line whose message begins with SD_LOG_AUDIO_SOURCE_RECORD or
 *   SD_LOG_VIDEO_SOURCE_RECORD. Every other line written until the call
 *   returns is what the library and the decoder manager found: on a
 *   refusal, why. The decoder manager's line that says why it could not
 *   read the file, and the slide's own line that refuses the source, come
 *   at the error level (QM_LOG_LEVEL_ERROR, written through LogError);
 *   every other line at trace level (docs/log.md lists them).
 * - A clip opens its source only when the timeline reaches it. A source
 *   that cannot be opened then (deleted or made unreadable since it was
 *   added) writes a line whose message begins with SD_LOG_AUDIO_CLIP_UNOPENED
 *   or SD_LOG_VIDEO_CLIP_UNOPENED followed by the source's path and "]"; the
 *   clip then gives silence or black.
 * These beginnings are part of the library's behaviour and do not change
 * within a major version. (The message is the line after its time stamp and
 * level, see QM_LogSink.h.)
 * ------------------------------------------------------------------------ */
#define SD_LOG_AUDIO_SOURCE_RECORD "AddAudioSource["
#define SD_LOG_VIDEO_SOURCE_RECORD "AddVideoSource["
#define SD_LOG_AUDIO_CLIP_UNOPENED "AudioClip::Create audio decoder faild. file name["
#define SD_LOG_VIDEO_CLIP_UNOPENED "VideoClip::Create video decoder faild. file name["

/* ------------------------------------------------------------------------
 * Layout checks
 * ------------------------------------------------------------------------ */
#ifdef __cplusplus
#  define SD_STATIC_ASSERT(c, m) static_assert(c, m)
#elif defined(__GNUC__)
/* __extension__: accepted in C99 -pedantic builds too (mingw's C library,
 * unlike glibc, has no C99 fallback of its own). */
#  define SD_STATIC_ASSERT(c, m) __extension__ _Static_assert(c, m)
#else
#  define SD_STATIC_ASSERT(c, m) _Static_assert(c, m)
#endif
#define SD_CHECK_OFFSET(T, f, o) SD_STATIC_ASSERT(offsetof(T, f) == (o), #T "." #f)

SD_STATIC_ASSERT(sizeof(AudioInfo) == 32, "AudioInfo size");
SD_CHECK_OFFSET(AudioInfo, SampleRate, 0);
SD_CHECK_OFFSET(AudioInfo, Channels, 4);
SD_CHECK_OFFSET(AudioInfo, BitsPerSample, 8);
SD_CHECK_OFFSET(AudioInfo, BytesPerSecond, 12);
SD_CHECK_OFFSET(AudioInfo, Duration, 16);
SD_CHECK_OFFSET(AudioInfo, CapsFlag, 24);
SD_CHECK_OFFSET(AudioInfo, Reserved, 28);

SD_STATIC_ASSERT(sizeof(VideoInfo) == 40, "VideoInfo size");
SD_CHECK_OFFSET(VideoInfo, Width, 0);
SD_CHECK_OFFSET(VideoInfo, Height, 4);
SD_CHECK_OFFSET(VideoInfo, FrameRate, 8);
SD_CHECK_OFFSET(VideoInfo, TotalFrames, 16);
SD_CHECK_OFFSET(VideoInfo, Reserved1, 20);
SD_CHECK_OFFSET(VideoInfo, Reserved2, 24);
SD_CHECK_OFFSET(VideoInfo, Extra1, 28);
SD_CHECK_OFFSET(VideoInfo, Extra2, 32);
SD_CHECK_OFFSET(VideoInfo, CapsFlag, 36);

SD_STATIC_ASSERT(sizeof(SDBitmapInfoHeader) == 40, "SDBitmapInfoHeader size");
SD_CHECK_OFFSET(SDBitmapInfoHeader, biWidth, 4);
SD_CHECK_OFFSET(SDBitmapInfoHeader, biHeight, 8);
SD_CHECK_OFFSET(SDBitmapInfoHeader, biPlanes, 12);
SD_CHECK_OFFSET(SDBitmapInfoHeader, biBitCount, 14);
SD_CHECK_OFFSET(SDBitmapInfoHeader, biCompression, 16);
SD_CHECK_OFFSET(SDBitmapInfoHeader, biSizeImage, 20);
SD_CHECK_OFFSET(SDBitmapInfoHeader, biXPelsPerMeter, 24);
SD_CHECK_OFFSET(SDBitmapInfoHeader, biYPelsPerMeter, 28);
SD_CHECK_OFFSET(SDBitmapInfoHeader, biClrUsed, 32);
SD_CHECK_OFFSET(SDBitmapInfoHeader, biClrImportant, 36);

SD_STATIC_ASSERT(sizeof(AudioOutputFormat) == 16, "AudioOutputFormat size");
SD_CHECK_OFFSET(AudioOutputFormat, Channels, 4);
SD_CHECK_OFFSET(AudioOutputFormat, BitsPerSample, 8);
SD_CHECK_OFFSET(AudioOutputFormat, Reserved, 12);

SD_STATIC_ASSERT(sizeof(AudioSourceParams) == 144, "AudioSourceParams size");
SD_CHECK_OFFSET(AudioSourceParams, dStart, 0);
SD_CHECK_OFFSET(AudioSourceParams, dEnd, 8);
SD_CHECK_OFFSET(AudioSourceParams, dTrimFrom, 16);
SD_CHECK_OFFSET(AudioSourceParams, dTrimTo, 24);
SD_CHECK_OFFSET(AudioSourceParams, Volum, 32);
SD_CHECK_OFFSET(AudioSourceParams, Reserved1, 36);
SD_CHECK_OFFSET(AudioSourceParams, DecMod, 120);
SD_CHECK_OFFSET(AudioSourceParams, Type, 124);
SD_CHECK_OFFSET(AudioSourceParams, Track, 128);
SD_CHECK_OFFSET(AudioSourceParams, Reserved2, 132);

SD_STATIC_ASSERT(sizeof(VideoOutputFormat) == 1080, "VideoOutputFormat size");
SD_CHECK_OFFSET(VideoOutputFormat, Height, 4);
SD_CHECK_OFFSET(VideoOutputFormat, FrameRate, 8);
SD_CHECK_OFFSET(VideoOutputFormat, ConvertMode, 16);
SD_CHECK_OFFSET(VideoOutputFormat, ConvertParam, 20);
SD_CHECK_OFFSET(VideoOutputFormat, Extra1, 24);
SD_CHECK_OFFSET(VideoOutputFormat, Extra2, 28);
SD_CHECK_OFFSET(VideoOutputFormat, OverlayMode, 32);
SD_CHECK_OFFSET(VideoOutputFormat, OverlayData, 36);
SD_CHECK_OFFSET(VideoOutputFormat, OverlayRect, 1060);
SD_CHECK_OFFSET(VideoOutputFormat, OverlayParam, 1076);

SD_STATIC_ASSERT(sizeof(SDRect) == 16, "SDRect size");

SD_STATIC_ASSERT(sizeof(VideoSourceParams) == 96, "VideoSourceParams size");
SD_CHECK_OFFSET(VideoSourceParams, dEnd, 8);
SD_CHECK_OFFSET(VideoSourceParams, dTrimFrom, 16);
SD_CHECK_OFFSET(VideoSourceParams, dTrimTo, 24);
SD_CHECK_OFFSET(VideoSourceParams, CropRect, 32);
SD_CHECK_OFFSET(VideoSourceParams, Brightness, 48);
SD_CHECK_OFFSET(VideoSourceParams, nContrast, 52);
SD_CHECK_OFFSET(VideoSourceParams, nSaturation, 56);
SD_CHECK_OFFSET(VideoSourceParams, uExFilterID, 60);
SD_CHECK_OFFSET(VideoSourceParams, FlipFlag, 64);
SD_CHECK_OFFSET(VideoSourceParams, DecMod, 68);
SD_CHECK_OFFSET(VideoSourceParams, Type, 72);
SD_CHECK_OFFSET(VideoSourceParams, Track, 76);
SD_CHECK_OFFSET(VideoSourceParams, SubTitle, 80);
SD_CHECK_OFFSET(VideoSourceParams, Reserved, 84);

#undef SD_CHECK_OFFSET
#undef SD_STATIC_ASSERT

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* QM_SLIDEDECODER_H */
