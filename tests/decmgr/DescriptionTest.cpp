// Descriptions (GetVideoFileInfo), which H.264 in MP4 and Matroska gets from
// the header and the first picture without probing where that is certain
// (h264/HeaderDescription.h), against those of the decoder a clip plays from, which
// always probes: the cases where doing without could differ.
#include "DecoderSupport.h"
#include "MediaPatch.h"
#include "PictureSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace dmtest;

namespace {

struct DescribedCase {
    const char* file;
    std::int32_t width;
    std::int32_t height;
};

const DescribedCase kDescribed[] = {
    // Described from the header: no reordering, reordering (B-frames in an
    // open GOP), variable rates, aspect ratios in the stream and in the
    // picture, two frames, a rate that is no whole number.
    {"frames25.mp4", 64, 48},
    {"frames25.mkv", 64, 48},
    {"frames2997.mp4", 64, 48},
    {"pattern30.mp4", 96, 64},
    {"desc_gop.mp4", 96, 64},
    {"desc_gop.mkv", 96, 64},
    {"jitter.mkv", 64, 48},
    {"vfr.mkv", 64, 48},
    {"desc_jitter.mp4", 96, 64},
    {"vfr_lost10.mp4", 64, 48},
    {"vfr_rate.mov", 64, 48},
    {"vfr_jump.mkv", 64, 48},
    {"disc_pal.mp4", 1024, 576},
    {"desc_sar.mp4", 192, 64},
    {"desc_dar.mkv", 114, 64},
    {"desc_two.mkv", 96, 64},
    // The first picture described from the parameter sets: cropped,
    // anamorphic, full range, 10-bit, RGB.
    {"ps_crop.mp4", 94, 62},
    {"ps_sar.mkv", 134, 64},
    {"ps_full.mp4", 96, 64},
    {"ps_10bit.mp4", 96, 64},
    {"ps_rgb.mkv", 96, 64},
    // MP4 with audio beside the video: starting before it, after it, with
    // it (AAC's priming in the edit list), two audio tracks.
    {"late_video.mp4", 64, 48},
    {"late_audio.mp4", 64, 48},
    {"av_aac.mp4", 96, 64},
    {"av_two_audio.mp4", 96, 64},
    // Probed: the first packet is dropped by an edit list, or is an I-frame
    // after which B-frames come before it in display order; a Matroska file
    // that does not start at 0; interlaced pictures; two video streams.
    {"desc_cut.mp4", 96, 64},
    {"desc_cut.mkv", 96, 64},
    {"desc_late.mkv", 96, 64},
    {"desc_interlaced.mp4", 96, 64},
    {"av_two_video.mp4", 96, 64},
    // Decoded: an SEI display orientation, picture structure in SEI,
    // parameter sets in the packets.
    {"ps_orient.mp4", 64, 96},
    {"ps_picstruct.mp4", 96, 64},
    {"ps_inband.mp4", 96, 64},
};

void ExpectSameAsThePlayingDecoder(const std::string& path, std::int32_t width, std::int32_t height)
{
    const std::u16string wide(path.begin(), path.end());
    VideoInfo described{};
    ASSERT_EQ(GetVideoFileInfo(wide.c_str(), &described, 0), 0);
    VideoPtr decoder = OpenVideo(wide, 0, 1);
    ASSERT_TRUE(decoder);
    const VideoInfo& played = *decoder->GetVideoInfo();
    EXPECT_EQ(described.Width, width);
    EXPECT_EQ(described.Height, height);
    EXPECT_EQ(described.Width, played.Width);
    EXPECT_EQ(described.Height, played.Height);
    EXPECT_EQ(described.FrameRate, played.FrameRate);
    EXPECT_EQ(described.TotalFrames, played.TotalFrames);
    EXPECT_EQ(described.CapsFlag, played.CapsFlag);
    EXPECT_EQ(described.Reserved1, played.Reserved1);
    EXPECT_EQ(described.Reserved2, played.Reserved2);
    EXPECT_EQ(described.Extra1, played.Extra1);
    EXPECT_EQ(described.Extra2, played.Extra2);
}

} // namespace

TEST(Description, IsThatOfThePlayingDecoder)
{
    for (const DescribedCase& c : kDescribed) {
        SCOPED_TRACE(c.file);
        ExpectSameAsThePlayingDecoder(MediaUtf8(c.file), c.width, c.height);
    }
}

TEST(Description, RotatedPicturesAreDescribedUpright)
{
    const std::string file = WorkFile("desc_gop_rotated.mp4");
    ASSERT_TRUE(CopyWithMatrix(MediaUtf8("desc_gop.mp4"), file, 0, 1, -1, 0));
    ExpectSameAsThePlayingDecoder(file, 64, 96);
}

TEST(Description, MatroskaWithoutAFrameDurationIsProbed)
{
    const std::string file = WorkFile("desc_gop_no_duration.mkv");
    ASSERT_TRUE(CopyWithoutFrameDuration(MediaUtf8("desc_gop.mkv"), file));
    ExpectSameAsThePlayingDecoder(file, 96, 64);
}

TEST(Description, ImpossibleSampleEntrySizeGivesWayToTheParameterSets)
{
    const std::string file = WorkFile("desc_gop_entry_65535.mp4");
    ASSERT_TRUE(CopyWithSampleEntrySize(MediaUtf8("desc_gop.mp4"), file, 65535, 65535));
    ExpectSameAsThePlayingDecoder(file, 96, 64);
    const std::u16string wide(file.begin(), file.end());
    VideoInfo patched{};
    VideoInfo original{};
    ASSERT_EQ(GetVideoFileInfo(wide.c_str(), &patched, 0), 0);
    ASSERT_EQ(GetVideoFileInfo(Media("desc_gop.mp4").c_str(), &original, 0), 0);
    EXPECT_EQ(std::memcmp(&patched, &original, sizeof(VideoInfo)), 0);
    if (!kFfmpegToolRuns)
        return;
    const std::vector<TimedPlanes> reference = FfmpegFrames(file);
    VideoPtr decoder = OpenVideo(wide);
    ASSERT_TRUE(decoder);
    ASSERT_EQ(static_cast<std::size_t>(decoder->GetVideoInfo()->TotalFrames), reference.size());
    for (std::size_t n = 0; n < reference.size(); ++n) {
        const Planes shown = PlanesOf(decoder->GetFrame());
        EXPECT_EQ(shown.width, reference[n].planes.width) << n;
        EXPECT_EQ(shown.height, reference[n].planes.height) << n;
        EXPECT_TRUE(shown.y == reference[n].planes.y && shown.u == reference[n].planes.u && shown.v == reference[n].planes.v)
            << "frame " << n;
        if (n + 1 < reference.size())
            ASSERT_GE(decoder->NextFrame(), 0) << n;
    }
}
