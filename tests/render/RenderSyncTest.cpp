// slide-render end to end on files whose audio and video streams start at
// different times: a flash and a beep that coincide in the file coincide in
// the render, whichever stream starts late.
#include "MediaTools.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

namespace {

using rt::Quote;
using rt::Tool;

constexpr int kRate = 48000;
constexpr double kFps = 25.0;

// The index of the brightest frame of a 4:2:0 Y4M file of width x height.
int BrightestFrame(const std::filesystem::path& file, int width, int height)
{
    const std::string bytes = rt::ReadBytes(file);
    const std::size_t luma = static_cast<std::size_t>(width) * height;
    const std::size_t picture = luma + 2 * static_cast<std::size_t>((width + 1) / 2) * ((height + 1) / 2);
    int best = -1;
    long bestSum = -1;
    int index = 0;
    for (std::size_t at = bytes.find('\n') + 1; at + 6 + picture <= bytes.size(); at += 6 + picture, ++index) {
        long sum = 0;
        for (std::size_t i = 0; i < luma; ++i)
            sum += static_cast<unsigned char>(bytes[at + 6 + i]);
        if (sum > bestSum) {
            bestSum = sum;
            best = index;
        }
    }
    return best;
}

// The time of the first sample of a mono 16-bit WAV louder than a quarter of
// full scale.
double BeepOnset(const std::filesystem::path& file)
{
    const std::string bytes = rt::ReadBytes(file);
    for (std::size_t at = 44; at + 1 < bytes.size(); at += 2) {
        const auto s = static_cast<std::int16_t>(static_cast<unsigned char>(bytes[at])
                                                 | static_cast<unsigned char>(bytes[at + 1]) << 8);
        if (std::abs(s) > 8192)
            return static_cast<double>((at - 44) / 2) / kRate;
    }
    return -1.0;
}

struct LateStream {
    const char* name;
    const char* lateInput;  // "video" or "audio": the stream muxed 0.5 s late
    int flashFrame;         // the flash, in the video stream's own frames
    double beepSeconds;     // the beep, in the audio stream's own time
    double inFileSeconds;   // when both happen in the file
};

class RenderSync : public ::testing::TestWithParam<LateStream> {};

TEST_P(RenderSync, AFlashAndABeepThatCoincideInTheFileCoincideInTheRender)
{
    const LateStream c = GetParam();
    const auto dir = rt::TestFolder();
    const auto video = dir / "flash.mp4";
    const auto audio = dir / "beep.wav";
    const auto file = dir / "av.mp4";
    ASSERT_TRUE(rt::Ffmpeg("-f lavfi -i \"color=c=black:s=64x36:r=25:d=2,drawbox=c=white:t=fill:enable='eq(n\\,"
                           + std::to_string(c.flashFrame) + ")'\" -c:v libx264 -pix_fmt yuv420p " + Quote(video)));
    std::ostringstream beep;
    beep << "-f lavfi -i \"aevalsrc='if(between(t\\," << c.beepSeconds << "\\," << c.beepSeconds + 0.1
         << ")\\,0.5*sin(2*PI*1000*t)\\,0)':s=" << kRate << ":d=2\" -c:a pcm_s16le " << Quote(audio);
    ASSERT_TRUE(rt::Ffmpeg(beep.str()));
    const bool videoLate = std::string(c.lateInput) == "video";
    const auto& early = videoLate ? audio : video;
    const auto& late = videoLate ? video : audio;
    ASSERT_TRUE(rt::Ffmpeg("-i " + Quote(early) + " -itsoffset 0.5 -i " + Quote(late)
                           + " -map 0 -map 1 -c:v copy -c:a aac -b:a 128k " + Quote(file)));

    const auto timeline = dir / "timeline.json";
    rt::WriteText(timeline, "{ \"audio\": { \"SampleRate\": 48000, \"Channels\": 1, \"sources\": [ { \"path\": "
                            "\"av.mp4\" } ] }, \"video\": { \"Width\": 64, \"Height\": 36, \"FrameRate\": 25, "
                            "\"sources\": [ { \"path\": \"av.mp4\" } ] } }");
    for (const char* out : {"out.y4m", "out.wav"}) {
        const rt::CommandResult r = rt::Run(Tool("-q " + Quote(timeline) + " " + Quote(dir / out)));
        ASSERT_EQ(r.exitCode, 0) << out << ": " << r.err;
    }
    const double flash = BrightestFrame(dir / "out.y4m", 64, 36) / kFps;
    const double onset = BeepOnset(dir / "out.wav");
    ASSERT_GE(onset, 0.0) << "no beep in the render";
    // Within one frame of each other, and where the file has them.
    EXPECT_NEAR(flash, onset, 1.0 / kFps) << "flash at " << flash << " s, beep at " << onset << " s";
    EXPECT_NEAR(flash, c.inFileSeconds, 1.0 / kFps);
    EXPECT_NEAR(onset, c.inFileSeconds, 1.0 / kFps);
}

INSTANTIATE_TEST_SUITE_P(LateStreams, RenderSync,
                         ::testing::Values(LateStream{"VideoLate", "video", 10, 0.9, 0.9},
                                           LateStream{"AudioLate", "audio", 35, 0.9, 1.4}),
                         [](const ::testing::TestParamInfo<LateStream>& info) { return info.param.name; });

} // namespace
