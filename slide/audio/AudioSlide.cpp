#include "audio/AudioSlide.h"

#include "audio/AudioMath.h"
#include "audio/MixKernel.h"

#include <common/Numeric.h>
#include <common/RefusalLog.h>
#include <QM_SlideDecoder/QM_DecMgr.h>
#include <QM_SlideDecoder/QM_Log.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

namespace qm {

AudioSlide::AudioSlide(const AudioOutputFormat& format) noexcept
    : info_(DescribeFormat(format)), format_(format)
{
    mixBuffer_.reset(new (std::nothrow) std::int16_t[kMixBufferSamples]);
    mixBufferLen_ = mixBuffer_ != nullptr ? kMixBufferSamples : 0;
}

AudioSlide::~AudioSlide()
{
    Close();
}

void* AudioSlide::Destroy(std::uint32_t flags) noexcept
{
    return DestroyObject(this, flags);
}

std::int32_t AudioSlide::Control(std::int32_t code, std::int32_t mode, std::int32_t reserved) noexcept
{
    if (positioned_ || closed_ || code != SD_AUDIO_CONTROL_CONVERTER || reserved != 0)
        return 0;
    if (mode == SD_CONVERTER_BANDLIMITED)
        converterMode_ = ConverterMode::BandLimited;
    else if (mode == SD_CONVERTER_LINEAR)
        converterMode_ = ConverterMode::Linear;
    else
        return 0;
    return 1;
}

const AudioInfo* AudioSlide::GetAudioInfo() noexcept
{
    return &info_;
}

std::size_t AudioSlide::LiveClips() const noexcept
{
    return static_cast<std::size_t>(
        std::count_if(entries_.begin(), entries_.end(), [](const Entry& e) { return e.clip != nullptr; }));
}

std::int32_t AudioSlide::AddAudioSource(const SDChar16* path, const AudioSourceParams* params) noexcept
{
    if (started_ || closed_ || path == nullptr || params == nullptr)
        return SD_SOURCE_REFUSED;
    LogTrace(u"AddAudioSource[%d]:file[%s];\r\n\tdStart[%0.3f], dEnd[%0.3f], dTrimFrom[%0.3f], dTrimTo[%0.3f];"
             u"\r\n\tVolum[%d], Track[%d], Type[%d], DecMod[%d].\r\n",
             static_cast<std::int32_t>(entries_.size()), path, params->dStart, params->dEnd, params->dTrimFrom,
             params->dTrimTo, params->Volum, params->Track, params->Type, params->DecMod);
    if ((format_.SampleRate == 0 || format_.Channels == 0 || format_.BitsPerSample == 0) && !CompleteFormat(path))
        return SD_SOURCE_REFUSED;
    std::unique_ptr<AudioClipSource> source = DescribeAudioClipSource(path, *params, format_);
    if (source == nullptr || !(source->Info.Duration >= 0.001))
        return SD_SOURCE_REFUSED;

    // After every source with the same or an earlier start; a NaN start
    // compares greater than nothing and goes to the end.
    const double start = source->Params.dStart;
    const auto at = std::find_if(entries_.begin(), entries_.end(),
                                 [start](const Entry& e) { return e.source->Params.dStart > start; });
    const double end = start + source->Info.Duration;
    const std::int32_t caps = source->Info.CapsFlag;
    try {
        entries_.insert(at, Entry{std::move(source), nullptr});
    } catch (...) {
        return SD_SOURCE_REFUSED;
    }
    if (end > info_.Duration)
        info_.Duration = end;
    info_.CapsFlag |= caps;
    return SD_SOURCE_ADDED;
}

// Takes the fields the host left 0 from the source's description. A field
// the source also reports as 0 stays 0 and the next source is asked again.
bool AudioSlide::CompleteFormat(const SDChar16* path) noexcept
{
    AudioInfo described{};
    if (GetAudioFileInfo(path, &described, 0) != SD_FILE_INFO_OK) {
        LogRefusal(u"AudioSlide::Get audio info failure[%s].", path);
        return false;
    }
    if (format_.SampleRate == 0)
        format_.SampleRate = described.SampleRate;
    if (format_.Channels == 0)
        format_.Channels = described.Channels;
    if (format_.BitsPerSample == 0)
        format_.BitsPerSample = described.BitsPerSample;
    const AudioInfo complete = DescribeFormat(format_);
    info_.SampleRate = complete.SampleRate;
    info_.Channels = complete.Channels;
    info_.BitsPerSample = complete.BitsPerSample;
    info_.BytesPerSecond = complete.BytesPerSecond;
    return true;
}

void AudioSlide::Start() noexcept
{
    totalSamples_ = std::max<std::int64_t>(0, SamplePosition(info_.Duration, format_.SampleRate, format_.Channels));
    position_ = 0;
    started_ = true;
}

std::int64_t AudioSlide::StartPosition(const Entry& entry) const noexcept
{
    return SamplePosition(entry.source->Params.dStart, format_.SampleRate, format_.Channels);
}

bool AudioSlide::MakeClip(Entry& entry) noexcept
{
    entry.clip.reset(new (std::nothrow) AudioClip(*entry.source, converterMode_, &filters_));
    if (entry.clip == nullptr) {
        LogTrace(u"AudioSlide::Allocate memory to AudioClip failure[%s].", entry.source->Path.get());
        return false;
    }
    return true;
}

void AudioSlide::DropClip(Entry& entry) noexcept
{
    if (entry.clip != nullptr) {
        entry.clip->Close();
        entry.clip.reset();
    }
}

// Makes the clips of the pending sources that start at or before
// Position + ahead, in start order.
void AudioSlide::ActivateClips(std::int64_t ahead) noexcept
{
    const std::int64_t limit = SaturatingAdd(position_, ahead);
    for (; nextEntry_ < entries_.size() && StartPosition(entries_[nextEntry_]) <= limit; ++nextEntry_)
        MakeClip(entries_[nextEntry_]);
}

void AudioSlide::SkipEnded() noexcept
{
    while (firstLive_ < nextEntry_ && entries_[firstLive_].clip == nullptr)
        ++firstLive_;
}

// A new buffer of twice the request replaces the old one only once it has
// been allocated, so a failure leaves the slide as it was.
bool AudioSlide::GrowMixBuffer(std::int32_t count) noexcept
{
    const std::int64_t size = 2 * static_cast<std::int64_t>(count);
    std::unique_ptr<std::int16_t[]> grown;
    if (size <= std::numeric_limits<std::int32_t>::max())
        grown.reset(new (std::nothrow) std::int16_t[static_cast<std::size_t>(size)]);
    if (grown == nullptr) {
        LogTrace(u"AudioSlide::GetNextSamples[%d] with ERROR : Out of memory!", count);
        return false;
    }
    mixBuffer_ = std::move(grown);
    mixBufferLen_ = static_cast<std::int32_t>(size);
    return true;
}

std::int32_t AudioSlide::GetNextSamples(std::int16_t* buffer, std::int32_t count) noexcept
{
    if (count < 0 || (buffer == nullptr && count > 0))
        return 0;
    positioned_ = true;
    if (mixBufferLen_ < count && !GrowMixBuffer(count))
        return 0;
    if (!started_)
        Start();
    if (count > 0)
        std::memset(buffer, 0, static_cast<std::size_t>(count) * sizeof(std::int16_t));
    ActivateClips(count);
    const std::int64_t n = std::clamp<std::int64_t>(SaturatingSub(totalSamples_, position_), 0, count);

    // Clips are mixed in start order, with saturation after each one. The
    // first clip that plays writes straight into the host's buffer, which
    // is still silent; every later one reads into the mix buffer and is
    // added over the samples it delivered.
    bool first = true;
    for (std::size_t i = firstLive_; i < nextEntry_; ++i) {
        Entry& entry = entries_[i];
        if (entry.clip == nullptr)
            continue;
        const std::int64_t offset = std::max<std::int64_t>(0, SaturatingSub(StartPosition(entry), position_));
        const std::int64_t asked = n - offset;
        if (asked <= 0)
            continue;
        std::int16_t* out = first ? buffer + offset : mixBuffer_.get();
        const auto wanted = static_cast<std::int32_t>(asked);
        const std::int32_t got = std::clamp(entry.clip->GetNextSamples(out, wanted), 0, wanted);
        if (!first)
            MixSaturating(buffer + offset, out, static_cast<std::size_t>(got));
        first = false;
        if (got < wanted)
            DropClip(entry);
    }
    SkipEnded();
    position_ += n;
    return static_cast<std::int32_t>(n);
}

// A source reached by the seek plays on from the new position if its span
// covers it: its live clip is moved, or a fresh clip is made. A clip that
// ends before the position is released.
void AudioSlide::SeekEntry(Entry& entry, double seconds) noexcept
{
    const double rel = seconds - entry.source->Params.dStart;
    if (entry.clip == nullptr) {
        const bool covers = !std::isnan(rel) && rel - entry.source->OutputLen <= -1e-6;
        if (!covers || !MakeClip(entry))
            return;
    }
    if (entry.clip->Seek(rel) < rel)
        DropClip(entry);
}

double AudioSlide::Seek(double seconds) noexcept
{
    positioned_ = true;
    if (info_.CapsFlag != 0)
        return GetOffset();
    if (format_.SampleRate == 0 || format_.Channels == 0)
        return 0.0;
    if (std::isnan(seconds))
        return GetOffset();
    if (!started_)
        Start();
    const std::int64_t target = SamplePosition(seconds, format_.SampleRate, format_.Channels);
    std::size_t reached = 0;
    while (reached < entries_.size() && StartPosition(entries_[reached]) <= target)
        ++reached;
    for (std::size_t i = 0; i < reached; ++i)
        SeekEntry(entries_[i], seconds);
    // Sources that start after the new position wait for it again.
    for (std::size_t i = reached; i < entries_.size(); ++i)
        DropClip(entries_[i]);
    nextEntry_ = reached;
    firstLive_ = 0;
    SkipEnded();
    position_ = std::min(target, totalSamples_);
    return GetOffset();
}

double AudioSlide::GetOffset() noexcept
{
    return started_ ? PositionSeconds(position_, format_.SampleRate, format_.Channels) : 0.0;
}

void AudioSlide::Close() noexcept
{
    if (closed_)
        return;
    ReleaseClips();
    closed_ = true;
}

void AudioSlide::ReleaseClips() noexcept
{
    for (Entry& entry : entries_)
        DropClip(entry);
    entries_.clear();
    nextEntry_ = 0;
    firstLive_ = 0;
}

} // namespace qm
