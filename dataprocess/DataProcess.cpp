// The exported functions of the processing library.
#include "Registry.h"
#include "VideoProcessor.h"

#include <QM_SlideDecoder/QM_DataProcess.h>
#include <QM_SlideDecoder/QM_Log.h>

namespace {

using qm::dp::VideoProcessor;

// Runs set on the live processing object at processor: SD_PROCESS_TAKEN when
// the setting was taken, SD_PROCESS_IGNORED when it was ignored or processor
// is not a live object.
template <class Set>
std::int32_t WithProcessor(VideoDecoder* processor, const char16_t* operation, Set set) noexcept
{
    // The lookup comes before any call through the pointer, so a pointer the registry does not
    // know never reaches a VideoProcessor method.
    VideoProcessor* live = qm::dp::FindLive(processor);
    if (live == nullptr) {
        LogTrace(u"VideoProcessor::%s not a processing object, ignored.", operation);
        return SD_PROCESS_IGNORED;
    }
    // A setting the object refuses and an object that is not live give the caller the same result;
    // only the trace line above tells them apart.
    return set(*live) ? SD_PROCESS_TAKEN : SD_PROCESS_IGNORED;
}

} // namespace

extern "C" {

QM_SIBLING_API VideoDecoder* SD_CALL CreateVideoProcessor(VideoDecoder* decoder, const SDProcessFormat* format)
{
    // There is no object to look up yet, so this bypasses WithProcessor and hands back whatever
    // Create returns, null included.
    return VideoProcessor::Create(decoder, format);
}

QM_SIBLING_API std::int32_t SD_CALL DestroyVideoProcessor(VideoDecoder* processor)
{
    return WithProcessor(processor, u"DestroyVideoProcessor", [](VideoProcessor& p) {
        // WithProcessor reads only the returned bool after this, not the object, so Destroy may
        // end the object's life here.
        p.Destroy(1);
        return true;
    });
}

QM_SIBLING_API std::int32_t SD_CALL SetCrop(VideoDecoder* processor, const SDRect* rect)
{
    // The lambda runs before this function returns, so capturing the caller's pointer rather than
    // a copy of the rectangle is enough here.
    return WithProcessor(processor, u"SetCrop", [rect](VideoProcessor& p) { return p.SetCrop(rect); });
}

QM_SIBLING_API std::int32_t SD_CALL SetBrightness(VideoDecoder* processor, std::int32_t value)
{
    // The value goes on as given; any range limit is left to the object.
    return WithProcessor(processor, u"SetBrightness", [value](VideoProcessor& p) { return p.SetBrightness(value); });
}

QM_SIBLING_API std::int32_t SD_CALL SetContrast(VideoDecoder* processor, std::int32_t value)
{
    return WithProcessor(processor, u"SetContrast", [value](VideoProcessor& p) { return p.SetContrast(value); });
}

QM_SIBLING_API std::int32_t SD_CALL SetSaturation(VideoDecoder* processor, std::int32_t value)
{
    return WithProcessor(processor, u"SetSaturation", [value](VideoProcessor& p) { return p.SetSaturation(value); });
}

QM_SIBLING_API std::int32_t SD_CALL SetOverlay(VideoDecoder* processor, std::int32_t mode, const void* data,
                                               const std::int32_t* rect, std::int32_t param)
{
    // The capture copies the two pointers, not the data behind them.
    return WithProcessor(processor, u"SetOverlay",
                         [=](VideoProcessor& p) { return p.SetOverlay(mode, data, rect, param); });
}

QM_SIBLING_API std::int32_t SD_CALL SetExFilter(VideoDecoder* processor, std::int32_t id)
{
    // The id stays a plain integer here, so an unknown one reaches the object, and a false from it
    // becomes SD_PROCESS_IGNORED.
    return WithProcessor(processor, u"SetExFilter", [id](VideoProcessor& p) { return p.SetExFilter(id); });
}

QM_SIBLING_API std::int32_t SD_CALL SetFlip(VideoDecoder* processor, std::int32_t flag)
{
    return WithProcessor(processor, u"SetFlip", [flag](VideoProcessor& p) { return p.SetFlip(flag); });
}

} // extern "C"
