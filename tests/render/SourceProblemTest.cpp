// Why a refused source cannot be used, as the build that runs sees it: the
// decoder lookup stands for a build without a decoder.
#include "MediaTools.h"
#include "SourceProblem.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

namespace fs = std::filesystem;
using rt::Quote;

// The codecs a build like the Windows package's once lacked.
bool WithoutMpeg2(const char* codecName)
{
    return std::strcmp(codecName, "mpeg2video") != 0 && std::strcmp(codecName, "mp2") != 0;
}

bool WithoutMpegPs(const char* demuxerName)
{
    return std::strcmp(demuxerName, "mpeg") != 0;
}

class SourceProblemTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = rt::TestFolder();
        sd_ = dir_ / "sd.mpg";
        ASSERT_TRUE(rt::Ffmpeg("-f lavfi -i testsrc=s=64x48:r=25 -f lavfi -i sine=r=48000 -t 0.4 -c:v mpeg2video "
                               "-c:a mp2 -f vob " + Quote(sd_)));
    }
    fs::path dir_;
    fs::path sd_;
};

TEST_F(SourceProblemTest, NamesTheDecoderThisBuildLacks)
{
    EXPECT_EQ(render::SourceProblem(sd_, true, WithoutMpeg2), "this build has no decoder for mpeg2video");
    EXPECT_EQ(render::SourceProblem(sd_, false, WithoutMpeg2), "this build has no decoder for mp2");
}

// A file libavformat cannot open: a build without the demuxer its extension
// names says so, one with it that the file is not media.
TEST_F(SourceProblemTest, NamesTheDemuxerThisBuildLacks)
{
    rt::WriteText(dir_ / "cut.MPG", std::string(64, '\0'));
    EXPECT_EQ(render::SourceProblem(dir_ / "cut.MPG", true, render::BuildHasDecoder, WithoutMpegPs),
              "this build has no demuxer for mpeg (.mpg files)");
    EXPECT_EQ(render::SourceProblem(dir_ / "cut.MPG", true),
              "not a media file (no demuxer of this build recognises it)");
    EXPECT_EQ(render::SourceProblem(sd_, true, render::BuildHasDecoder, WithoutMpegPs), "");
    EXPECT_TRUE(render::BuildHasDemuxer("mpeg"));
    EXPECT_FALSE(render::BuildHasDemuxer("no-such-container"));
}

TEST_F(SourceProblemTest, FindsNothingWrongWithAFileTheBuildDecodes)
{
    EXPECT_EQ(render::SourceProblem(sd_, true), "");
    EXPECT_EQ(render::SourceProblem(sd_, false), "");
    EXPECT_TRUE(render::BuildHasDecoder("mpeg2video"));
    EXPECT_FALSE(render::BuildHasDecoder("no-such-codec"));
}

TEST_F(SourceProblemTest, SaysWhatIsWrongWithTheFile)
{
    rt::WriteText(dir_ / "notes.txt", "not media at all\n");
    ASSERT_TRUE(rt::Ffmpeg("-f lavfi -i sine=r=48000 -t 0.2 " + Quote(dir_ / "tone.wav")));
    const struct {
        fs::path file;
        bool video;
        const char* says;
    } cases[] = {
        {dir_ / "none.mkv", true, "file not found"},
        {dir_, true, "a folder, not a media file"},
        {dir_ / "notes.txt", false, "not a media file (no demuxer of this build recognises it)"},
        {dir_ / "tone.wav", true, "no video stream"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(render::SourceProblem(c.file, c.video), c.says) << c.file;
}

} // namespace
