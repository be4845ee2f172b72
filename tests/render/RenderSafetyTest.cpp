// slide-render keeps a user's files safe and every render bounded: an output
// that is one of the inputs is refused; a render that fails or is
// interrupted leaves an existing output byte-identical and no partial file;
// timelines longer than the maximum, rates above the tool's limits, channel
// counts the library cannot mix, overflowing numbers and NULs in paths are
// refused before anything is written.
#include "MediaTools.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <thread>
#include <utility>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using rt::Quote;
using rt::Tool;

constexpr const char* kPrecious = "an existing file the user wants to keep\n";

// Audio 48 kHz stereo (a 0.5 s tone), video 64x48 at 25 fps (0.8 s) with a
// logo overlaid.
constexpr const char* kTimeline = R"({
  "audio": { "SampleRate": 48000, "Channels": 2, "sources": [ { "path": "media/tone.wav" } ] },
  "video": { "Width": 64, "Height": 48, "FrameRate": 25, "OverlayData": "media/logo.png",
             "OverlayRect": [0, 0, 16, 12], "sources": [ { "path": "media/a.mkv" } ] }
})";

class RenderSafetyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = rt::TestFolder();
        fs::create_directories(dir_ / "media");
        ASSERT_TRUE(rt::Ffmpeg("-f lavfi -i \"testsrc=size=64x48:rate=25:d=0.8\" -c:v ffv1 " +
                               Quote(dir_ / "media/a.mkv")));
        ASSERT_TRUE(rt::Ffmpeg("-f lavfi -i \"sine=frequency=1000:sample_rate=48000:d=0.5\" -ac 2 -c:a pcm_s16le " +
                               Quote(dir_ / "media/tone.wav")));
        ASSERT_TRUE(rt::Ffmpeg("-f lavfi -i \"color=c=red@0.5:s=16x12,format=rgba\" -frames:v 1 " +
                               Quote(dir_ / "media/logo.png")));
        rt::WriteText(dir_ / "timeline.json", kTimeline);
    }

    std::string Path(const char* name) const { return Quote(dir_ / name); }

    // Every name in the test folder (not in media/), to find left-overs.
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path dir_;
};

// An output that is one of the render's inputs, by any route to the file.
struct ClashCase {
    const char* name;
    const char* prepare;   // shell commands run in the test folder first, or null
    const char* args;      // after the tool's name, run in the test folder
    const char* input;     // the file that must stay as it was
    const char* says;
};

const ClashCase kClashCases[] = {
    {"Source", nullptr, "timeline.json media/tone.wav", "media/tone.wav",
     "the output 'media/tone.wav' is audio source 1 (media/tone.wav), which the render reads"},
    {"SourceThroughDotDot", nullptr, "timeline.json ./media/../media/tone.wav", "media/tone.wav",
     "is audio source 1 (media/tone.wav)"},
    {"SourceThroughAHardLink", "ln media/tone.wav hard.wav", "timeline.json hard.wav", "media/tone.wav",
     "the output 'hard.wav' is audio source 1"},
    {"SourceThroughASymlink", "ln -s media/a.mkv link.mkv", "timeline.json link.mkv", "media/a.mkv",
     "the output 'link.mkv' is video source 1 (media/a.mkv)"},
    // .json is no output the tool writes; a link with a container's name is.
    {"TheTimelineThroughAHardLink", "ln timeline.json timeline.mkv", "timeline.json timeline.mkv", "timeline.json",
     "the output 'timeline.mkv' is the timeline file"},
    {"TheOverlayByFrame", nullptr, "timeline.json --frame 0.2 media/logo.png", "media/logo.png",
     "the output 'media/logo.png' is the overlay image"},
    {"TheOverlayBySheet", nullptr, "timeline.json --sheet media/logo.png", "media/logo.png",
     "the output 'media/logo.png' is the overlay image"},
};

class OutputClashTest : public RenderSafetyTest, public ::testing::WithParamInterface<ClashCase> {};

TEST_P(OutputClashTest, IsRefusedWithOneLineAndTheInputStaysAsItWas)
{
    const ClashCase& c = GetParam();
    const std::string before = rt::ReadBytes(dir_ / c.input);
    const std::string cd = "cd " + Quote(dir_) + " && ";
    if (c.prepare != nullptr) {
        ASSERT_EQ(rt::Run(cd + c.prepare).exitCode, 0);
    }
    const rt::CommandResult r = rt::Run(cd + Tool(c.args));
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(rt::ReadBytes(dir_ / c.input), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, OutputClashTest, ::testing::ValuesIn(kClashCases),
                         [](const ::testing::TestParamInfo<ClashCase>& info) { return info.param.name; });

// A render that fails once it has started writing (here: a file size
// limit, as a full disk would) leaves the old file and nothing else.
struct FailureCase {
    const char* name;
    const char* output;
    const char* args;   // {O} is the output
};

const FailureCase kFailureCases[] = {
    {"Mp4", "o.mp4", "timeline.json {O}"},
    {"Wav", "o.wav", "timeline.json {O}"},
    {"Y4m", "o.y4m", "timeline.json {O}"},
    {"Png", "o.png", "timeline.json --frame 0.2 {O}"},
    {"Sheet", "s.png", "timeline.json --sheet {O}"},
};

class FailedRenderTest : public RenderSafetyTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FailedRenderTest, LeavesAnExistingOutputByteIdenticalAndNoPartialFile)
{
    const FailureCase& c = GetParam();
    std::string args = c.args;
    args.replace(args.find("{O}"), 3, c.output);
    const std::string cd = "cd " + Quote(dir_) + " && ";
    for (bool existing : {true, false}) {
        if (existing)
            rt::WriteText(dir_ / c.output, kPrecious);
        const std::vector<std::string> before = Names();
        // ulimit -f counts 512-byte blocks in this shell: the render can
        // create its file and start writing, then a write fails.
        const rt::CommandResult r = rt::Run(cd + "ulimit -f 1 && " + Tool(args));
        EXPECT_EQ(r.exitCode, 5) << r.err;
        EXPECT_NE(r.err.find(std::string(c.output) + ": "), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find(".partial-"), std::string::npos) << "the message names the target:\n" << r.err;
        EXPECT_EQ(Names(), before) << "existing " << existing;
        if (existing) {
            EXPECT_EQ(rt::ReadBytes(dir_ / c.output), kPrecious);
        }
        fs::remove(dir_ / c.output);
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, FailedRenderTest, ::testing::ValuesIn(kFailureCases),
                         [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

TEST_F(RenderSafetyTest, ASuccessfulRenderReplacesTheFileKeepingItsModeAndALinkStaysALink)
{
    rt::WriteText(dir_ / "o.wav", kPrecious);
    ASSERT_EQ(::chmod((dir_ / "o.wav").c_str(), 0640), 0);
    rt::WriteText(dir_ / "target.y4m", kPrecious);
    fs::create_symlink("target.y4m", dir_ / "link.y4m");
    const std::vector<std::string> before = Names();
    const std::string cd = "cd " + Quote(dir_) + " && ";

    rt::CommandResult r = rt::Run(cd + Tool("-q timeline.json o.wav"));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(rt::ReadBytes(dir_ / "o.wav").substr(0, 4), "RIFF");
    struct stat info {};
    ASSERT_EQ(::stat((dir_ / "o.wav").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);

    r = rt::Run(cd + Tool("-q timeline.json link.y4m"));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(dir_ / "link.y4m"));
    EXPECT_EQ(rt::ReadBytes(dir_ / "target.y4m").substr(0, 9), "YUV4MPEG2");
    EXPECT_EQ(Names(), before);
}

TEST_F(RenderSafetyTest, AnOutputThatIsAFolderOrReadOnlyIsRefusedBeforeRendering)
{
    fs::create_directories(dir_ / "folder.mp4");
    rt::WriteText(dir_ / "locked.wav", kPrecious);
    ASSERT_EQ(::chmod((dir_ / "locked.wav").c_str(), 0444), 0);
    const std::string cd = "cd " + Quote(dir_) + " && ";
    rt::CommandResult r = rt::Run(cd + Tool("timeline.json folder.mp4"));
    EXPECT_EQ(r.exitCode, 5) << r.err;
    EXPECT_NE(r.err.find("folder.mp4: is a folder"), std::string::npos) << r.err;
    if (::geteuid() != 0) {   // root may write anything
        r = rt::Run(cd + Tool("timeline.json locked.wav"));
        EXPECT_EQ(r.exitCode, 5) << r.err;
        EXPECT_NE(r.err.find("locked.wav: cannot write"), std::string::npos) << r.err;
    }
    EXPECT_EQ(rt::ReadBytes(dir_ / "locked.wav"), kPrecious);
}

// Starts the tool with args (its stderr into errFile) and returns its
// process id.
pid_t StartTool(const std::vector<std::string>& args, const fs::path& errFile)
{
    std::vector<std::string> argv = {RENDER_TOOL};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> pointers;
    for (std::string& a : argv)
        pointers.push_back(a.data());
    pointers.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, RENDER_TOOL, &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// Whether process pid has a file of the test folder open (not one of
// media/) that holds some bytes: the output being written, named or
// unnamed.
bool WritesInto(pid_t pid, const fs::path& dir)
{
    std::error_code ec;
    const fs::path fds = "/proc/" + std::to_string(pid) + "/fd";
    for (const auto& entry : fs::directory_iterator(fds, ec)) {
        const std::string target = fs::read_symlink(entry.path(), ec).string();
        if (ec || target.rfind(dir.string() + "/", 0) != 0 || target.rfind((dir / "media").string() + "/", 0) == 0)
            continue;
        struct stat info {};
        if (::stat(entry.path().c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0)
            return true;
    }
    return false;
}

// 60 s at 1280x720, far longer than the tests wait.
void WriteLongTimeline(const fs::path& dir)
{
    ASSERT_TRUE(rt::Ffmpeg("-f lavfi -i \"testsrc=size=64x48:rate=25:d=60\" -c:v ffv1 " +
                           Quote(dir / "media/long.mkv")));
    rt::WriteText(dir / "long.json", R"({"video": {"Width": 1280, "Height": 720, "FrameRate": 25,
        "sources": [{"path": "media/long.mkv"}]}})");
}

// Starts a render of the timeline (long.json unless given) into output and
// returns once it is writing its file, a little later, so that what comes
// next meets it in the middle of the encoding; the process id, or -1.
pid_t StartLongRender(const fs::path& dir, const fs::path& output, const std::vector<std::string>& options = {},
                      const char* timeline = "long.json")
{
    std::vector<std::string> args = {"-q"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back((dir / timeline).string());
    args.push_back(output.string());
    const pid_t pid = StartTool(args, dir / "media/err.txt");
    if (pid <= 0)
        return -1;
    bool writing = false;
    for (int i = 0; i < 6000 && !writing; ++i) {
        writing = WritesInto(pid, dir);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(writing);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    return pid;
}

// Ctrl-C or a kill during a long render over an existing file: the file
// stays byte-identical, the temporary file is gone, and the exit code says
// which signal ended it.
TEST_F(RenderSafetyTest, ASignalDuringARenderLeavesTheExistingFileByteIdentical)
{
    WriteLongTimeline(dir_);
    for (const auto& [signo, code] : {std::pair{SIGINT, 130}, std::pair{SIGTERM, 143}}) {
        SCOPED_TRACE(signo);
        rt::WriteText(dir_ / "show.mp4", kPrecious);
        const std::vector<std::string> before = Names();
        const pid_t pid = StartLongRender(dir_, dir_ / "show.mp4");
        ASSERT_GT(pid, 0);
        ASSERT_EQ(::kill(pid, signo), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), code) << rt::ReadBytes(dir_ / "media/err.txt");
        EXPECT_EQ(rt::ReadBytes(dir_ / "show.mp4"), kPrecious);
        EXPECT_EQ(Names(), before);
    }
}

// SIGKILL cannot be caught: the render writes into an unnamed file, which
// vanishes with the process, so a killed render leaves nothing behind
// either, over an existing file and over none.
TEST_F(RenderSafetyTest, AKilledRenderLeavesNoFileBehind)
{
    WriteLongTimeline(dir_);
    for (bool existing : {true, false}) {
        SCOPED_TRACE(existing);
        if (existing)
            rt::WriteText(dir_ / "show.mp4", kPrecious);
        const std::vector<std::string> before = Names();
        const pid_t pid = StartLongRender(dir_, dir_ / "show.mp4");
        ASSERT_GT(pid, 0);
        ASSERT_EQ(::kill(pid, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(Names(), before);
        if (existing) {
            EXPECT_EQ(rt::ReadBytes(dir_ / "show.mp4"), kPrecious);
        }
    }
}

// A source deleted while the render runs, before its clip is reached: the
// render fails naming it (exit 4) and the old output stays, or with
// --skip-refused goes on without it and says so.
TEST_F(RenderSafetyTest, ASourceThatVanishesDuringTheRenderFailsItUnlessSkipped)
{
    WriteLongTimeline(dir_);
    ASSERT_TRUE(rt::Ffmpeg("-f lavfi -i \"sine=frequency=500:sample_rate=48000:d=20\" -ac 2 -c:a pcm_s16le " +
                           Quote(dir_ / "media/long.wav")));
    rt::WriteText(dir_ / "vanish.json", R"({
      "audio": { "SampleRate": 48000, "Channels": 2, "sources": [
        { "path": "media/long.wav" }, { "path": "media/late.wav", "dStart": 20 } ] },
      "video": { "Width": 1280, "Height": 720, "FrameRate": 25, "sources": [
        { "path": "media/long.mkv", "dEnd": 20 }, { "path": "media/late.mkv", "dStart": 20 } ] } })");
    for (bool skip : {false, true}) {
        SCOPED_TRACE(skip);
        fs::copy_file(dir_ / "media/a.mkv", dir_ / "media/late.mkv", fs::copy_options::overwrite_existing);
        fs::copy_file(dir_ / "media/tone.wav", dir_ / "media/late.wav", fs::copy_options::overwrite_existing);
        rt::WriteText(dir_ / "show.mp4", kPrecious);
        const std::vector<std::string> before = Names();
        const pid_t pid = StartLongRender(dir_, dir_ / "show.mp4",
                                          skip ? std::vector<std::string>{"--skip-refused"} : std::vector<std::string>{},
                                          "vanish.json");
        ASSERT_GT(pid, 0);
        fs::remove(dir_ / "media/late.mkv");
        fs::remove(dir_ / "media/late.wav");
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        const std::string err = rt::ReadBytes(dir_ / "media/err.txt");
        EXPECT_EQ(WEXITSTATUS(status), skip ? 0 : 4) << err;
        const bool video = err.find("  video source 2 (media/late.mkv)\n") != std::string::npos;
        const bool audio = err.find("  audio source 2 (media/late.wav)\n") != std::string::npos;
        EXPECT_EQ(Names(), before);
        if (skip) {
            EXPECT_TRUE(video && audio) << err;
            EXPECT_NE(err.find("rendered without 2 sources that could not be opened when the render reached them"),
                      std::string::npos)
                << err;
            EXPECT_EQ(rt::Probe(dir_ / "show.mp4")["streams"].size(), 2u);
        } else {
            // The render stops at the first one it meets.
            EXPECT_TRUE(video || audio) << err;
            EXPECT_NE(err.find("could not be opened when the render reached"), std::string::npos) << err;
            EXPECT_NE(err.find("the output was not written (--skip-refused renders without"), std::string::npos)
                << err;
            EXPECT_EQ(rt::ReadBytes(dir_ / "show.mp4"), kPrecious);
        }
    }
}

// Video clips too short for an output frame are refused with that reason,
// given once however many there are; the listing is bounded.
TEST_F(RenderSafetyTest, ClipsWithNoFrameAreRefusedWithTheirReasonOnce)
{
    std::string sources = R"({"path": "media/a.mkv", "dEnd": 0.5})";
    for (int i = 0; i < 30; ++i)
        sources += R"(, {"path": "media/a.mkv", "dStart": )" + std::to_string(0.5 + 0.01 * i) + R"(, "dEnd": )" +
                   std::to_string(0.5 + 0.01 * i + 0.01) + "}";
    rt::WriteText(dir_ / "short.json",
                  R"({"video": {"Width": 64, "Height": 48, "FrameRate": 25, "sources": [)" + sources + "]}}");
    const std::string reason =
        "the clip lasts 0.010 s, which rounds to no frame at 25 fps (a clip needs at least half a frame, 0.020 s)";
    rt::CommandResult r = rt::Run(Tool(Path("short.json") + " " + Path("o.mp4")));
    EXPECT_EQ(r.exitCode, 4) << r.err;
    EXPECT_NE(r.err.find("cannot render: video source 2 (media/a.mkv) was refused"), std::string::npos) << r.err;
    r = rt::Run(Tool("-q --skip-refused " + Path("short.json") + " " + Path("o.mp4")));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("rendering without 30 refused sources:\n  video source 2 (media/a.mkv) was refused: " +
                         reason),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find(reason, r.err.find(reason) + 1), std::string::npos) << "given once:\n" << r.err;
    EXPECT_NE(r.err.find("  video source 11 (media/a.mkv) was refused for the same reason\n"
                         "  and 20 more video sources refused for having no frame\n"),
              std::string::npos)
        << r.err;
}

// A write that fails for want of space says so, as the system gives the
// reason, in every writer.
TEST_F(RenderSafetyTest, AFullDiskIsNamedByEveryWriter)
{
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    for (const char* output : {"full.y4m", "full.wav", "full.mp4", "full.png"}) {
        SCOPED_TRACE(output);
        fs::create_symlink("/dev/full", dir_ / output);
        const std::string frame = std::string(output) == "full.png" ? "--frame 0.2 " : "";
        const rt::CommandResult r = rt::Run(Tool("-q " + Path("timeline.json") + " " + frame + Path(output)));
        EXPECT_EQ(r.exitCode, 5) << r.err;
        EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
    }
}

// An output that is a symbolic link: the format is the one of the name the
// user gave, whatever the link points at; a device or a FIFO is written
// through, a file is replaced and a link that points nowhere yet gets its
// target made; the link stays a link.
struct OutputLinkCase {
    const char* name;
    const char* prepare;   // shell commands run in the test folder first
    const char* output;    // the link given to the tool
    const char* written;   // the file that must hold the render, or null
    std::size_t at;        // where its format's mark is
    const char* mark;
};

const OutputLinkCase kOutputLinkCases[] = {
    {"ToTheNullDevice", "ln -s /dev/null n.mp4", "n.mp4", nullptr, 0, nullptr},
    {"ToAFileOfAnotherKind", "printf old > x.wav && ln -s x.wav l.mp4", "l.mp4", "x.wav", 4, "ftyp"},
    {"ToAnotherContainer", "printf old > t.mkv && ln -s t.mkv l.mp4", "l.mp4", "t.mkv", 4, "ftyp"},
    {"ToAnMp4AsWav", "printf old > x.mp4 && ln -s x.mp4 l.wav", "l.wav", "x.mp4", 0, "RIFF"},
    {"Dangling", "ln -s made.mp4 out.mp4", "out.mp4", "made.mp4", 4, "ftyp"},
    {"DanglingThroughTwoLinks", "ln -s second.y4m first.y4m && ln -s made.y4m second.y4m", "first.y4m", "made.y4m",
     0, "YUV4MPEG2"},
    {"ToAFifo", "mkfifo pipe && ln -s pipe p.y4m", "p.y4m", "copy.y4m", 0, "YUV4MPEG2"},
};

class OutputLinkTest : public RenderSafetyTest, public ::testing::WithParamInterface<OutputLinkCase> {};

TEST_P(OutputLinkTest, IsWrittenInTheFormatOfItsNameAndStaysALink)
{
    const OutputLinkCase& c = GetParam();
    const std::string cd = "cd " + Quote(dir_) + " && ";
    ASSERT_EQ(rt::Run(cd + c.prepare).exitCode, 0);
    const fs::path target = fs::read_symlink(dir_ / c.output);
    // A FIFO needs its reader: cat copies what comes through it.
    const bool fifo = fs::is_fifo(dir_ / "pipe");
    const std::string render = "timeout 60 " + Tool("-q timeline.json " + std::string(c.output));
    const rt::CommandResult r =
        rt::Run(cd + (fifo ? "{ cat pipe > copy.y4m & " + render + "; code=$?; wait; exit $code; }" : render));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(dir_ / c.output));
    EXPECT_EQ(fs::read_symlink(dir_ / c.output), target);
    if (c.written != nullptr) {
        EXPECT_EQ(rt::ReadBytes(dir_ / c.written).substr(c.at, std::strlen(c.mark)), c.mark);
    }
    for (const std::string& name : Names())
        EXPECT_EQ(name.find(".partial-"), std::string::npos) << name;
}

INSTANTIATE_TEST_SUITE_P(Cases, OutputLinkTest, ::testing::ValuesIn(kOutputLinkCases),
                         [](const ::testing::TestParamInfo<OutputLinkCase>& info) { return info.param.name; });

// A timeline that is not a regular file is refused at once: a FIFO without
// a writer would block the read for ever.
TEST_F(RenderSafetyTest, ATimelineThatIsAFifoOrADeviceIsRefusedAtOnce)
{
    ASSERT_EQ(::mkfifo((dir_ / "fifo.json").c_str(), 0644), 0);
    for (const char* timeline : {"fifo.json", "/dev/zero"}) {
        SCOPED_TRACE(timeline);
        const std::vector<std::string> before = Names();
        const rt::CommandResult r =
            rt::Run("cd " + Quote(dir_) + " && timeout 20 " + Tool(std::string(timeline) + " o.mp4"));
        EXPECT_EQ(r.exitCode, 3) << r.err;
        EXPECT_NE(r.err.find(std::string(timeline) + ": a "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(", not a timeline file; give a regular file"), std::string::npos) << r.err;
        EXPECT_EQ(Names(), before);
    }
}

// Refused before anything is written: the exit code and what stderr says.
struct RefusalCase {
    const char* name;
    const char* timeline;   // written to bad.json
    const char* options;    // before the timeline
    int exitCode;
    const char* says;
};

const RefusalCase kRefusalCases[] = {
    {"LongerThanTheMaximum", R"({"audio": {"sources": [{"path": "media/tone.wav", "dStart": 1.0}]}})",
     "--max-length 1.2", 3,
     "cannot render: the audio lasts 1.5 s, longer than allowed; the maximum length is 1.2 s (--max-length raises it)"},
    {"AStartBeyondTheMaximum", R"({"audio": {"sources": [{"path": "media/tone.wav", "dStart": 1e308}]}})", "", 3,
     "bad.json: audio.sources[0].dStart: 1e+308 s is beyond the timeline's maximum; the maximum length is 86400 s"},
    {"ATrimBeyondTheMaximum",
     R"({"video": {"Width": 64, "Height": 48, "sources": [{"path": "media/a.mkv", "dTrimTo": 1.8e19}]}})", "", 3,
     "bad.json: video.sources[0].dTrimTo: 1.8e+19 s is beyond"},
    {"ASourceFrameRateAboveTheLimit", R"({"video": {"Width": 32, "Height": 24, "sources": [{"path": "fast.mp4"}]}})",
     "", 3,
     "the video frame rate taken from the first source, 5000 fps, is above the tool's limit of 1000 fps: give "
     "video.FrameRate"},
    {"SixChannels", R"({"audio": {"SampleRate": 48000, "Channels": 6, "sources": [{"path": "media/tone.wav"}]}})",
     "", 1,
     "cannot render: the audio slide could not be created: SDAudioCreate unsupported output format[6channels], "
     "only 1 or 2"},
    {"ANumberBeyondADouble", "{\"audio\": {\"sources\": [\n  {\"path\": \"media/tone.wav\", \"dEnd\": 1e400}]}}", "",
     3, "bad.json:2:38: number out of range: 1e400"},
    {"AThousandDigitInteger", nullptr, "", 3, "bad.json:1:60: number out of range: 1111111111"},
    {"AnEscapedNulInAPath", R"({"audio": {"sources": [{"path": "media/tone.wav\u0000x.txt"}]}})", "", 3,
     "bad.json:1:25: audio.sources[0].path: a path cannot hold a NUL character"},
    // Every writer fails on a picture FFmpeg does not make: named at the
    // timeline, not taken for a lack of memory.
    {"APictureBeyondFfmpegsLimit",
     R"({"video": {"Width": 16384, "Height": 16129, "sources": [{"path": "media/a.mkv"}]}})", "", 3,
     "bad.json:1:2: video: 16384x16129 is beyond FFmpeg's picture-size limit, (Width + 128) x (Height + 128) below "
     "268435455: at most 16255x16255, 16384x16128 or 16128x16384"},
    {"APictureBeyondTheCodecsLimit",
     R"({"video": {"Width": 64, "Height": 8192, "sources": [{"path": "media/a.mkv"}]}})", "--video-codec mpeg4", 3,
     "bad.json: mpeg4 encodes pictures of at most 8191x8191 pixels; the video section gives 64x8192 (give "
     "video.Width and video.Height up to 8191, or another --video-codec)"},
};

class RefusalTest : public RenderSafetyTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusalTest, ExitsWithItsCodeBeforeWritingAnything)
{
    const RefusalCase& c = GetParam();
    ASSERT_TRUE(rt::Ffmpeg("-f lavfi -i testsrc=size=32x24:rate=5000:d=0.2 -pix_fmt yuv420p -c:v libx264 "
                           "-video_track_timescale 5000 " + Path("fast.mp4")));
    rt::WriteText(dir_ / "bad.json", c.timeline != nullptr
                                         ? std::string(c.timeline)
                                         : R"({"audio": {"sources": [{"path": "media/tone.wav", "Volum": )" +
                                               std::string(1000, '1') + "}]}}");
    const std::vector<std::string> before = Names();
    const rt::CommandResult r = rt::Run(Tool(std::string(c.options) + " " + Path("bad.json") + " " + Path("o.mp4")));
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(Names(), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusalTest, ::testing::ValuesIn(kRefusalCases),
                         [](const ::testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

// What the timeline's bounds accept, the writers write: the widest picture
// mpeg4 takes, encoded at its even size.
TEST_F(RenderSafetyTest, TheWidestPictureACodecTakesRenders)
{
    rt::WriteText(dir_ / "wide.json", R"({"video": {"Width": 8191, "Height": 16, "FrameRate": 25,
        "sources": [{"path": "media/a.mkv", "dEnd": 0.2}]}})");
    const rt::CommandResult r = rt::Run(Tool("-q --video-codec mpeg4 " + Path("wide.json") + " " + Path("o.mkv")));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const nlohmann::json probe = rt::Probe(dir_ / "o.mkv");
    ASSERT_EQ(probe["streams"].size(), 1u) << probe.dump();
    EXPECT_EQ(probe["streams"][0]["width"], 8190);
    EXPECT_EQ(probe["streams"][0]["codec_name"], "mpeg4");
}

TEST_F(RenderSafetyTest, ARaisedMaximumRendersWhatTheDefaultRefuses)
{
    rt::WriteText(dir_ / "short.json", R"({"audio": {"sources": [{"path": "media/tone.wav"}]}})");
    EXPECT_EQ(rt::Run(Tool("-q --max-length 0.4 " + Path("short.json") + " " + Path("o.wav"))).exitCode, 3);
    const rt::CommandResult r = rt::Run(Tool("-q --max-length 0.5 " + Path("short.json") + " " + Path("o.wav")));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(fs::exists(dir_ / "o.wav"));
}

} // namespace
