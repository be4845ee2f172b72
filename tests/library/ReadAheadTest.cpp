// The video read-ahead through the whole library, on real files with the
// real decoder manager and processing library: the same timeline read with
// the read-ahead off, at several depths, and switched on and off while it
// plays, must show the same frames, byte for byte, by stepping and after
// random seeks; on one core, it must start no thread.
#include "DecoderSupport.h"

#include <QM_SlideDecoder/QM_DataProcess.h>
#include <QM_SlideDecoder/QM_LogSink.h>
#include <QM_SlideDecoder/QM_SlideDecoder.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#endif

using namespace dmtest;

namespace {

struct VideoSlideCloser {
    void operator()(SDVideoDecoder* h) const { SDVideoDestroy(h); }
};
using VideoSlidePtr = std::unique_ptr<SDVideoDecoder, VideoSlideCloser>;

struct Source {
    const char* file;
    double start;
    double end;      // 0: the source's length
    double trimFrom;
    SDRect crop;     // all 0: none
};

// Cuts, an overlap, a gap, rate conversion (50 and 30 fps sources on a
// 25 fps grid), a variable-rate source, a trimmed one, and clips that go
// through the processing library (a crop, a scale), twice over so that the
// run is long and every clip is reached again after it was left.
const std::vector<Source> kTimeline = {
    {"frames25.mp4", 0.0, 0.0, 0.0, {}},
    {"frames50.mkv", 1.5, 0.0, 0.0, {}},
    {"pattern30.mp4", 3.0, 0.0, 0.2, {}},
    {"frames25.webm", 6.5, 0.0, 0.0, {4, 4, 60, 44}},
    {"jitter.mkv", 8.0, 0.0, 0.0, {}},
    {"frames25.avi", 10.0, 11.5, 0.4, {}},
    {"pattern30.mp4", 11.5, 14.0, 0.0, {8, 0, 96, 64}},
    {"frames25.mp4", 14.0, 0.0, 0.3, {}},
    {"frames50.mkv", 15.0, 0.0, 0.5, {2, 2, 62, 46}},
};

VideoSlidePtr MakeTimeline(std::int32_t depth, const std::vector<Source>& timeline = kTimeline)
{
    VideoOutputFormat format{};
    format.Width = 64;
    format.Height = 48;
    format.FrameRate = 25.0;
    VideoSlidePtr slide(SDVideoCreate(&format));
    if (depth != SD_READ_AHEAD_DEFAULT_FRAMES) {
        EXPECT_EQ(AsVideoDecoder(slide.get())->Control(SD_CONTROL_READ_AHEAD, depth, 0), depth);
    }
    for (const Source& s : timeline) {
        VideoSourceParams params{};
        params.dStart = s.start;
        params.dEnd = s.end;
        params.dTrimFrom = s.trimFrom;
        params.CropRect = s.crop;
        EXPECT_EQ(SDAddVideoSource(slide.get(), Media(s.file).c_str(), &params), SD_SOURCE_ADDED) << s.file;
    }
    return slide;
}

using Bytes = std::vector<std::uint8_t>;

Bytes Copy(const SDBitmapInfoHeader* frame)
{
    if (frame == nullptr)
        return {};
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(frame);
    return Bytes(bytes, bytes + sizeof *frame + frame->biSizeImage);
}

// What a host sees along one run: every answer and every frame.
struct Seen {
    std::vector<std::int32_t> answers;
    std::vector<Bytes> frames;
};

void See(VideoDecoder* slide, std::int32_t answer, Seen& run)
{
    run.answers.push_back(answer);
    run.answers.push_back(slide->GetFrameIndex());
    run.frames.push_back(Copy(slide->GetFrame()));
}

// Steps from frame 0 to the end, then seeks at random (a fixed seed) and
// steps a few frames after each seek. toggleEvery > 0 switches the
// read-ahead off and on again every that many calls.
Seen Play(std::int32_t depth, int toggleEvery = 0)
{
    VideoSlidePtr handle = MakeTimeline(depth);
    VideoDecoder* slide = AsVideoDecoder(handle.get());
    Seen run;
    int calls = 0;
    const auto maybeToggle = [&] {
        if (toggleEvery > 0 && ++calls % toggleEvery == 0)
            slide->Control(SD_CONTROL_READ_AHEAD, (calls / toggleEvery) % 2 == 1 ? 0 : depth, 0);
    };
    See(slide, slide->SeekFrame(0, 1), run);
    const std::int32_t total = slide->GetVideoInfo()->TotalFrames;
    for (std::int32_t n = 0; n <= total; ++n) {
        maybeToggle();
        See(slide, slide->NextFrame(), run);
    }
    std::mt19937 random(15);
    std::uniform_int_distribution<std::int32_t> frame(0, total + 5);
    std::uniform_int_distribution<int> steps(0, 6);
    for (int i = 0; i < 80; ++i) {
        maybeToggle();
        if (i % 5 == 4)
            See(slide, static_cast<std::int32_t>(slide->SeekTime(frame(random) / 25.0 + 0.013, 1) * 1000), run);
        else
            See(slide, slide->SeekFrame(frame(random), 1), run);
        for (int k = steps(random); k > 0; --k) {
            maybeToggle();
            See(slide, slide->NextFrame(), run);
        }
    }
    return run;
}

void ExpectSame(const Seen& expected, const Seen& actual, const std::string& what)
{
    ASSERT_EQ(actual.answers, expected.answers) << what;
    ASSERT_EQ(actual.frames.size(), expected.frames.size()) << what;
    for (std::size_t i = 0; i < expected.frames.size(); ++i)
        ASSERT_TRUE(actual.frames[i] == expected.frames[i]) << what << ": frame " << i << " of the run differs";
}

TEST(ReadAhead, OnAndOffShowTheSameFramesBySteppingAndSeeking)
{
    const Seen off = Play(0);
    // The run shows pictures, not only black or one frame.
    ASSERT_GT(off.frames.size(), 500u);
    int distinct = 0;
    for (std::size_t i = 1; i < off.frames.size(); ++i)
        distinct += off.frames[i] != off.frames[i - 1] ? 1 : 0;
    EXPECT_GT(distinct, 300);
    ExpectSame(off, Play(SD_READ_AHEAD_DEFAULT_FRAMES), "default depth");
    ExpectSame(off, Play(1), "depth 1");
    ExpectSame(off, Play(SD_READ_AHEAD_MAX_FRAMES), "largest depth");
    ExpectSame(off, Play(SD_READ_AHEAD_DEFAULT_FRAMES, 7), "switched off and on while playing");
}

// Clips that change within the distance at which the next clip is opened
// ahead: one of five frames (opened ahead while the first plays, and the
// clip after it opened ahead as soon as it is shown), one that takes over
// inside a longer clip, which shows again after it, and one that cuts that
// longer clip short.
const std::vector<Source> kCloseCuts = {
    {"frames25.mp4", 0.0, 2.0, 0.0, {}},
    {"frames50.mkv", 2.0, 2.2, 0.5, {}},
    {"frames25.webm", 2.2, 5.0, 0.0, {4, 4, 60, 44}},
    {"frames25.avi", 4.0, 0.0, 1.6, {}},
    {"frames25.mp4", 4.8, 0.0, 1.0, {}},
};
// The frames at which the clip shown changes on kCloseCuts.
const std::vector<std::int32_t> kCloseCutChanges = {50, 55, 100, 110, 120, 145};

// Around each change, where the clip shown next is opened and read ahead
// on its own thread while the one before plays: steps up to it and then a
// seek into that clip, to its first frame, across it, and back out of it,
// each followed by steps; and steps straight through the change.
Seen PlayAroundChanges(VideoDecoder* slide, const std::vector<std::int32_t>& changes)
{
    Seen run;
    const auto steps = [&](int n) {
        for (int k = 0; k < n; ++k)
            See(slide, slide->NextFrame(), run);
    };
    struct Move {
        std::int32_t from; // where the steps start, before the change
        int stepsBefore;
        std::int32_t to;   // where the seek goes, from the change
        int stepsAfter;
    };
    const Move moves[] = {{-12, 9, 2, 3}, {-10, 1, 0, 2}, {-8, 4, 30, 2}, {-6, 1, -20, 2}, {-2, 1, 1, 1}};
    for (const std::int32_t change : changes) {
        for (const Move& m : moves) {
            See(slide, slide->SeekFrame(change + m.from, 1), run);
            steps(m.stepsBefore);
            See(slide, slide->SeekFrame(change + m.to, 1), run);
            steps(m.stepsAfter);
        }
        See(slide, slide->SeekFrame(change - 3, 1), run);
        steps(18);
    }
    return run;
}

Seen PlayAroundCloseCuts(std::int32_t depth)
{
    VideoSlidePtr handle = MakeTimeline(depth, kCloseCuts);
    return PlayAroundChanges(AsVideoDecoder(handle.get()), kCloseCutChanges);
}

TEST(ReadAhead, SeeksAroundAClipOpenedAheadShowWhatTheyShowWithoutIt)
{
    const Seen off = PlayAroundCloseCuts(0);
    ASSERT_GT(off.frames.size(), 300u);
    ExpectSame(off, PlayAroundCloseCuts(SD_READ_AHEAD_DEFAULT_FRAMES), "default depth");
    ExpectSame(off, PlayAroundCloseCuts(SD_READ_AHEAD_MAX_FRAMES), "largest depth");
}

// Steps up to the frame before each change, where the clip being left
// shows its last frames from the read-ahead's copies after letting go of
// its decoder, then seeks back into that clip (the frame shown, a few
// frames before it, and further back than the frames read ahead) and
// steps on across the change. On kCloseCuts the clip left at 100 is the
// one that comes again at 110.
Seen PlayBackIntoClipsLeft(std::int32_t depth)
{
    VideoSlidePtr handle = MakeTimeline(depth, kCloseCuts);
    VideoDecoder* slide = AsVideoDecoder(handle.get());
    Seen run;
    for (const std::int32_t change : kCloseCutChanges) {
        for (const std::int32_t back : {0, 1, 3, 20}) {
            See(slide, slide->SeekFrame(change - 5, 1), run);
            for (int k = 0; k < 4; ++k)
                See(slide, slide->NextFrame(), run);
            See(slide, slide->SeekFrame(change - 1 - back, 1), run);
            for (std::int32_t k = 0; k < back + 3; ++k)
                See(slide, slide->NextFrame(), run);
        }
    }
    return run;
}

TEST(ReadAhead, SeeksBackIntoAClipThatLetGoOfItsDecoderShowWhatTheyShowWithoutIt)
{
    const Seen off = PlayBackIntoClipsLeft(0);
    ExpectSame(off, PlayBackIntoClipsLeft(SD_READ_AHEAD_DEFAULT_FRAMES), "default depth");
    ExpectSame(off, PlayBackIntoClipsLeft(1), "depth 1");
    ExpectSame(off, PlayBackIntoClipsLeft(SD_READ_AHEAD_MAX_FRAMES), "largest depth");
}

// A clip whose file is gone by the time it is opened (it was described
// when it was added): its decoder is refused on the opening thread as it is
// on the host's without the read-ahead, it shows null frames where it is
// shown, and the clips around it play on.
TEST(ReadAhead, AClipRefusedWhileOpenedAheadShowsWhatItShowsWithoutIt)
{
    // A name of its own, as other builds may run the same test at once.
    const std::filesystem::path gone =
        std::filesystem::temp_directory_path() /
        ("qm_read_ahead_gone_" + std::to_string(std::random_device{}()) + ".mp4");
    std::filesystem::copy_file(std::filesystem::u8path(MediaUtf8("frames25.mp4")), gone,
                               std::filesystem::copy_options::overwrite_existing);
    const std::u16string gonePath = gone.u16string();
    const auto make = [&gonePath](std::int32_t depth) {
        VideoSlidePtr handle = MakeTimeline(depth, kCloseCuts);
        VideoSourceParams params{};
        params.dStart = 5.8; // frames 145 to 154, after the last of kCloseCuts
        params.dEnd = 6.2;
        EXPECT_EQ(SDAddVideoSource(handle.get(), gonePath.c_str(), &params), SD_SOURCE_ADDED);
        return handle;
    };
    VideoSlidePtr off = make(0);
    VideoSlidePtr on = make(SD_READ_AHEAD_DEFAULT_FRAMES);
    ASSERT_TRUE(std::filesystem::remove(gone));
    const std::vector<std::int32_t> changes = {120, 145, 155};
    const Seen offRun = PlayAroundChanges(AsVideoDecoder(off.get()), changes);
    EXPECT_TRUE(std::count(offRun.frames.begin(), offRun.frames.end(), Bytes{}) > 0);
    ExpectSame(offRun, PlayAroundChanges(AsVideoDecoder(on.get()), changes), "default depth");
}

TEST(ReadAhead, ControlSetsTheDepthAndRefusesWhatIsOutOfRange)
{
    VideoSlidePtr handle = MakeTimeline(SD_READ_AHEAD_DEFAULT_FRAMES);
    VideoDecoder* slide = AsVideoDecoder(handle.get());
    EXPECT_EQ(slide->Control(SD_CONTROL_READ_AHEAD, 0, 0), 0);
    EXPECT_EQ(slide->Control(SD_CONTROL_READ_AHEAD, SD_READ_AHEAD_MAX_FRAMES, 0), SD_READ_AHEAD_MAX_FRAMES);
    EXPECT_EQ(slide->Control(SD_CONTROL_READ_AHEAD, SD_READ_AHEAD_MAX_FRAMES + 1, 0), -1);
    EXPECT_EQ(slide->Control(SD_CONTROL_READ_AHEAD, -1, 0), -1);
    EXPECT_EQ(slide->Control(SD_CONTROL_READ_AHEAD, 2, 0), 2);
    // Other requests stay reserved.
    EXPECT_EQ(slide->Control(SD_CONTROL_ANY_THREAD, 0, 0), 0);
    EXPECT_EQ(slide->Control(1, 2, 3), 0);
}

#if defined(__linux__)
int ThreadsOfTheProcess()
{
    int threads = 0;
    for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
        ++threads;
    return threads;
}

// The most threads the process runs at once while the timeline is stepped
// through, sampled after every step.
int MostThreadsWhilePlaying(std::int32_t depth)
{
    VideoSlidePtr handle = MakeTimeline(depth);
    VideoDecoder* slide = AsVideoDecoder(handle.get());
    int most = ThreadsOfTheProcess();
    for (std::int32_t n = slide->SeekFrame(0, 1); n >= 0; n = slide->NextFrame())
        most = std::max(most, ThreadsOfTheProcess());
    return most;
}

// Where the process may run on one core, the read-ahead starts nothing: no
// worker, no lanes, no opening ahead. FFmpeg's own threads are the same
// either way, so the read-ahead on runs no more threads than off.
TEST(ReadAhead, OnOneCoreStartsNoThread)
{
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &all)) {
            CPU_SET(cpu, &one);
            break;
        }
    }
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    const int off = MostThreadsWhilePlaying(0);
    const int on = MostThreadsWhilePlaying(SD_READ_AHEAD_MAX_FRAMES);
    ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
    EXPECT_EQ(on, off);
    // Off the one core, the same timeline does read ahead on threads.
    if (CPU_COUNT(&all) > 1) {
        EXPECT_GT(MostThreadsWhilePlaying(SD_READ_AHEAD_MAX_FRAMES), MostThreadsWhilePlaying(0));
    }
}
#endif

// What the processing library refuses for a clip is asked of it once, and
// so logged once, whether the clip's frames are processed by one object or,
// on eight cores or more, on lanes of several: a processing object (an
// output wider than it processes) and a setting (an unknown filter).
TEST(ReadAhead, WhatTheProcessingLibraryRefusesIsAskedOnce)
{
    struct Case {
        std::int32_t width;
        std::uint32_t filter;
        const char* logged;
        bool framed;
    };
    const Case cases[] = {
        {SD_PROCESS_MAX_SIDE + 16, 0, "VideoProcessor::Create output size", false},
        {32, 99, "VideoProcessor::SetExFilter unknown filter id[99]", true},
    };
    for (const Case& c : cases) {
        std::vector<std::string> lines;
        QM_LogSetCallback(
            [](int, const char* line, void* user) { static_cast<std::vector<std::string>*>(user)->push_back(line); },
            &lines);
        VideoOutputFormat format{};
        format.Width = c.width;
        format.Height = 24;
        format.FrameRate = 25.0;
        {
            VideoSlidePtr handle(SDVideoCreate(&format));
            ASSERT_NE(handle, nullptr);
            VideoSourceParams params{};
            params.uExFilterID = c.filter;
            ASSERT_EQ(SDAddVideoSource(handle.get(), Media("frames25.mp4").c_str(), &params), SD_SOURCE_ADDED);
            VideoDecoder* slide = AsVideoDecoder(handle.get());
            EXPECT_EQ(slide->SeekFrame(0, 1), 0);
            EXPECT_EQ(slide->GetFrame() != nullptr, c.framed) << c.logged;
            EXPECT_EQ(slide->NextFrame(), 1);
        }
        QM_LogSetCallback(nullptr, nullptr);
        int times = 0;
        for (const std::string& line : lines)
            times += line.find(c.logged) != std::string::npos ? 1 : 0;
        EXPECT_EQ(times, 1) << c.logged;
    }
}

TEST(ReadAhead, TheSiblingsObjectsMayBeCalledFromAnyThread)
{
    VideoPtr decoder = OpenVideo(Media("frames25.mp4"));
    ASSERT_TRUE(decoder);
    EXPECT_EQ(decoder->Control(SD_CONTROL_ANY_THREAD, 0, 0), 1);
    EXPECT_EQ(decoder->Control(1, 2, 3), 0);
    const SDProcessFormat block{32, 24, 0, 0};
    VideoDecoder* processor = CreateVideoProcessor(decoder.get(), &block);
    ASSERT_NE(processor, nullptr);
    EXPECT_EQ(processor->Control(SD_CONTROL_ANY_THREAD, 0, 0), 1);
    EXPECT_EQ(processor->Control(1, 2, 3), 0);
    processor->Close();
    EXPECT_EQ(processor->Control(SD_CONTROL_ANY_THREAD, 0, 0), 0);
    DestroyVideoProcessor(processor);
}

// Asked to keep 3 frames, a decoder and a processing object leave each frame
// they delivered as it was while they deliver the next 3, through steps and a
// seek: the read-ahead hands the host these frames, not copies.
TEST(ReadAhead, TheSiblingsObjectsKeepEachFrameWhileTheNextOnesAreDelivered)
{
    for (const bool processed : {false, true}) {
        VideoPtr decoder = OpenVideo(Media("frames25.mp4"));
        ASSERT_TRUE(decoder);
        const SDProcessFormat block{32, 24, 0, 0};
        VideoDecoder* processor = processed ? CreateVideoProcessor(decoder.get(), &block) : nullptr;
        VideoDecoder* reader = processed ? processor : decoder.get();
        ASSERT_NE(reader, nullptr);
        EXPECT_EQ(reader->Control(SD_CONTROL_KEEP_FRAMES, 0, 0), 0);
        EXPECT_EQ(reader->Control(SD_CONTROL_KEEP_FRAMES, SD_READ_AHEAD_MAX_FRAMES + 1, 0), 0);
        ASSERT_EQ(reader->Control(SD_CONTROL_KEEP_FRAMES, 3, 0), 1);
        struct Held {
            const SDBitmapInfoHeader* frame;
            std::vector<std::uint8_t> bytes;
        };
        std::deque<Held> held;
        ASSERT_EQ(reader->SeekFrame(0, 1), 0);
        for (int n = 0; n < 30; ++n) {
            if (n == 15) {
                ASSERT_EQ(reader->SeekFrame(5, 1), 5);
            } else if (n > 0) {
                ASSERT_EQ(reader->NextFrame(), n < 15 ? n : n - 10);
            }
            const SDBitmapInfoHeader* frame = reader->GetFrame();
            ASSERT_NE(frame, nullptr);
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(frame);
            held.push_back({frame, std::vector<std::uint8_t>(bytes, bytes + sizeof *frame + frame->biSizeImage)});
            if (held.size() > 4)
                held.pop_front();
            for (const Held& h : held)
                ASSERT_EQ(std::memcmp(h.frame, h.bytes.data(), h.bytes.size()), 0)
                    << (processed ? "processed" : "decoded") << ", after frame " << n;
        }
        // The frames were different pictures, so an overwrite would show.
        EXPECT_NE(held.front().bytes, held.back().bytes);
        if (processor != nullptr) {
            processor->Close();
            DestroyVideoProcessor(processor);
        }
    }
}

} // namespace
