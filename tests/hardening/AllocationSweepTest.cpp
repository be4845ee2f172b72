// The main audio and video scenarios, run once cleanly and then once for
// every allocation the library makes in them, with that allocation failing.
// Each run must end with everything the library allocated freed and every
// decoder handed back once, and a run whose results differ from the clean
// run must say so: a null handle with its log line, a refused source, or a
// new log line. Same results with different samples or frames would be a
// failure reported as success.
#include "AllocationFailure.h"
#include "FakeAudio.h"
#include "FakeLog.h"
#include "FakeVideo.h"
#include "Lifecycle.h"

#include <QM_SlideDecoder/QM_Decoder.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Run {
    std::vector<std::string> transcript;  // every result, in order
    std::vector<std::string> log;
    bool refused = false;                  // a source was refused
};

std::string Seconds(double t)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", t);
    return text;
}

void Note(Run& run, const std::string& call, const std::string& result)
{
    run.transcript.push_back(call + "=" + result);
}

void AddSource(Run& run, SDAudioDecoder* slide, const char16_t* path, const AudioSourceParams& params)
{
    const std::int32_t added = SDAddAudioSource(slide, path, &params);
    run.refused |= added == 0;
    Note(run, "add", std::to_string(added));
}

void Read(Run& run, SDAudioDecoder* slide, std::int32_t count)
{
    std::vector<std::int16_t> buffer(static_cast<std::size_t>(count));
    const std::int32_t n = SDGetNextSamples(slide, buffer.data(), count);
    ASSERT_GE(n, 0);
    ASSERT_LE(n, count);
    std::uint64_t sum = 0;
    for (std::int16_t s : buffer)
        sum = sum * 31 + static_cast<std::uint16_t>(s);
    Note(run, "read " + std::to_string(count), std::to_string(n) + " #" + std::to_string(sum));
}

// Two files mixed, one through a converter and one stretched, with a read
// large enough to grow the mix and read buffers, and a seek back that
// brings a dropped clip back.
Run AudioScenario()
{
    fake::AudioFile direct;
    direct.Duration = 0.2;
    fake::AudioFile converted;
    converted.SampleRate = 22050;
    converted.Channels = 1;
    converted.Duration = 0.2;
    fake::AddAudioFile(u"direct", direct);
    fake::AddAudioFile(u"converted", converted);

    Run run;
    const AudioOutputFormat format{44100, 2, 16, 0};
    SDAudioDecoder* slide = SDAudioCreate(&format);
    Note(run, "create", slide != nullptr ? "slide" : "null");
    if (slide != nullptr) {
        AudioSourceParams params{};
        params.Volum = 100;
        AddSource(run, slide, u"direct", params);
        params.dStart = 0.05;
        params.Volum = 50;
        AddSource(run, slide, u"converted", params);
        params.dStart = 0.1;
        params.dEnd = 0.3;
        params.dTrimTo = 0.1;
        AddSource(run, slide, u"direct", params);
        Read(run, slide, 4096);
        Read(run, slide, 200000);
        Note(run, "seek", Seconds(SDSeek(slide, 0.06)));
        Read(run, slide, 4096);
        Read(run, slide, 4096);
        Note(run, "offset", Seconds(SDGetOffset(slide)));
        SDAudioDestroy(slide);
    }
    run.log = fake::LogTexts();
    return run;
}

std::string Label(const SDBitmapInfoHeader* frame)
{
    if (frame != nullptr && frame->biCompression == SD_FOURCC_YV12)
        return "black";
    return fake::FrameLabel(frame);
}

void Step(Run& run, VideoDecoder* slide)
{
    const std::int32_t index = slide->NextFrame();
    Note(run, "next", std::to_string(index) + " " + Label(slide->GetFrame()));
}

// Two clips, one read directly and one through a processing object with a
// frame-rate conversion, a gap before the second, and seeks into both.
Run VideoScenario()
{
    fake::VideoFile direct;
    direct.Width = 64;
    direct.Height = 48;
    direct.TotalFrames = 10;
    fake::VideoFile processed;
    processed.Width = 32;
    processed.Height = 24;
    processed.FrameRate = 50.0;
    processed.TotalFrames = 20;
    fake::AddVideoFile(u"A", direct);
    fake::AddVideoFile(u"B", processed);

    Run run;
    VideoOutputFormat format{};
    format.Width = 64;
    format.Height = 48;
    format.FrameRate = 25.0;
    SDVideoDecoder* handle = SDVideoCreate(&format);
    Note(run, "create", handle != nullptr ? "slide" : "null");
    if (handle != nullptr) {
        VideoSourceParams params{};
        for (const char16_t* path : {u"A", u"B"}) {
            const std::int32_t added = SDAddVideoSource(handle, path, &params);
            run.refused |= added == 0;
            Note(run, "add", std::to_string(added));
            params.dStart = 0.6;
            params.Brightness = 10;
        }
        VideoDecoder* slide = AsVideoDecoder(handle);
        for (int i = 0; i < 3; ++i)
            Step(run, slide);
        Note(run, "seek", Seconds(slide->SeekTime(0.5, 1)) + " " + Label(slide->GetFrame()));
        for (int i = 0; i < 3; ++i)
            Step(run, slide);
        Note(run, "seek", Seconds(slide->SeekTime(0.8, 1)) + " " + Label(slide->GetFrame()));
        Step(run, slide);
        Note(run, "seekframe", std::to_string(slide->SeekFrame(2, 1)) + " " + Label(slide->GetFrame()));
        Step(run, slide);
        SDVideoDestroy(handle);
    }
    run.log = fake::LogTexts();
    return run;
}

bool HasLine(const Run& run, const std::string& line)
{
    return std::find(run.log.begin(), run.log.end(), line) != run.log.end();
}

// Whether run logged a line the clean run did not.
bool LoggedMore(const Run& run, const Run& clean)
{
    for (const std::string& line : run.log)
        if (!HasLine(clean, line))
            return true;
    return false;
}

template <typename Scenario>
void SweepAllocationFailures(Scenario scenario, const char* createFailureLine)
{
    ASSERT_TRUE(hardening::StartCounting());
    const Run clean = scenario();
    const std::size_t allocations = hardening::CountedAllocations();
    ASSERT_EQ(hardening::LiveAllocations(), 0u);
    fake::RunEndOfTestChecks();
    ASSERT_GT(allocations, 0u);
    ::testing::Test::RecordProperty("allocations", static_cast<int>(allocations));

    for (std::size_t n = 1; n <= allocations; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(allocations) + " fails");
        hardening::StartCounting();
        hardening::FailAllocation(n);
        const Run run = scenario();
        EXPECT_TRUE(hardening::FailureInjected());
        EXPECT_EQ(hardening::LiveAllocations(), 0u) << "the library leaked";
        hardening::StopCounting();
        fake::RunEndOfTestChecks();

        if (run.transcript.front() == "create=null") {
            EXPECT_EQ(run.log, std::vector<std::string>{createFailureLine});
            continue;
        }
        if (run.transcript != clean.transcript) {
            EXPECT_TRUE(run.refused || LoggedMore(run, clean))
                << "results changed without a refusal or a log line:\n"
                << ::testing::PrintToString(run.transcript);
        }
    }
}

TEST(AllocationSweep, AudioScenario)
{
    SweepAllocationFailures(&AudioScenario, "Allocate memory to AudioSlide failure.");
}

TEST(AllocationSweep, VideoScenario)
{
    SweepAllocationFailures(&VideoScenario, "Allocate memory to VideoSlide failure.");
}

} // namespace
