// The beginnings of the log's lines that the public header names, by which a
// host learns why a source was refused or could not be opened: the library
// writes them as the header says.
#include "DecoderSupport.h"

#include <QM_SlideDecoder/QM_LogSink.h>
#include <QM_SlideDecoder/QM_SlideDecoder.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

using namespace dmtest;

namespace {

namespace fs = std::filesystem;

// The messages of the lines logged while it lives (without time stamp and
// level).
class LoggedMessages {
public:
    LoggedMessages()
    {
        QM_LogSetCallback(
            [](int, const char* line, void* user) {
                std::string text = line;
                for (int field = 0; field < 2; ++field)
                    text.erase(0, text.find(' ') + 1);
                static_cast<std::vector<std::string>*>(user)->push_back(text);
            },
            &messages_);
    }
    ~LoggedMessages() { QM_LogSetCallback(nullptr, nullptr); }
    LoggedMessages(const LoggedMessages&) = delete;
    LoggedMessages& operator=(const LoggedMessages&) = delete;

    // How many messages begin with prefix.
    int Beginning(const std::string& prefix) const
    {
        int count = 0;
        for (const std::string& message : messages_)
            count += message.rfind(prefix, 0) == 0 ? 1 : 0;
        return count;
    }

private:
    std::vector<std::string> messages_;
};

struct SlideCloser {
    void operator()(void* handle) const { SDAudioDestroy(handle); }
};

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

TEST(LogTexts, AddingASourceBeginsWithItsRecordAndAVanishedSourceIsNamed)
{
    const fs::path audioFile = Copy("tone.wav");
    const fs::path videoFile = Copy("frames25.mp4");
    LoggedMessages log;
    const AudioOutputFormat audioFormat{44100, 2, 16, 0};
    std::unique_ptr<SDAudioDecoder, SlideCloser> audio(SDAudioCreate(&audioFormat));
    ASSERT_NE(audio, nullptr);
    AudioSourceParams audioParams{};
    audioParams.Volum = 100;
    ASSERT_EQ(SDAddAudioSource(audio.get(), Wide(audioFile).c_str(), &audioParams), SD_SOURCE_ADDED);
    EXPECT_EQ(SDAddAudioSource(audio.get(), u"/no/such/file.wav", &audioParams), SD_SOURCE_REFUSED);
    EXPECT_EQ(log.Beginning(SD_LOG_AUDIO_SOURCE_RECORD), 2);

    VideoOutputFormat videoFormat{};
    videoFormat.Width = 32;
    videoFormat.Height = 24;
    videoFormat.FrameRate = 25.0;
    std::unique_ptr<SDVideoDecoder, SlideCloser> video(SDVideoCreate(&videoFormat));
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

} // namespace
