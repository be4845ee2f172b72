// QM_DataProcess, the video processing library: a processing object wraps a
// video decoder and presents its frames after processing, with the same
// frame timing (seeks and steps go to the wrapped decoder).
//
// The slide library examines no result but that of CreateVideoProcessor;
// the setters answer 0 when the setting was taken and non-zero when it was
// ignored, for hosts and tests that care.
#ifndef QM_DATAPROCESS_H
#define QM_DATAPROCESS_H

#include "QM_Decoder.hpp"
#include "QM_SiblingApi.h"

extern "C" {

// The format block: the output frame the processing object delivers.
struct SDProcessFormat {
    std::int32_t Width;
    std::int32_t Height;
    std::int32_t ConvertParam;
    std::int32_t ConvertMode;
};

// [1] Wraps decoder. format may be null (keep the decoder's size); the block
// is the caller's and may be released as soon as the call returns. Returns a
// new processing object, or null. The decoder stays the caller's: it is
// released after the processing object.
QM_SIBLING_API VideoDecoder* SD_CALL CreateVideoProcessor(VideoDecoder* decoder,
                                                          const SDProcessFormat* format);

// [2] Releases a processing object from CreateVideoProcessor, after its
// Close. Does not touch the wrapped decoder.
QM_SIBLING_API std::int32_t SD_CALL DestroyVideoProcessor(VideoDecoder* processor);

// [5] Crop to a rectangle of source pixels. rect points into the caller's
// record, which stays unchanged while the processing object lives.
QM_SIBLING_API std::int32_t SD_CALL SetCrop(VideoDecoder* processor, const SDRect* rect);
// [6], [7], [8] Colour settings, -100 to 100; 0 leaves the picture unchanged.
QM_SIBLING_API std::int32_t SD_CALL SetBrightness(VideoDecoder* processor, std::int32_t value);
QM_SIBLING_API std::int32_t SD_CALL SetContrast(VideoDecoder* processor, std::int32_t value);
QM_SIBLING_API std::int32_t SD_CALL SetSaturation(VideoDecoder* processor, std::int32_t value);
// [9] Overlay. data points at the 1024 bytes of VideoOutputFormat's
// OverlayData, rect at its OverlayRect (x, y, width, height) or is null.
QM_SIBLING_API std::int32_t SD_CALL SetOverlay(VideoDecoder* processor, std::int32_t mode,
                                               const void* data, const std::int32_t* rect,
                                               std::int32_t param);
// [13] An extra filter by id; 0 = none.
QM_SIBLING_API std::int32_t SD_CALL SetExFilter(VideoDecoder* processor, std::int32_t id);
// [14] Flip; 0 = none.
QM_SIBLING_API std::int32_t SD_CALL SetFlip(VideoDecoder* processor, std::int32_t flag);

} // extern "C"

#endif // QM_DATAPROCESS_H
