/*
 * Builds the record an AudioClip plays from out of a host's path, parameters and output format.
 * The source is probed first, then its spans are worked out in seconds and in samples. Null means
 * the path was null or memory ran out; a source that is too short still comes back, but without
 * spans.
 */
#include "audio/AudioClipSource.h"

#include "ClipSpan.h"
#include "audio/AudioMath.h"

#include <common/RefusalLog.h>
#include <QM_SlideDecoder/QM_DecMgr.h>
#include <QM_SlideDecoder/QM_Log.h>

#include <new>

namespace qm {
namespace {

bool IsShort(double duration) noexcept
{
    // Negated so that a NaN duration counts as short too.
    return !(duration >= 0.001);
}

void ComputeSpans(AudioClipSource& s) noexcept
{
    AudioSourceParams& p = s.Params;
    const ClipSpan span =
        ComputeClipSpan(p, s.SourceInfo.Duration, (s.SourceInfo.CapsFlag & SD_CAPS_NO_LENGTH) != 0);
    // The clamped values replace the host's, so a dTrimFrom of -2 reaches AudioClip as 0.
    p.dStart = span.Start;
    p.dTrimFrom = span.TrimFrom;
    // With dStart 2, dEnd 5, dTrimFrom 1, no dTrimTo and a 10 s source, OutputLen is 3 and
    // OriginalLen 9.
    s.OutputLen = span.OutputLen;
    s.OriginalLen = span.OriginalLen;
    LogTrace(u"AudioClip::OutputLen[%0.1f], OriginalLen[%0.1f].\r\n", s.OutputLen, s.OriginalLen);
    s.SourceSamples = SamplePosition(s.OriginalLen, s.SourceInfo.SampleRate, s.SourceInfo.Channels);
    s.OutputSamples = SamplePosition(s.OutputLen, s.Format.SampleRate, s.Format.Channels);
}

} // namespace

std::unique_ptr<AudioClipSource> DescribeAudioClipSource(const SDChar16* path, const AudioSourceParams& params,
                                                         const AudioOutputFormat& format) noexcept
{
    std::unique_ptr<AudioClipSource> s(new (std::nothrow) AudioClipSource);
    if (s == nullptr)
        return nullptr;
    s->Path = CopyWide(path);
    if (s->Path == nullptr)
        return nullptr;
    s->Params = params;
    s->Format = format;

    const AudioInfo& src = s->SourceInfo;
    if (GetAudioFileInfo(s->Path.get(), &s->SourceInfo, params.DecMod) != SD_FILE_INFO_OK)
        LogRefusal(u"AudioClip::GetAudioInfo faild with DecMod[%d].", params.DecMod);
    LogTrace(u"AudioClip::Source Audio Info: %dHz %dchannels, %dBps %dbit %esecond, CapsFlag[%d].", src.SampleRate,
             src.Channels, src.BytesPerSecond, src.BitsPerSample, src.Duration, src.CapsFlag);
    if (IsShort(src.Duration))
        return s;

    ComputeSpans(*s);
    s->Info = DescribeFormat(format);
    s->Info.Duration = s->OutputLen;
    // Any non-zero value here makes AudioClip::Seek return 0.0 without moving.
    s->Info.CapsFlag = src.CapsFlag;
    return s;
}

} // namespace qm
