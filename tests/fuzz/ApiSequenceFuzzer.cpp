// API-sequence fuzzer: the input scripts the decoder-manager double's files
// (descriptions, rates, channel counts, lengths, early ends, failures) and
// then drives a sequence of create, add-source, seek, read, step, close and
// destroy calls on audio and video slides, with records mixing plausible and
// hostile values. Besides the sanitizers, it checks what a host relies on:
// reads never report or write more than asked, NextFrame answers -1 or an
// index, GetFrame and CurrentFrame agree, every decoder and processing
// object is handed back exactly once, and after the last destroy nothing is
// left open.
#include "FakeAudio.h"
#include "FakeVideo.h"
#include "FuzzSupport.h"
#include "Lifecycle.h"

#include "audio/AudioKernels.h"
#include <common/CpuFeatures.h>

#include <QM_SlideDecoder/QM_Decoder.hpp>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using fuzz::PickDouble;
using fuzz::PickInt;
using fuzz::Require;
using fuzz::Trace;

constexpr std::size_t kMaxSlides = 3;
constexpr int kMaxCalls = 64;
// The samples an input reads in all when the converter runs its plain
// reference form: a sample may take 10^5 taps (a source a thousand times
// the output's rate), which that form, instrumented tap by tap, takes
// about a millisecond for.
constexpr std::int32_t kReferenceReadBudget = 256;
// Frames of the slide's own size are allocated whole; keep them small so
// that the fuzzer spends its time on logic rather than on memset.
constexpr std::int64_t kMaxOutputPixels = 1 << 20;

// RunSequence may script each non-null path, "missing" included, and those it leaves out stay
// unknown to the doubles. The null entry goes to the add-source calls alone. The video table works
// the same way.
const char16_t* const kAudioPaths[] = {u"a0", u"a1", u"a2", u"missing", nullptr};
const char16_t* const kVideoPaths[] = {u"v0", u"v1", u"v2", u"missing", nullptr};

void ScriptAudioFile(FuzzedDataProvider& in, const char16_t* path)
{
    fake::AudioFile f;
    f.SampleRate = PickInt(in, {44100, 48000, 22050, 8000, 0});
    f.Channels = PickInt(in, {1, 2, 0, 6});
    f.BitsPerSample = PickInt(in, {16, 8, 24, 0});
    f.Duration = PickDouble(in, {0.01, 0.05, 0.2, 1.0, 0.0, 10.0});
    f.CapsFlag = in.ConsumeBool() ? 0 : PickInt(in, {2, 1, 3});
    f.InfoResult = in.ConsumeIntegralInRange(0, 7) == 0 ? PickInt(in, {1, -1}) : 0;
    f.DecoderRate = in.ConsumeBool() ? 0 : PickInt(in, {44100, 48000, 22050});
    f.DecoderChannels = in.ConsumeBool() ? 0 : PickInt(in, {1, 2});
    f.CreateFails = in.ConsumeIntegralInRange(0, 7) == 0;
    f.DecoderSamples = in.ConsumeBool() ? -1 : PickInt(in, {0, 100, 4096, 44100});
    f.NegativeReads = in.ConsumeIntegralInRange(0, 15) == 0;
    Trace("audio file: rate %d channels %d bits %d duration %.17g caps %d info %d decoder %d/%d create %s "
          "samples %lld negative %d\n",
          f.SampleRate, f.Channels, f.BitsPerSample, f.Duration, f.CapsFlag, f.InfoResult, f.DecoderRate,
          f.DecoderChannels, f.CreateFails ? "fails" : "ok", static_cast<long long>(f.DecoderSamples),
          f.NegativeReads);
    fake::AddAudioFile(path, f);
}

void ScriptVideoFile(FuzzedDataProvider& in, const char16_t* path)
{
    fake::VideoFile f;
    f.Width = PickInt(in, {64, 32, 48});
    f.Height = PickInt(in, {48, 24, 64});
    // The rates include 30000/1001, about 29.97, which has no exact binary form and so exercises
    // rounding between times and frame indices.
    f.FrameRate = PickDouble(in, {25.0, 50.0, 12.5, 30000.0 / 1001.0, 0.0});
    f.TotalFrames = PickInt(in, {10, 50, 1, 0});
    f.CapsFlag = in.ConsumeBool() ? 0 : PickInt(in, {2, 1});
    // Describing and opening fail independently of each other, so a slide can meet a file that
    // describes well but does not open.
    f.InfoResult = in.ConsumeIntegralInRange(0, 7) == 0 ? PickInt(in, {1, -1}) : 0;
    f.CreateFails = in.ConsumeIntegralInRange(0, 7) == 0;
    // A decoder limit below TotalFrames makes the file end early: with 50 frames described and a
    // limit of 5, the decoder stops at index 4.
    f.DecoderFrames = in.ConsumeBool() ? 0 : PickInt(in, {5, 1});
    Trace("video file: %dx%d rate %.17g frames %d caps %d info %d create %s decoder frames %d\n", f.Width,
          f.Height, f.FrameRate, f.TotalFrames, f.CapsFlag, f.InfoResult, f.CreateFails ? "fails" : "ok",
          f.DecoderFrames);
    fake::AddVideoFile(path, f);
}

AudioOutputFormat PickAudioFormat(FuzzedDataProvider& in)
{
    AudioOutputFormat f{};
    f.SampleRate = PickInt(in, {44100, 48000, 22050, 0});
    f.Channels = PickInt(in, {2, 1, 0});
    f.BitsPerSample = PickInt(in, {16, 0, 8});
    // Takes whatever 32 bits the input holds, and is not part of the trace line.
    f.Reserved = in.ConsumeIntegral<std::int32_t>();
    Trace("audio format: rate %d channels %d bits %d\n", f.SampleRate, f.Channels, f.BitsPerSample);
    return f;
}

AudioSourceParams PickAudioParams(FuzzedDataProvider& in)
{
    AudioSourceParams p{};
    // Huge trims on a short file and huge starts and ends: times that no
    // media reaches, whose sample positions must saturate.
    p.dStart = PickDouble(in, {0.0, 0.01, 0.05, 0.1, -1.0, 1e14});
    p.dEnd = PickDouble(in, {0.0, 0.05, 0.2, 1e16});
    p.dTrimFrom = PickDouble(in, {0.0, 0.01, 1e14, 3e14});
    p.dTrimTo = PickDouble(in, {0.0, 0.03, 1e16});
    p.Volum = PickInt(in, {100, 50, 200, -100, 0});
    p.DecMod = PickInt(in, {0, 1});
    p.Type = PickInt(in, {0, 1});
    p.Track = PickInt(in, {0, 1});
    Trace("audio source: start %.17g end %.17g trim %.17g to %.17g volume %d mode %d type %d track %d\n",
          p.dStart, p.dEnd, p.dTrimFrom, p.dTrimTo, p.Volum, p.DecMod, p.Type, p.Track);
    return p;
}

VideoOutputFormat PickVideoFormat(FuzzedDataProvider& in)
{
    VideoOutputFormat f{};
    f.Width = PickInt(in, {64, 32, 16, 1, 0});
    f.Height = PickInt(in, {48, 24, 16, 1, 0});
    // The product is taken in 64 bits, since 65536 x 65536 would not fit in 32. The limit is
    // 1048576 pixels, a 1024 x 1024 frame; larger sizes become 64 x 48. Zero and negative sizes
    // are let through so that SDVideoCreate has to deal with them.
    if (f.Width > 0 && f.Height > 0 && std::int64_t{f.Width} * f.Height > kMaxOutputPixels) {
        f.Width = 64;
        f.Height = 48;
    }
    f.FrameRate = PickDouble(in, {25.0, 50.0, 30000.0 / 1001.0, 0.0, 10.0});
    f.ConvertMode = PickInt(in, {0, 1});
    f.ConvertParam = PickInt(in, {0, 1});
    f.Extra1 = in.ConsumeIntegral<std::int32_t>();
    f.Extra2 = in.ConsumeIntegral<std::int32_t>();
    f.OverlayMode = PickInt(in, {0, 1, 2});
    // The upper bound of 16 must not exceed the size of OverlayData. The copy uses the length
    // actually received, which can be shorter when the input runs out, and the remaining bytes
    // keep the zeros from the initialization.
    const std::vector<std::uint8_t> overlay = in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegralInRange(0, 16));
    if (!overlay.empty())
        std::memcpy(f.OverlayData, overlay.data(), overlay.size());
    for (std::int32_t& v : f.OverlayRect)
        v = PickInt(in, {0, 4, 16});
    f.OverlayParam = PickInt(in, {0, 1});
    Trace("video format: %dx%d rate %.17g convert %d/%d overlay %d rect %d,%d,%d,%d param %d\n", f.Width,
          f.Height, f.FrameRate, f.ConvertMode, f.ConvertParam, f.OverlayMode, f.OverlayRect[0], f.OverlayRect[1],
          f.OverlayRect[2], f.OverlayRect[3], f.OverlayParam);
    return f;
}

VideoSourceParams PickVideoParams(FuzzedDataProvider& in)
{
    VideoSourceParams p{};
    p.dStart = PickDouble(in, {0.0, 0.04, 0.2, 1.0, -1.0, 1e14});
    p.dEnd = PickDouble(in, {0.0, 0.4, 2.0, 1e16});
    p.dTrimFrom = PickDouble(in, {0.0, 0.04, 1e14});
    p.dTrimTo = PickDouble(in, {0.0, 0.2, 1e16});
    p.CropRect = {PickInt(in, {0, 1}), PickInt(in, {0, 2}), PickInt(in, {0, 8}), PickInt(in, {0, 8})};
    p.Brightness = PickInt(in, {0, 10, -10});
    p.nContrast = PickInt(in, {0, 10});
    p.nSaturation = PickInt(in, {0, 10});
    p.uExFilterID = PickInt(in, {0, 1});
    p.FlipFlag = PickInt(in, {0, 1});
    p.DecMod = PickInt(in, {0, 1});
    p.Type = PickInt(in, {0, 1});
    p.Track = PickInt(in, {0, 1});
    p.SubTitle = PickInt(in, {0, 1});
    Trace("video source: start %.17g end %.17g trim %.17g to %.17g crop %d,%d,%d,%d effects %d,%d,%d,%d,%d "
          "mode %d type %d track %d subtitle %d\n",
          p.dStart, p.dEnd, p.dTrimFrom, p.dTrimTo, p.CropRect.left, p.CropRect.top, p.CropRect.right,
          p.CropRect.bottom, p.Brightness, p.nContrast, p.nSaturation, p.uExFilterID, p.FlipFlag, p.DecMod, p.Type,
          p.Track, p.SubTitle);
    return p;
}

// Used for trace lines, where %s needs a real string even for a null path. Each unit is cut to one
// char, which is enough for the ASCII names in the tables.
std::string Narrow(const char16_t* path)
{
    return path != nullptr ? std::string(path, path + std::char_traits<char16_t>::length(path)) : "(null)";
}

template <typename T>
T* PickSlide(FuzzedDataProvider& in, std::vector<T*>& slides)
{
    // An empty list yields null without using up input. AddSource and the Seek call pass that null
    // on to the library, while the other callers skip their call.
    if (slides.empty())
        return nullptr;
    return slides[in.ConsumeIntegralInRange<std::size_t>(0, slides.size() - 1)];
}

// SDAddAudioSource or SDAddVideoSource on a slide (or null), with a path
// (or null) and the record (or null).
template <typename Slide, typename Params, std::size_t N>
void AddSource(FuzzedDataProvider& in, std::vector<Slide*>& slides, const char16_t* const (&paths)[N],
               const Params& params, std::int32_t(SD_CALL* add)(Slide*, const SDChar16*, const Params*))
{
    Slide* slide = PickSlide(in, slides);
    const char16_t* path = in.PickValueInArray(paths);
    // About one call in sixteen passes a null record. The caller has drawn the record's contents
    // by then, so the input is used up either way.
    const bool withParams = in.ConsumeIntegralInRange(0, 15) != 0;
    const std::int32_t added = add(slide, path, withParams ? &params : nullptr);
    Trace("  slide %p path %s params %s: %d\n", static_cast<void*>(slide), Narrow(path).c_str(),
          withParams ? "given" : "null", added);
    // Applies to null slides, paths and records as well: the library must answer them with a plain
    // 0 or 1.
    Require(added == 0 || added == 1, "adding a source answers 0 or 1");
}

template <typename T>
void DestroyOne(FuzzedDataProvider& in, std::vector<T*>& slides)
{
    if (slides.empty())
        return;
    const std::size_t i = in.ConsumeIntegralInRange<std::size_t>(0, slides.size() - 1);
    // The draw ignores the slide's kind, so an audio slide may go to SDVideoDestroy and a video
    // slide to SDAudioDestroy. Both functions must cope with both kinds.
    if (in.ConsumeBool())
        SDAudioDestroy(slides[i]);
    else
        SDVideoDestroy(slides[i]);
    // The pointer must leave the list here, or a later call or the final clean-up would use a
    // destroyed slide.
    slides.erase(slides.begin() + static_cast<std::ptrdiff_t>(i));
}

void CheckVideoFrame(VideoDecoder* slide)
{
    // Also runs after a NextFrame that answered -1 and on closed slides, so the two getters have
    // to agree in those states too.
    const SDBitmapInfoHeader* frame = slide->GetFrame();
    Require(slide->CurrentFrame() == frame, "CurrentFrame is GetFrame");
    fuzz::CheckFrame(frame);
}

// SD_AUDIO_CONTROL_CONVERTER with the band-limited mode, the linear one or
// a mode that does not exist, taken from the format's Reserved field (read
// already) for the reason SetReadAhead gives.
void ChooseConverter(AudioDecoder* slide, std::int32_t from)
{
    const std::int32_t mode = static_cast<std::int32_t>(static_cast<std::uint32_t>(from) % 3);
    const std::int32_t answer = slide->Control(SD_AUDIO_CONTROL_CONVERTER, mode, 0);
    Trace("  converter %d: %d\n", mode, answer);
    Require(answer == (mode == SD_CONVERTER_BANDLIMITED || mode == SD_CONVERTER_LINEAR ? 1 : 0),
            "a new slide takes a known converter mode and refuses others");
}

// SD_CONTROL_READ_AHEAD with a depth from -1 to SD_READ_AHEAD_MAX_FRAMES +
// 1, taken from a value the sequence already holds (the format's Extra1 on
// creation, the frame index on Frame), so that adding the request left
// the meaning of kept inputs as it was. The doubles' objects may not be
// read ahead on another thread, so the slide starts none: this reaches the
// request and the clips' depth changes, and the media fuzzer the threads.
void SetReadAhead(VideoDecoder* slide, std::int32_t from)
{
    constexpr std::int32_t kDepths = SD_READ_AHEAD_MAX_FRAMES + 3;
    const std::int32_t depth = static_cast<std::int32_t>((static_cast<std::uint32_t>(from) % kDepths)) - 1;
    const std::int32_t answer = slide->Control(SD_CONTROL_READ_AHEAD, depth, 0);
    Trace("  read ahead %d: %d\n", depth, answer);
    Require(answer >= -1 && answer <= SD_READ_AHEAD_MAX_FRAMES, "the read-ahead request answers a depth or -1");
}

// The audio kernels' forms (the converter's inner loop, the input step, the
// volume, the mix) at one of the levels this processor runs, chosen from
// the sum of the input's bytes rather than from bytes the sequence reads,
// so that kept inputs keep their meaning and each runs at some level.
void ChooseKernelLevel(const std::uint8_t* data, std::size_t size)
{
    std::size_t sum = 0;
    for (std::size_t i = 0; i < size; ++i)
        sum += data[i];
    const qm::CpuLevel& level = qm::kCpuLevels[sum % (sizeof qm::kCpuLevels / sizeof qm::kCpuLevels[0])];
    qm::SetCpuFlagsMask(qm::CpuRuns(level) ? level.flags : ~0u);
    qm::InitAudioKernels();
    Trace("kernels: %s\n", qm::AudioKernels().filter.name);
}

// The input selects a call by its number, so inserting or reordering entries changes the meaning
// of saved inputs. kCalls must stay last, since it serves as the count.
enum Call {
    CreateAudio, CreateVideo, AddAudio, AddVideo, Read, Seek, Describe, CloseAudio,
    Next, SeekTime, SeekFrame, Frame, CloseVideo, DestroyAudio, DestroyVideo, kCalls
};

// Indexed by Call, so it needs the same order and one name for each value before kCalls. Nothing
// ties the two lengths together at compile time, and a missing name would be read past the end.
const char* const kCallNames[] = {
    "CreateAudio", "CreateVideo", "AddAudio", "AddVideo", "Read", "Seek", "Describe", "CloseAudio",
    "Next", "SeekTime", "SeekFrame", "Frame", "CloseVideo", "DestroyAudio", "DestroyVideo",
};

void RunSequence(FuzzedDataProvider& in)
{
    for (const char16_t* path : kAudioPaths)
        if (path != nullptr && in.ConsumeBool())
            ScriptAudioFile(in, path);
    for (const char16_t* path : kVideoPaths)
        if (path != nullptr && in.ConsumeBool())
            ScriptVideoFile(in, path);

    std::vector<SDAudioDecoder*> audio;
    std::vector<SDVideoDecoder*> video;
    const bool referenceKernels = std::strcmp(qm::AudioKernels().filter.name, "reference") == 0;
    std::int32_t referenceBudget = kReferenceReadBudget;
    for (int i = 0; i < kMaxCalls && in.remaining_bytes() > 0; ++i) {
        const int call = in.ConsumeIntegralInRange<int>(0, kCalls - 1);
        Trace("call %s\n", kCallNames[call]);
        switch (call) {
        case CreateAudio:
            if (audio.size() < kMaxSlides) {
                const AudioOutputFormat format = PickAudioFormat(in);
                if (SDAudioDecoder* slide = SDAudioCreate(&format)) {
                    audio.push_back(slide);
                    ChooseConverter(AsAudioDecoder(slide), format.Reserved);
                }
            }
            break;
        case CreateVideo:
            if (video.size() < kMaxSlides) {
                const VideoOutputFormat format = PickVideoFormat(in);
                if (SDVideoDecoder* slide = SDVideoCreate(&format)) {
                    video.push_back(slide);
                    SetReadAhead(AsVideoDecoder(slide), format.Extra1);
                }
            }
            break;
        case AddAudio:
            AddSource(in, audio, kAudioPaths, PickAudioParams(in), &SDAddAudioSource);
            break;
        case AddVideo:
            AddSource(in, video, kVideoPaths, PickVideoParams(in), &SDAddVideoSource);
            break;
        case Read:
            if (SDAudioDecoder* slide = PickSlide(in, audio)) {
                // A clip may read up to 1024 source samples per sample it
                // delivers, so reads stay within 4096 to keep inputs fast.
                std::int32_t count = PickInt(in, {4096, 1, 2, 3, 1000}) % 4097;
                // The plain reference of the converter's loop is many times
                // slower than the vector forms under the fuzzer's
                // instrumentation: its inputs read less in all, so that
                // none runs for seconds.
                if (referenceKernels) {
                    count = std::min(count, referenceBudget);
                    referenceBudget -= std::max(count, 0);
                }
                Trace("  %p: %d samples\n", static_cast<void*>(slide), count);
                fuzz::CheckedRead(slide, count);
            }
            break;
        case Seek:
        {
            SDAudioDecoder* slide = PickSlide(in, audio);
            const double t = PickDouble(in, {0.0, 0.01, 0.05, 0.1, 0.5, 1e14});
            Trace("  %p: %.17g s\n", static_cast<void*>(slide), t);
            SDSeek(slide, t);
        }
            break;
        case Describe:
            if (SDAudioDecoder* slide = PickSlide(in, audio)) {
                Require(SDGetAudioInfo(slide) != nullptr, "SDGetAudioInfo answers the slide's record");
                SDGetOffset(slide);
                Require(AsAudioDecoder(slide)->Control(1, 2, 3) == 0, "Control answers 0");
            }
            break;
        case CloseAudio:
            if (SDAudioDecoder* slide = PickSlide(in, audio))
                AsAudioDecoder(slide)->Close();
            break;
        case Next:
            if (SDVideoDecoder* slide = PickSlide(in, video)) {
                Require(AsVideoDecoder(slide)->NextFrame() >= -1, "NextFrame answers -1 or an index");
                CheckVideoFrame(AsVideoDecoder(slide));
            }
            break;
        case SeekTime:
            if (SDVideoDecoder* slide = PickSlide(in, video)) {
                AsVideoDecoder(slide)->SeekTime(PickDouble(in, {0.0, 0.04, 0.2, 1.0, 3.0, 1e14}), 1);
                CheckVideoFrame(AsVideoDecoder(slide));
            }
            break;
        case SeekFrame:
            if (SDVideoDecoder* slide = PickSlide(in, video)) {
                AsVideoDecoder(slide)->SeekFrame(PickInt(in, {0, 1, 5, 25, 60}), 1);
                CheckVideoFrame(AsVideoDecoder(slide));
            }
            break;
        case Frame:
            if (SDVideoDecoder* slide = PickSlide(in, video)) {
                CheckVideoFrame(AsVideoDecoder(slide));
                Require(AsVideoDecoder(slide)->GetVideoInfo() != nullptr, "GetVideoInfo answers the slide's record");
                SetReadAhead(AsVideoDecoder(slide), AsVideoDecoder(slide)->GetFrameIndex());
            }
            break;
        case CloseVideo:
            if (SDVideoDecoder* slide = PickSlide(in, video))
                AsVideoDecoder(slide)->Close();
            break;
        case DestroyAudio:
            DestroyOne(in, audio);
            break;
        case DestroyVideo:
            DestroyOne(in, video);
            break;
        default:
            break;
        }
    }
    for (SDAudioDecoder* slide : audio)
        SDAudioDestroy(slide);
    for (SDVideoDecoder* slide : video)
        SDVideoDestroy(slide);
    Require(fake::AudioDecoderTally().live == 0, "no audio decoder is left open after the last destroy");
    Require(fake::VideoDecoderTally().live == 0, "no video decoder is left open after the last destroy");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    ChooseKernelLevel(data, size);
    FuzzedDataProvider in(data, size);
    ::testing::TestPartResultArray failures;
    {
        // The doubles report a broken rule as a test failure; collect them.
        ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &failures);
        RunSequence(in);
        fake::RunEndOfTestChecks();
    }
    for (int i = 0; i < failures.size(); ++i)
        std::fprintf(stderr, "%s\n", failures.GetTestPartResult(i).message());
    Require(failures.size() == 0, "the doubles found no broken rule");
    return 0;
}
