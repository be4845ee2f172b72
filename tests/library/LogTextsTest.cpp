// The beginnings of the log's lines that the public header names, by which a
// host learns why a source was refused or could not be opened: the library
// writes them as the header says.
#include "DecoderSupport.h"

#include <QM_SlideDecoder/QM_LogSink.h>
#include <QM_SlideDecoder/QM_SlideDecoder.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

using namespace dmtest;

namespace {

namespace fs = std::filesystem;

// The lines logged while it lives: their level and message (without time
// stamp and level).
class LoggedMessages {
public:
    static constexpr int kAnyLevel = -1;

    LoggedMessages()
    {
        QM_LogSetCallback(
            [](int level, const char* line, void* user) {
                std::string text = line;
                for (int field = 0; field < 2; ++field)
                    text.erase(0, text.find(' ') + 1);
                static_cast<std::vector<Line>*>(user)->push_back({level, text});
            },
            &lines_);
    }
    ~LoggedMessages() { QM_LogSetCallback(nullptr, nullptr); }
    LoggedMessages(const LoggedMessages&) = delete;
    LoggedMessages& operator=(const LoggedMessages&) = delete;

    // How many messages at that level (any, by default) begin with prefix.
    int Beginning(const std::string& prefix, int level = kAnyLevel) const
    {
        int count = 0;
        for (const Line& line : lines_)
            count += (level == kAnyLevel || line.level == level) && line.message.rfind(prefix, 0) == 0 ? 1 : 0;
        return count;
    }

    std::string All() const
    {
        std::string all;
        for (const Line& line : lines_)
            all += std::to_string(line.level) + " " + line.message + "\n";
        return all;
    }

private:
    struct Line {
        int level;
        std::string message;
    };
    std::vector<Line> lines_;
};

struct SlideCloser {
    void operator()(void* handle) const { SDAudioDestroy(handle); }
};
using AudioSlide = std::unique_ptr<SDAudioDecoder, SlideCloser>;
using VideoSlide = std::unique_ptr<SDVideoDecoder, SlideCloser>;

// 44.1 kHz stereo.
AudioSlide NewAudioSlide()
{
    const AudioOutputFormat format{44100, 2, 16, 0};
    return AudioSlide(SDAudioCreate(&format));
}

// 32x24 at 25 frames a second.
VideoSlide NewVideoSlide()
{
    VideoOutputFormat format{};
    format.Width = 32;
    format.Height = 24;
    format.FrameRate = 25.0;
    return VideoSlide(SDVideoCreate(&format));
}

// A copy of a generated file that a test may delete.
fs::path Copy(const std::string& name)
{
    static const fs::path folder =
        fs::temp_directory_path() / ("qm-log-texts-" + std::to_string(std::random_device{}()));
    fs::create_directories(folder);
    const fs::path copy = folder / name;
    fs::copy_file(MediaUtf8(name), copy, fs::copy_options::overwrite_existing);
    return copy;
}

std::u16string Wide(const fs::path& path)
{
    return path.u16string();
}

// A copy of frames25.mkv whose video track names a codec no decoder has.
fs::path CopyWithUnknownCodec()
{
    const fs::path copy = Copy("frames25.mkv");
    std::fstream file(copy, std::ios::in | std::ios::out | std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const std::string known = "V_MPEG4/ISO/AVC";
    const std::size_t at = bytes.find(known);
    if (at == std::string::npos)
        return {};
    file.seekp(static_cast<std::streamoff>(at));
    file.write("V_QM/NO/DECODER", static_cast<std::streamsize>(known.size()));
    return copy;
}

TEST(LogTexts, AddingASourceBeginsWithItsRecordAndAVanishedSourceIsNamed)
{
    const fs::path audioFile = Copy("tone.wav");
    const fs::path videoFile = Copy("frames25.mp4");
    LoggedMessages log;
    const AudioSlide audio = NewAudioSlide();
    ASSERT_NE(audio, nullptr);
    AudioSourceParams audioParams{};
    audioParams.Volum = 100;
    ASSERT_EQ(SDAddAudioSource(audio.get(), Wide(audioFile).c_str(), &audioParams), SD_SOURCE_ADDED);
    EXPECT_EQ(SDAddAudioSource(audio.get(), u"/no/such/file.wav", &audioParams), SD_SOURCE_REFUSED);
    EXPECT_EQ(log.Beginning(SD_LOG_AUDIO_SOURCE_RECORD), 2);

    const VideoSlide video = NewVideoSlide();
    ASSERT_NE(video, nullptr);
    VideoSourceParams videoParams{};
    ASSERT_EQ(SDAddVideoSource(video.get(), Wide(videoFile).c_str(), &videoParams), SD_SOURCE_ADDED);
    EXPECT_EQ(log.Beginning(SD_LOG_VIDEO_SOURCE_RECORD), 1);

    // Gone before either clip opens its source.
    fs::remove(audioFile);
    fs::remove(videoFile);
    std::vector<std::int16_t> block(4096);
    while (SDGetNextSamples(audio.get(), block.data(), static_cast<std::int32_t>(block.size())) > 0) {
    }
    VideoDecoder* slide = AsVideoDecoder(video.get());
    slide->SeekFrame(0, 1);
    while (slide->NextFrame() >= 0) {
    }
    EXPECT_EQ(log.Beginning(SD_LOG_AUDIO_CLIP_UNOPENED + audioFile.u8string() + "]"), 1);
    EXPECT_EQ(log.Beginning(SD_LOG_VIDEO_CLIP_UNOPENED + videoFile.u8string() + "]"), 1);
    fs::remove_all(audioFile.parent_path());
}

// For each kind of refused file, a host's callback sees at the error level
// one line of the decoder manager that names the reason, and no line of it
// at the trace level.
TEST(LogTexts, EachKindOfRefusalHasOneErrorLineNamingTheReason)
{
    const fs::path unknownCodec = CopyWithUnknownCodec();
    ASSERT_FALSE(unknownCodec.empty());
    struct Case {
        const char* kind;
        bool video;
        std::u16string path;
        std::string reason;  // the line, or its beginning where FFmpeg's error number follows
    };
    const std::string noVideo = MediaUtf8("tone.wav");
    const Case cases[] = {
        {"file not found", false, u"/no/such/file.wav",
         "MediaSource::Open cannot open the file, error[-2]. file name[/no/such/file.wav]"},
        {"not a media file", true, Media("text.mp4"), "MediaSource::Open not a readable media file, error["},
        {"no video stream", true, Media("tone.wav"),
         "MediaSource::Open no video stream with Track[0]. file name[" + noVideo + "]"},
        {"no decoder", true, Wide(unknownCodec),
         "MediaSource::Open no decoder for codec[0]. file name[" + unknownCodec.u8string() + "]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        LoggedMessages log;
        if (c.video) {
            const VideoSlide slide = NewVideoSlide();
            ASSERT_NE(slide, nullptr);
            VideoSourceParams params{};
            EXPECT_EQ(SDAddVideoSource(slide.get(), c.path.c_str(), &params), SD_SOURCE_REFUSED);
        } else {
            const AudioSlide slide = NewAudioSlide();
            ASSERT_NE(slide, nullptr);
            AudioSourceParams params{};
            params.Volum = 100;
            EXPECT_EQ(SDAddAudioSource(slide.get(), c.path.c_str(), &params), SD_SOURCE_REFUSED);
        }
        EXPECT_EQ(log.Beginning(c.reason, QM_LOG_LEVEL_ERROR), 1) << log.All();
        EXPECT_EQ(log.Beginning("MediaSource::", QM_LOG_LEVEL_TRACE), 0) << log.All();
    }
    fs::remove_all(unknownCodec.parent_path());
}

} // namespace
