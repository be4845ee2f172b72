// QM_DataProcess, the video processing library: a processing object wraps a
// video decoder and presents its frames after processing, with the same
// frame timing (seeks and steps go to the wrapped decoder).
//
// Frames. Input frames are the 40-byte SDBitmapInfoHeader followed by tightly
// packed YV12 pixels (Y plane, then V, then U), as the decoder manager
// delivers them; output frames have the same layout at the output size
// (biCompression "YV12", biBitCount 12, biSizeImage = W*H + 2*((W+1)/2)*((H+1)/2)).
// A frame in any other format, or one whose biSizeImage is too small for
// its size, gives a null frame (logged once per processing object).
//
// Processing order, for every frame:
//   1. crop      the crop rectangle of source pixels (SetCrop);
//   2. scale     to the output size, fitted by the fit mode (format block);
//   3. colour    brightness, contrast, saturation;
//   4. filter    the extra filter (SetExFilter);
//   5. flip      (SetFlip);
//   6. overlay   the image (SetOverlay), placed in output pixels.
// Steps 3 to 5 work on the picture only: the black bars of the fit-inside
// mode stay black and the picture is mirrored within its own rectangle. The
// overlay is never flipped or recoloured.
//
// Timing. SeekTime, SeekFrame and NextFrame go to the wrapped decoder and
// return its results unchanged (the flag is passed on); GetFrameIndex is
// the decoder's. The frame of a position is processed once, at the first
// GetFrame (or CurrentFrame) after the positioning call, and the same
// buffer is returned until the next positioning call, Close, or a setting
// change (which reprocesses the current position at the next GetFrame).
// GetFrame is null when the decoder's frame is null. GetVideoInfo is the
// decoder's description with Width and Height of the output. Control
// answers 0.
//
// Close releases the object's buffers and lets go of the wrapped decoder:
// afterwards SeekTime answers 0.0, SeekFrame 0, NextFrame and GetFrameIndex
// -1, GetFrame null, and the decoder is not called again. Close never
// closes or releases the decoder; its owner does, after DestroyVideoProcessor.
//
// Results. The slide library examines no result but that of
// CreateVideoProcessor; the setters answer SD_PROCESS_TAKEN (0) when the
// setting was taken and SD_PROCESS_IGNORED (1) when it was ignored (the
// reason is logged through QM_Log), for hosts and tests that care. Every
// function accepts any argument without harm: a processing object argument
// that is not a live object of this library (null, a decoder, one already
// released) is refused with a log line.
//
// Threads. One processing object is used from one thread at a time;
// distinct objects may be used from different threads.
#ifndef QM_DATAPROCESS_H
#define QM_DATAPROCESS_H

#include <QM_SlideDecoder/QM_SiblingApi.h>

#ifdef __cplusplus
extern "C" {
#endif

// Fit modes, the ConvertParam of the format block: how the cropped picture
// meets an output of another shape. Pixels are square on both sides (the
// decoder manager delivers square pixels), so the two modes that keep the
// aspect ratio keep a circle round. A zeroed block keeps the shape; other
// values fit inside as well (logged).
enum {
    SD_FIT_INSIDE = 0,  // keep the aspect ratio; black bars on two sides
    SD_FIT_STRETCH = 1, // fill the output; the aspect ratio changes
    SD_FIT_FILL = 2,    // keep the aspect ratio; fill, trimming two sides
};

// Scaling quality, the ConvertMode of the format block. 0 and other values
// are bicubic (other values logged). For the few pairs of sizes the chosen
// filter cannot serve (a strong reduction one way with an enlargement the
// other), area averaging takes its place, logged once.
enum {
    SD_SCALE_DEFAULT = 0,
    SD_SCALE_FAST_BILINEAR = 1,
    SD_SCALE_BILINEAR = 2,
    SD_SCALE_BICUBIC = 3,
    SD_SCALE_LANCZOS = 4,
};

// Extra filters, by the id of SetExFilter.
enum {
    SD_FILTER_NONE = 0,
    SD_FILTER_GREYSCALE = 1, // chroma neutral, luma kept
    SD_FILTER_SEPIA = 2,     // luma kept, chroma a warm brown (U 111, V 145)
    SD_FILTER_NEGATIVE = 3,  // luma 251 - Y (16 <-> 235), chroma 256 - C
    SD_FILTER_BLUR = 4,      // 3x3 [1 2 1] x [1 2 1] / 16 on every plane
    SD_FILTER_SHARPEN = 5,   // unsharp mask with that kernel, luma only
};

// Flip flags of SetFlip.
enum {
    SD_FLIP_NONE = 0,
    SD_FLIP_HORIZONTAL = 1,
    SD_FLIP_VERTICAL = 2,
    SD_FLIP_BOTH = 3,
};

// Overlay modes of SetOverlay.
enum {
    SD_OVERLAY_NONE = 0,  // removes the overlay
    SD_OVERLAY_IMAGE = 1, // an image file
};

// Output frames are limited to this many pixels a side, overlay rectangles
// to this many pixels in all (4096 x 4096).
enum { SD_PROCESS_MAX_SIDE = 16384, SD_PROCESS_MAX_OVERLAY_PIXELS = 4096 * 4096 };

// The format block: the output frame the processing object delivers.
typedef struct SDProcessFormat {
    int32_t Width;        // output width; <= 0: the cropped source's
    int32_t Height;       // output height; <= 0: the cropped source's
    int32_t ConvertParam; // SD_FIT_*
    int32_t ConvertMode;  // SD_SCALE_*
} SDProcessFormat;

// Results of the setters and of DestroyVideoProcessor.
enum {
    SD_PROCESS_TAKEN = 0,   // the setting was taken; the object was released
    SD_PROCESS_IGNORED = 1, // ignored (logged): a bad value, or not a live processing object
};

// [1] Wraps decoder. format may be null: the output keeps the size of the
// (cropped) source, bicubic. The block is the caller's and may be
// released as soon as the call returns. Returns a new processing object, or
// null (logged) for a null decoder, a Width or Height above
// SD_PROCESS_MAX_SIDE, or no memory. The decoder stays the caller's and
// must outlive the processing object: it is released after it.
QM_SIBLING_API QM_VideoObject* SD_CALL CreateVideoProcessor(QM_VideoObject* decoder,
                                                            const SDProcessFormat* format)
    QM_SIBLING_LINK_NAME(QMDataProcess, CreateVideoProcessor);

// [2] Releases a processing object from CreateVideoProcessor, normally after
// its Close (it closes it otherwise). Does not touch the wrapped decoder.
// SD_PROCESS_TAKEN (0) when released, SD_PROCESS_IGNORED (1) for anything
// that is not a live processing object.
QM_SIBLING_API int32_t SD_CALL DestroyVideoProcessor(QM_VideoObject* processor)
    QM_SIBLING_LINK_NAME(QMDataProcess, DestroyVideoProcessor);

// [5] Crop to a rectangle of source pixels: left, top, right and bottom, the
// right and bottom edges exclusive. The rectangle is clamped to each frame;
// a rectangle that misses the frame altogether crops nothing (logged once).
// All four 0 removes the crop. Null, or an empty or inverted rectangle
// (right <= left or bottom <= top), is ignored with a log line. The record
// is copied.
QM_SIBLING_API int32_t SD_CALL SetCrop(QM_VideoObject* processor, const SDRect* rect)
    QM_SIBLING_LINK_NAME(QMDataProcess, SetCrop);

// [6], [7], [8] Colour settings, -100 to 100 (values beyond are clamped);
// 0 leaves the picture unchanged.
//   Brightness adds value x 2.19 to luma: +100 turns black (16) white (235).
//   Contrast scales luma around 128 by (100 + value) / 100 below 0 (-100 is
//   flat grey) and by 1 + value / 25 above (up to 5x).
//   Saturation scales chroma around 128 the same way, up to 3x at +100;
//   -100 is greyscale.
// Results are rounded and clamped to 0..255; contrast applies before
// brightness.
QM_SIBLING_API int32_t SD_CALL SetBrightness(QM_VideoObject* processor, int32_t value)
    QM_SIBLING_LINK_NAME(QMDataProcess, SetBrightness);
QM_SIBLING_API int32_t SD_CALL SetContrast(QM_VideoObject* processor, int32_t value)
    QM_SIBLING_LINK_NAME(QMDataProcess, SetContrast);
QM_SIBLING_API int32_t SD_CALL SetSaturation(QM_VideoObject* processor, int32_t value)
    QM_SIBLING_LINK_NAME(QMDataProcess, SetSaturation);

// [9] Overlay. mode SD_OVERLAY_IMAGE draws an image file over every frame;
// SD_OVERLAY_NONE removes the overlay; other modes are ignored (logged).
//   data: the 1024 bytes of VideoOutputFormat's OverlayData, holding the
//     image's path as null-terminated UTF-16. The image is a PNG or JPEG
//     file, chosen by its extension; it is read once, here, with the file
//     protocol only and the name taken literally.
//   rect: four int32, x, y, width and height in output pixels (it may reach
//     past the frame and is clipped), or null for the whole output frame. A
//     width or height <= 0, or more than SD_PROCESS_MAX_OVERLAY_PIXELS, is
//     refused.
//   param: the opacity in percent, clamped to 0..100, multiplied with the
//     image's own alpha channel.
// The image is scaled once to its rectangle (bicubic). A missing, unreadable
// or corrupt file, or a bad argument, leaves the previous overlay in place
// and is logged; frames are delivered as before.
QM_SIBLING_API int32_t SD_CALL SetOverlay(QM_VideoObject* processor, int32_t mode,
                                          const void* data, const int32_t* rect, int32_t param)
    QM_SIBLING_LINK_NAME(QMDataProcess, SetOverlay);

// [13] An extra filter by id (SD_FILTER_*); 0 = none. An unknown id is
// ignored (logged) and the previous filter stays.
QM_SIBLING_API int32_t SD_CALL SetExFilter(QM_VideoObject* processor, int32_t id)
    QM_SIBLING_LINK_NAME(QMDataProcess, SetExFilter);

// [14] Flip (SD_FLIP_*); 0 = none. Other values are ignored (logged).
QM_SIBLING_API int32_t SD_CALL SetFlip(QM_VideoObject* processor, int32_t flag)
    QM_SIBLING_LINK_NAME(QMDataProcess, SetFlip);

#ifdef __cplusplus
} // extern "C"
#endif

#endif // QM_DATAPROCESS_H
