// Placeholder processing library: makes no processing object.
#include <QM_SlideDecoder/QM_DataProcess.h>

extern "C" {
// Callers linked to this library must be ready for null, which they get for every decoder and
// format.
QM_SIBLING_API VideoDecoder* SD_CALL CreateVideoProcessor(VideoDecoder*, const SDProcessFormat*) { return nullptr; }
// The pointer is not looked at, so null gives 1 as well.
QM_SIBLING_API std::int32_t SD_CALL DestroyVideoProcessor(VideoDecoder*) { return 1; }
QM_SIBLING_API std::int32_t SD_CALL SetCrop(VideoDecoder*, const SDRect*) { return 1; }
QM_SIBLING_API std::int32_t SD_CALL SetBrightness(VideoDecoder*, std::int32_t) { return 1; }
QM_SIBLING_API std::int32_t SD_CALL SetContrast(VideoDecoder*, std::int32_t) { return 1; }
QM_SIBLING_API std::int32_t SD_CALL SetSaturation(VideoDecoder*, std::int32_t) { return 1; }
// Neither data nor rect is read, and the result is 1 for every mode, so it tells nothing about the
// arguments.
QM_SIBLING_API std::int32_t SD_CALL SetOverlay(VideoDecoder*, std::int32_t, const void*, const std::int32_t*, std::int32_t) { return 1; }
QM_SIBLING_API std::int32_t SD_CALL SetExFilter(VideoDecoder*, std::int32_t) { return 1; }
QM_SIBLING_API std::int32_t SD_CALL SetFlip(VideoDecoder*, std::int32_t) { return 1; }
}
