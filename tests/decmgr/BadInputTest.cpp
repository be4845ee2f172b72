// Files and paths the manager must refuse, or read as far as they go,
// without crashing or leaking.
#include "CapturedLog.h"
#include "DecoderSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace dmtest;

namespace {

class Refused : public testing::TestWithParam<std::u16string> {
protected:
    void SetUp() override { ClearLoggedLines(); }
};

TEST_P(Refused, EveryEntryPointFailsAndLogs)
{
    const std::u16string& path = GetParam();
    AudioInfo audio{};
    EXPECT_NE(GetAudioFileInfo(path.c_str(), &audio, 0), 0);
    VideoInfo video{};
    EXPECT_NE(GetVideoFileInfo(path.c_str(), &video, 0), 0);
    EXPECT_FALSE(OpenAudio(path));
    EXPECT_FALSE(OpenVideo(path));
    // Each says why, at the error level.
    EXPECT_GE(LoggedLines().size(), 4u);
    for (const LoggedLine& line : LoggedLines())
        EXPECT_TRUE(line.error) << testing::PrintToString(line.text);
}

const std::u16string kRefused[] = {
    Media("missing.wav"),
    Media("empty.wav"),
    Media("text.mp4"),
    Media("truncated.mp4"),
    Media("directory.mp4"),
    u"",
    // Only the named file is opened: no other protocol, no list of files.
    u"http://127.0.0.1:9/tone.mp3",
    u"concat:" + Media("tone.wav") + u"|" + Media("tone.wav"),
    // Unpaired surrogates.
    Media("tone.wav") + u"\xD800",
    std::u16string(u"\xDC00") + Media("tone.wav"),
    Media("to") + u"\xD83D" + u"ne.wav",
};

INSTANTIATE_TEST_SUITE_P(Inputs, Refused, testing::ValuesIn(kRefused));

// What is not a regular file is refused at once, with its own log line:
// opening a FIFO for reading would wait for a writer for ever.
class NotRegular : public testing::Test {
protected:
    void SetUp() override
    {
        ClearLoggedLines();
        std::filesystem::remove(MediaUtf8(fifoName_));
        std::filesystem::remove(MediaUtf8(socketName_));
        ASSERT_EQ(mkfifo(MediaUtf8(fifoName_).c_str(), 0600), 0);
        socket_ = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = MediaUtf8(socketName_);
        ASSERT_LT(path.size(), sizeof address.sun_path);
        path.copy(address.sun_path, path.size());
        ASSERT_EQ(bind(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    }
    void TearDown() override
    {
        close(socket_);
        std::filesystem::remove(MediaUtf8(fifoName_));
        std::filesystem::remove(MediaUtf8(socketName_));
    }

    // Every entry point on path, on another thread: false if they have not
    // all answered within a few seconds (a blocked open is then released by
    // a writer, so that the test ends).
    static bool RefusedPromptly(const std::u16string& path, const std::string& fifo)
    {
        auto calls = std::async(std::launch::async, [path] {
            AudioInfo audio{};
            VideoInfo video{};
            return GetAudioFileInfo(path.c_str(), &audio, 0) != 0 && GetVideoFileInfo(path.c_str(), &video, 0) != 0
                && !OpenAudio(path) && !OpenVideo(path);
        });
        if (calls.wait_for(std::chrono::seconds(5)) == std::future_status::ready)
            return calls.get();
        while (calls.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
            const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0)
                close(writer);
        }
        return false;
    }

    // Named by process: ctest runs the cases of this suite at the same time,
    // each in a process of its own, and they must not remove each other's.
    static std::string Own(const char* name) { return std::to_string(getpid()) + "-" + name; }
    const std::string fifoName_ = Own("fifo.wav");
    const std::string socketName_ = Own("socket.wav");
    int socket_ = -1;
};

TEST_F(NotRegular, FifosSocketsDevicesAndDirectoriesAreRefusedAtOnce)
{
    const std::string fifo = MediaUtf8(fifoName_);
    for (const std::string& path : {fifo, MediaUtf8(socketName_), std::string("/dev/null"), std::string("/dev/zero"),
                                    MediaUtf8("directory.mp4")}) {
        ClearLoggedLines();
        const std::u16string widePath(path.begin(), path.end());
        EXPECT_TRUE(RefusedPromptly(widePath, fifo)) << path;
        ASSERT_EQ(LoggedLines().size(), 4u) << path;
        for (const LoggedLine& line : LoggedLines()) {
            EXPECT_TRUE(line.error) << path;
            EXPECT_EQ(line.text, u"MediaSource::Open not a regular file. file name[" + widePath + u"]") << path;
        }
    }
}

TEST_F(NotRegular, ASymbolicLinkIsFollowedToWhatItNames)
{
    const std::string linkName = Own("link.wav");
    const std::string link = MediaUtf8(linkName);
    std::filesystem::remove(link);
    std::filesystem::create_symlink(MediaUtf8(fifoName_), link);
    EXPECT_TRUE(RefusedPromptly(Media(linkName), MediaUtf8(fifoName_)));
    std::filesystem::remove(link);
    std::filesystem::create_symlink(MediaUtf8("mono.wav"), link);
    AudioInfo info{};
    EXPECT_EQ(GetAudioFileInfo(Media(linkName).c_str(), &info, 0), 0);
    EXPECT_EQ(info.SampleRate, 22050);
    std::filesystem::remove(link);
}

// A WAV cut inside its first packet (4096 bytes) is 185 sample frames long,
// not a source without a length; one cut inside its first sample frame has
// no audio and is refused.
TEST(BadInput, AudioCutInsideItsFirstPacketIsMeasuredFromThatPacket)
{
    AudioInfo info{};
    ASSERT_EQ(GetAudioFileInfo(Media("cut_in_first_packet.wav").c_str(), &info, 0), 0);
    EXPECT_EQ(info.CapsFlag, 0);
    EXPECT_DOUBLE_EQ(info.Duration, 185.0 / 44100);
    AudioPtr decoder = OpenAudio(Media("cut_in_first_packet.wav"));
    ASSERT_TRUE(decoder);
    const std::vector<std::int16_t> all = ReadAll(*decoder);
    const std::vector<std::int16_t> wav = WavSamples(MediaUtf8("tone.wav"));
    ASSERT_EQ(all.size(), 2u * 185);
    EXPECT_TRUE(std::equal(all.begin(), all.end(), wav.begin()));

    ClearLoggedLines();
    EXPECT_NE(GetAudioFileInfo(Media("cut_in_first_sample.wav").c_str(), &info, 0), 0);
    EXPECT_FALSE(OpenAudio(Media("cut_in_first_sample.wav")));
    ASSERT_EQ(LoggedLines().size(), 2u);
    EXPECT_TRUE(LoggedLines()[0].error);
    EXPECT_EQ(LoggedLines()[0].text,
              u"FileAudioDecoder::Create no decodable audio. file name[" + Media("cut_in_first_sample.wav") + u"]");
}

TEST(BadInput, NullArgumentsAreRefused)
{
    AudioInfo audio{};
    VideoInfo video{};
    EXPECT_NE(GetAudioFileInfo(nullptr, &audio, 0), 0);
    EXPECT_NE(GetAudioFileInfo(Media("tone.wav").c_str(), nullptr, 0), 0);
    EXPECT_NE(GetVideoFileInfo(nullptr, &video, 0), 0);
    EXPECT_NE(GetVideoFileInfo(Media("frames25.mp4").c_str(), nullptr, 0), 0);
    EXPECT_EQ(CreateAudioDecoder(nullptr, nullptr, 0, 0), nullptr);
    EXPECT_EQ(CreateVideoDecoder(nullptr, nullptr, 0, 0), nullptr);
    // Without a Type field the default stream is opened.
    AudioPtr decoder(CreateAudioDecoder(Media("tone.wav").c_str(), nullptr, 0, 0));
    EXPECT_TRUE(decoder);
}

// Damaged files that still start like media: read as far as they go.
TEST(BadInput, DamagedAudioIsReadToWhereItEnds)
{
    for (const char* file : {"truncated.mp3", "corrupt.flac"}) {
        AudioPtr decoder = OpenAudio(Media(file));
        if (!decoder)
            continue; // refusing is as good
        const std::vector<std::int16_t> all = ReadAll(*decoder);
        EXPECT_LT(all.size(), 2u * 48000 * 4) << file;
        decoder->Seek(0.5);
        ReadAll(*decoder);
    }
    AudioPtr truncated = OpenAudio(Media("truncated.mp3"));
    ASSERT_TRUE(truncated);
    EXPECT_GT(ReadAll(*truncated).size(), 2u * 44100);
}

TEST(BadInput, PathsOutsideAsciiAreConverted)
{
    // U+00E9, U+4E2D and U+1F600 (a surrogate pair).
    const std::u16string name = u"t\u00E9st_\u4E2D_\U0001F600.wav";
    const std::string utf8 = "t\xC3\xA9st_\xE4\xB8\xAD_\xF0\x9F\x98\x80.wav";
    std::filesystem::copy_file(MediaUtf8("mono.wav"), MediaUtf8(utf8),
                               std::filesystem::copy_options::overwrite_existing);
    AudioInfo info{};
    EXPECT_EQ(GetAudioFileInfo((Media("") + name).c_str(), &info, 0), 0);
    EXPECT_EQ(info.SampleRate, 22050);
    std::filesystem::remove(MediaUtf8(utf8));
}

} // namespace
