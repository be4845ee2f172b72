#include "StreamSeconds.h"

#include <QM_SlideDecoder/QM_Decoder.hpp>

namespace render {

double AudioSeconds(SDAudioDecoder* audio)
{
    return audio != nullptr ? SDGetAudioInfo(audio)->Duration : 0.0;
}

double VideoSeconds(SDVideoDecoder* video)
{
    if (video == nullptr)
        return 0.0;
    const VideoInfo* info = AsVideoDecoder(video)->GetVideoInfo();
    return info->FrameRate > 0.0 ? info->TotalFrames / info->FrameRate : 0.0;
}

} // namespace render
