// The decoder manager's entry points, on FFmpeg.
//
// Type and Track: the create functions receive the address of a source
// record's Type field, with Track right after it. Type is reserved (every
// value opens the file with FFmpeg); Track picks the stream: 0 is the one
// FFmpeg takes as the file's default, n > 0 the n-th of the others of the
// same kind in file order. The information queries describe Track 0.
//
// Mode: 1 decodes on the calling thread only; every other value lets FFmpeg
// decode on threads of its own: as many as CreateVideoDecoder's threads
// says, or as many as it sees fit (0). The information queries,
// which decode only what the description needs, always use the calling
// thread alone.
#include "AudioScanCache.h"
#include "FileAudioDecoder.h"
#include "FileVideoDecoder.h"
#include "SourceFormat.h"

#include <QM_SlideDecoder/QM_DecMgr.h>
#include <common/RefusalLog.h>
#include <common/Utf16.h>

#include <cstring>
#include <string>

namespace {

// What an information query opens the file with: the default stream, and no
// decoding threads to start for the one frame it decodes.
constexpr std::int32_t kSingleThreaded = 1;

// Track follows Type directly in both source records.
std::int32_t TrackOf(const std::int32_t* type)
{
    return type == nullptr ? 0 : type[1];
}

bool Utf8Path(const SDChar16* path, std::string& utf8)
{
    if (qm::utf16::PathToUtf8(path, utf8))
        return true;
    qm::LogRefusal(u"DecMgr: refused a path that is empty or not valid UTF-16.");
    return false;
}

} // namespace

extern "C" {

QM_SIBLING_API std::int32_t SD_CALL GetVideoFileInfo(const SDChar16* path, VideoInfo* info, std::int32_t)
{
    std::string utf8;
    if (info == nullptr || !Utf8Path(path, utf8))
        return SD_FILE_INFO_FAILED;
    decmgr::FileVideoDecoder* decoder = decmgr::FileVideoDecoder::Create(utf8, path, {AVMEDIA_TYPE_VIDEO, 0, kSingleThreaded, true});
    if (decoder == nullptr)
        return SD_FILE_INFO_FAILED;
    std::memcpy(info, decoder->GetVideoInfo(), sizeof *info);
    decoder->Destroy(1);
    return SD_FILE_INFO_OK;
}

QM_SIBLING_API std::int32_t SD_CALL GetAudioFileInfo(const SDChar16* path, AudioInfo* info, std::int32_t)
{
    std::string utf8;
    if (info == nullptr || !Utf8Path(path, utf8))
        return SD_FILE_INFO_FAILED;
    // A file described or opened before, unchanged since, is not read again.
    decmgr::FileIdentity file;
    decmgr::AudioScan known;
    if (decmgr::IdentifyPath(utf8, file) && decmgr::FindAudioScan(file, 0, known)) {
        std::memcpy(info, &known.info, sizeof *info);
        return SD_FILE_INFO_OK;
    }
    decmgr::FileAudioDecoder* decoder = decmgr::FileAudioDecoder::Create(utf8, path, {AVMEDIA_TYPE_AUDIO, 0, kSingleThreaded, true});
    if (decoder == nullptr)
        return SD_FILE_INFO_FAILED;
    std::memcpy(info, decoder->GetAudioInfo(), sizeof *info);
    decoder->Destroy(1);
    return SD_FILE_INFO_OK;
}

QM_SIBLING_API VideoDecoder* SD_CALL CreateVideoDecoder(const SDChar16* path, std::int32_t* type,
                                                        std::int32_t threads, std::int32_t mode)
{
    std::string utf8;
    if (!Utf8Path(path, utf8))
        return nullptr;
    return decmgr::FileVideoDecoder::Create(utf8, path, {AVMEDIA_TYPE_VIDEO, TrackOf(type), mode, threads});
}

QM_SIBLING_API void SD_CALL DestroyVideoDecoder(VideoDecoder* decoder)
{
    if (decoder != nullptr)
        decoder->Destroy(1);
}

QM_SIBLING_API AudioDecoder* SD_CALL CreateAudioDecoder(const SDChar16* path, std::int32_t* type,
                                                        std::int32_t, std::int32_t mode)
{
    std::string utf8;
    if (!Utf8Path(path, utf8))
        return nullptr;
    return decmgr::FileAudioDecoder::Create(utf8, path, {AVMEDIA_TYPE_AUDIO, TrackOf(type), mode});
}

QM_SIBLING_API void SD_CALL DestroyAudioDecoder(AudioDecoder* decoder)
{
    if (decoder != nullptr)
        decoder->Destroy(1);
}

QM_SIBLING_API std::int32_t SD_CALL GetVideoSourceFormat(const SDChar16* path, SDVideoSourceFormat* format,
                                                         std::int32_t)
{
    std::string utf8;
    if (format == nullptr || !Utf8Path(path, utf8))
        return SD_FILE_INFO_FAILED;
    decmgr::FileVideoDecoder* decoder = decmgr::FileVideoDecoder::Create(utf8, path, {AVMEDIA_TYPE_VIDEO, 0, kSingleThreaded});
    if (decoder == nullptr)
        return SD_FILE_INFO_FAILED;
    decmgr::DescribeVideoSource(*decoder, *format);
    decoder->Destroy(1);
    return SD_FILE_INFO_OK;
}

QM_SIBLING_API std::int32_t SD_CALL GetAudioSourceFormat(const SDChar16* path, SDAudioSourceFormat* format,
                                                         std::int32_t)
{
    std::string utf8;
    if (format == nullptr || !Utf8Path(path, utf8))
        return SD_FILE_INFO_FAILED;
    const auto source = decmgr::MediaSource::Open(utf8, path, {AVMEDIA_TYPE_AUDIO, 0, kSingleThreaded});
    if (!source)
        return SD_FILE_INFO_FAILED;
    decmgr::DescribeAudioSource(*source, *format);
    return SD_FILE_INFO_OK;
}

} // extern "C"
