// The two exports of the video timeline: create a slide, add a source.
#include "video/VideoSlide.h"

#include <QM_SlideDecoder/QM_Log.h>

#include <new>

extern "C" {

// The host receives null for a null format or a failed allocation, and only the second is logged.
SD_API SDVideoDecoder* SD_CALL SDVideoCreate(const VideoOutputFormat* format)
{
    if (format == nullptr)
        return nullptr;
    // With nothrow a failed allocation gives null, so no exception crosses the C interface.
    auto* slide = new (std::nothrow) qm::VideoSlide(*format);
    if (slide == nullptr) {
        LogError(u"Allocate memory to VideoSlide failure.");
        return nullptr;
    }
    // The handle holds the address of the VideoDecoder base, so the cast to that base must come
    // before the reinterpret_cast.
    return reinterpret_cast<SDVideoDecoder*>(static_cast<VideoDecoder*>(slide));
}

SD_API std::int32_t SD_CALL SDAddVideoSource(SDVideoDecoder* handle, const SDChar16* path,
                                             const VideoSourceParams* params)
{
    if (handle == nullptr)
        return SD_SOURCE_REFUSED;
    // The downcast checks nothing at run time: the handle must come from SDVideoCreate.
    auto* slide = static_cast<qm::VideoSlide*>(AsVideoDecoder(handle));
    return slide->AddVideoSource(path, params);
}

} // extern "C"
