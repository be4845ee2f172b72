// Files and paths the manager must refuse, or read as far as they go,
// without crashing or leaking.
#include "CapturedLog.h"
#include "DecoderSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace dmtest;

namespace {

class Refused : public testing::TestWithParam<std::u16string> {
protected:
    void SetUp() override { ClearLoggedFormats(); }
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
    EXPECT_GE(LoggedFormats().size(), 4u);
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
