#include "audio/AudioClip.h"

#include "ClipSpan.h"
#include "audio/AudioMath.h"
#include "audio/RateRatio.h"
#include "audio/VolumeKernel.h"

#include <common/Numeric.h>
#include <QM_SlideDecoder/QM_DecMgr.h>
#include <QM_SlideDecoder/QM_Log.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

namespace qm {
namespace {

constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();
// A clip plays at most this many times slower than its source.
constexpr double kMaxSlowdown = 8192.0;

bool MonoOrStereo(std::int32_t channels) noexcept
{
    return channels == 1 || channels == 2;
}

} // namespace

AudioClip::AudioClip(const AudioClipSource& source, ConverterMode mode, FilterCache* filters) noexcept
    : source_(source), mode_(mode), filters_(filters)
{
}

AudioClip::~AudioClip()
{
    Close();
}

void* AudioClip::Destroy(std::uint32_t flags) noexcept
{
    return DestroyObject(this, flags);
}

void AudioClip::Close() noexcept
{
    ReleaseDecoder();
    converter_.reset();
    readBuffer_.reset();
    readBufferLen_ = 0;
    created_ = true;
}

std::int32_t AudioClip::Control(std::int32_t, std::int32_t, std::int32_t) noexcept
{
    return 0;
}

const AudioInfo* AudioClip::GetAudioInfo() noexcept
{
    return &source_.Info;
}

double AudioClip::GetOffset() noexcept
{
    return PositionSeconds(outputPosition_, source_.Format.SampleRate, source_.Format.Channels);
}

bool AudioClip::Create() noexcept
{
    created_ = true;
    const SDChar16* path = source_.Path.get();
    // The decoder manager receives the address of Type inside the source's
    // record, which lives as long as the source and never changes.
    auto* type = const_cast<std::int32_t*>(&source_.Params.Type);
    decoder_ = CreateAudioDecoder(path, type, 0, source_.Params.DecMod);
    if (decoder_ == nullptr) {
        LogTrace(u"AudioClip::Create audio decoder faild. file name[%s]", path);
        return false;
    }
    // A mono output is mixed by the decoder where it can mix before its
    // samples become 16-bit; otherwise the converter averages the channels.
    if (source_.Format.Channels == 1)
        decoder_->Control(SD_AUDIO_CONTROL_MONO, 0, 0);
    const AudioInfo* info = decoder_->GetAudioInfo();
    const std::int32_t dc = info != nullptr ? info->Channels : 0;
    const std::int32_t dr = info != nullptr ? info->SampleRate : 0;
    if (!MonoOrStereo(dc) || dr <= 0) {
        LogTrace(u"AudioClip::Create unsupported audio format[%dHz %dchannels]. file name[%s]", dr, dc, path);
        ReleaseDecoder();
        return false;
    }
    const AudioOutputFormat& out = source_.Format;
    if (!MonoOrStereo(out.Channels) || out.SampleRate <= 0) {
        LogTrace(u"AudioClip::Create unsupported output format[%dHz %dchannels]. file name[%s]", out.SampleRate,
                 out.Channels, path);
        ReleaseDecoder();
        return false;
    }
    if (!SetUpConversion(dc, dr)) {
        ReleaseDecoder();
        return false;
    }
    decoderRate_ = dr;
    decoderChannels_ = dc;
    if (!IsZeroTime(source_.Params.dTrimFrom))
        trimFrame_ = RoundHalfUp64(source_.Params.dTrimFrom * dr);
    if (playable_ && !IsZeroTime(source_.Params.dTrimFrom))
        decoder_->Seek(source_.Params.dTrimFrom);
    sourcePosition_ = 0;
    outputPosition_ = 0;
    return true;
}

// A stretch plays the played span's source frames over the clip's output
// frames: the converter's ratio is the one of the two frame counts, in
// lowest terms, so the clip's last output frame falls within a sample of
// the span's end however long it is. A ratio whose terms still do not fit
// two int32 rates (the converter's positions are int64 products of them)
// is replaced by the nearest one that does. A clip whose end lies within
// half an output frame of the span's own end is not stretched. A played
// span shorter than 1/8192 of the clip, or under one source frame, or a
// clip that reads more than kMaxRateRatio source samples per output sample,
// cannot be converted.
bool AudioClip::SetUpConversion(std::int32_t dc, std::int32_t dr) noexcept
{
    const AudioOutputFormat& out = source_.Format;
    RateRatio ratio{dr, out.SampleRate};
    bool held = true;
    if (!EndsWithPlayedSpan(source_.OutputLen, source_.OriginalLen, out.SampleRate)) {
        const std::int64_t played = RoundHalfUp64(source_.OriginalLen * dr);
        const std::int64_t output = source_.OutputSamples / out.Channels;
        held = played > 0 && output > 0 && source_.OriginalLen * kMaxSlowdown >= source_.OutputLen;
        if (held)
            ratio = NearestInt32Ratio(played, output);
    }
    const std::int64_t e = ratio.in;
    const std::int64_t f = ratio.out;
    held = held && e > 0 && e <= f * kMaxRateRatio;
    if (!held) {
        LogTrace(u"AudioClip::Create stretch OutputLen[%0.3f], OriginalLen[%0.3f] cannot be converted, "
                 u"playing silence. file name[%s]",
                 source_.OutputLen, source_.OriginalLen, source_.Path.get());
        playable_ = false;
        sourceActive_ = false;
        return true;
    }
    if (e == f && dc == out.Channels)
        return true;
    converter_ = SampleConverter::Create(dc, out.Channels, static_cast<std::int32_t>(e), static_cast<std::int32_t>(f),
                                         mode_, filters_);
    if (converter_ == nullptr) {
        LogTrace(u"AudioClip::Create sample converter faild. file name[%s]", source_.Path.get());
        return false;
    }
    sampleRatio_ = static_cast<double>(e * dc) / static_cast<double>(f * out.Channels);
    readBuffer_.reset(new (std::nothrow) std::int16_t[kReadBufferSamples]);
    readBufferLen_ = readBuffer_ != nullptr ? kReadBufferSamples : 0;
    return true;
}

void AudioClip::ReleaseDecoder() noexcept
{
    if (decoder_ == nullptr)
        return;
    decoder_->Close();
    DestroyAudioDecoder(decoder_);
    decoder_ = nullptr;
}

bool AudioClip::ResetBuf(std::int64_t need) noexcept
{
    readBuffer_.reset();
    readBufferLen_ = 0;
    const std::int64_t size = need <= kInt32Max ? 2 * need : kInt32Max + 1;
    if (size <= kInt32Max)
        readBuffer_.reset(new (std::nothrow) std::int16_t[static_cast<std::size_t>(size)]);
    if (readBuffer_ == nullptr) {
        LogTrace(u"AudioClip::ResetBuf[%d] with ERROR : Out of memory!",
                 static_cast<std::int32_t>(std::min(size, kInt32Max)));
        return false;
    }
    readBufferLen_ = static_cast<std::int32_t>(size);
    return true;
}

// The decoder's time of frame `frame` of the played span. The decoder
// rounds it back to exactly that frame. The sum saturates: a trim start
// beyond 2^63 frames (or near it) names a time past any source's end, and
// the decoder is sent there.
double AudioClip::SourceTime(std::int64_t frame) const noexcept
{
    return static_cast<double>(SaturatingAdd(trimFrame_, frame)) / static_cast<double>(decoderRate_);
}

double AudioClip::Seek(double t) noexcept
{
    if (!created_ && !Create())
        return 0.0;
    if (decoder_ == nullptr || source_.Info.CapsFlag != 0)
        return 0.0;
    if (std::isnan(t) || t - source_.OutputLen > -1e-6) {
        outputPosition_ = source_.OutputSamples;
        sourcePosition_ = source_.SourceSamples;
        return source_.OutputLen;
    }
    const std::int32_t channels = source_.Format.Channels;
    outputPosition_ = t < 0.0 ? 0 : SamplePosition(t, source_.Format.SampleRate, channels);
    // The source resumes at the first frame under the taps of the output
    // frame reached: whatever the converter held belongs to the old
    // position.
    std::int64_t first = outputPosition_ / channels;
    if (converter_ != nullptr) {
        converter_->Restart(first);
        first = converter_->NextInputFrame();
    }
    if (playable_)
        decoder_->Seek(first == 0 ? source_.Params.dTrimFrom : SourceTime(first));
    sourcePosition_ = SaturatingMul(first, decoderChannels_);
    sourceActive_ = playable_;
    return t;
}

// Without a converter the source is read one to one, sample for sample (a
// block may end inside a frame), up to the end of this block; never a
// negative count.
std::int64_t AudioClip::SourceRequest(std::int32_t n) const noexcept
{
    return std::max<std::int64_t>(0, SaturatingSub(SaturatingAdd(outputPosition_, n), sourcePosition_));
}

// Reads the source straight into buffer and returns the samples placed
// there (at most n).
std::int32_t AudioClip::ReadSource(std::int16_t* buffer, std::int32_t n) noexcept
{
    const std::int64_t request = SourceRequest(n);
    if (!sourceActive_) {
        sourcePosition_ = SaturatingAdd(sourcePosition_, request);
        return 0;
    }
    const auto g = static_cast<std::int32_t>(std::min<std::int64_t>(request, n));
    const std::int32_t m = std::clamp(decoder_->GetNextSamples(buffer, g), 0, g);
    if (m < g)
        sourceActive_ = false;
    sourcePosition_ = SaturatingAdd(sourcePosition_, m);
    return m;
}

// Feeds the converter what it needs for n samples and takes them; -1 when
// the read buffer cannot grow. Once the source has run short, the
// converter plays out what it holds and then silence. A block whose source
// would not fit the read buffer is converted in parts that do (down to one
// frame), so a clip that reads many source samples per output sample holds
// no more than a buffer's worth, and its filter, at a time.
std::int32_t AudioClip::ReadConverted(std::int16_t* buffer, std::int32_t n) noexcept
{
    const std::int32_t channels = source_.Format.Channels;
    std::int32_t done = 0;
    while (done < n) {
        std::int32_t part = n - done;
        std::int64_t request = sourceActive_ ? converter_->InputNeeded(part) : 0;
        while (request > readBufferLen_ && part > channels) {
            part = std::max(channels, part / 2 / channels * channels);
            request = converter_->InputNeeded(part);
        }
        if (request > 0) {
            if (request > readBufferLen_ && !ResetBuf(request))
                return done > 0 ? done : -1;
            const auto g = static_cast<std::int32_t>(request);
            const std::int32_t m = std::clamp(decoder_->GetNextSamples(readBuffer_.get(), g), 0, g);
            sourcePosition_ = SaturatingAdd(sourcePosition_, m);
            converter_->Push(readBuffer_.get(), m);
            if (m < g)
                sourceActive_ = false;
        }
        if (!sourceActive_)
            converter_->EndInput();
        const std::int32_t got = converter_->Pull(buffer + done, part);
        done += got;
        if (got < part)
            break;
    }
    return done;
}

std::int32_t AudioClip::GetNextSamples(std::int16_t* buffer, std::int32_t count) noexcept
{
    if (count <= 0 || buffer == nullptr)
        return 0;
    if (!created_ && !Create())
        return 0;
    if (decoder_ == nullptr)
        return 0;
    const auto n = static_cast<std::int32_t>(
        std::clamp<std::int64_t>(SaturatingSub(source_.OutputSamples, outputPosition_), 0, count));
    const std::int32_t delivered = converter_ != nullptr ? ReadConverted(buffer, n) : ReadSource(buffer, n);
    if (delivered < 0)
        return 0;
    ApplyVolume(buffer, static_cast<std::size_t>(delivered), source_.Params.Volum);
    std::memset(buffer + delivered, 0, static_cast<std::size_t>(n - delivered) * sizeof(std::int16_t));
    outputPosition_ += n;
    return n;
}

} // namespace qm
