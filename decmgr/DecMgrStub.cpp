// Placeholder decoder manager: knows no file.
#include <QM_SlideDecoder/QM_DecMgr.h>

extern "C" {
// The four queries return the failure code without writing to the caller's struct, so whatever it
// held before the call is still there.
QM_SIBLING_API std::int32_t SD_CALL GetVideoFileInfo(const SDChar16*, VideoInfo*, std::int32_t) { return SD_FILE_INFO_FAILED; }
QM_SIBLING_API std::int32_t SD_CALL GetAudioFileInfo(const SDChar16*, AudioInfo*, std::int32_t) { return SD_FILE_INFO_FAILED; }
QM_SIBLING_API std::int32_t SD_CALL GetVideoSourceFormat(const SDChar16*, SDVideoSourceFormat*, std::int32_t) { return SD_FILE_INFO_FAILED; }
QM_SIBLING_API std::int32_t SD_CALL GetAudioSourceFormat(const SDChar16*, SDAudioSourceFormat*, std::int32_t) { return SD_FILE_INFO_FAILED; }
// The int32_t pointer is left unwritten, so null is the one sign of failure here.
QM_SIBLING_API VideoDecoder* SD_CALL CreateVideoDecoder(const SDChar16*, std::int32_t*, std::int32_t, std::int32_t) { return nullptr; }
// Nothing to release, since CreateVideoDecoder never hands out an object.
QM_SIBLING_API void SD_CALL DestroyVideoDecoder(VideoDecoder*) {}
QM_SIBLING_API AudioDecoder* SD_CALL CreateAudioDecoder(const SDChar16*, std::int32_t*, std::int32_t, std::int32_t) { return nullptr; }
QM_SIBLING_API void SD_CALL DestroyAudioDecoder(AudioDecoder*) {}
}
