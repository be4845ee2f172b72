// The audio decoders' seeks from every part of a file, against FFmpeg's
// decode of the whole file (SeekScan.h).
#include "DecoderSupport.h"
#include "SeekScan.h"

#include <gtest/gtest.h>

using namespace dmtest;

namespace {

class DecoderPlayer final : public SeekablePlayer {
public:
    explicit DecoderPlayer(AudioPtr decoder) : decoder_(std::move(decoder)) {}
    double Seek(double seconds) override { return decoder_->Seek(seconds); }
    std::int32_t Read(std::int16_t* buffer, std::int32_t count) override
    {
        return decoder_->GetNextSamples(buffer, count);
    }

private:
    AudioPtr decoder_;
};

class SeekScan : public testing::TestWithParam<ScanFile> {};

// A seek back near the end of the Vorbis file once delivered the audio of
// up to 31744 sample frames before its target: the Ogg demuxer stamped the
// first packet of the last page with a later packet's time.
TEST_P(SeekScan, EverySeekLandsOnTheSampleOfFfmpegsDecode)
{
    RunSeekScan(GetParam(), [&]() -> std::unique_ptr<SeekablePlayer> {
        AudioPtr decoder = OpenAudio(Media(GetParam().file));
        if (!decoder)
            return nullptr;
        return std::make_unique<DecoderPlayer>(std::move(decoder));
    });
}

INSTANTIATE_TEST_SUITE_P(Coders, SeekScan, testing::ValuesIn(ScanFiles()),
                         [](const testing::TestParamInfo<ScanFile>& p) { return FileTestName(p.param.file); });

} // namespace
