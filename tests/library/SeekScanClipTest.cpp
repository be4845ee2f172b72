// An audio slide of one source seeking as hosts seek, against FFmpeg's
// decode of the whole file (the table of tests/decmgr/SeekScan.h). The
// slide plays at the source's own rate, so its resampler is not part of
// what this compares.
#include "DecoderSupport.h"
#include "SeekScan.h"

#include <QM_SlideDecoder/QM_SlideDecoder.h>

#include <gtest/gtest.h>

using namespace dmtest;

namespace {

class SlidePlayer final : public SeekablePlayer {
public:
    explicit SlidePlayer(SDAudioDecoder* slide) : slide_(slide) {}
    ~SlidePlayer() override { SDAudioDestroy(slide_); }
    SlidePlayer(const SlidePlayer&) = delete;
    SlidePlayer& operator=(const SlidePlayer&) = delete;
    double Seek(double seconds) override { return SDSeek(slide_, seconds); }
    std::int32_t Read(std::int16_t* buffer, std::int32_t count) override
    {
        return SDGetNextSamples(slide_, buffer, count);
    }

private:
    SDAudioDecoder* slide_;
};

class SeekScanClip : public testing::TestWithParam<ScanFile> {};

TEST_P(SeekScanClip, EverySeekPlaysFfmpegsDecodeFromThere)
{
    RunSeekScan(GetParam(), [&]() -> std::unique_ptr<SeekablePlayer> {
        const AudioOutputFormat format{48000, 2, 16, 0};
        SDAudioDecoder* slide = SDAudioCreate(&format);
        if (slide == nullptr)
            return nullptr;
        auto player = std::make_unique<SlidePlayer>(slide);
        AudioSourceParams params{};
        params.Volum = 100;
        if (SDAddAudioSource(slide, Media(GetParam().file).c_str(), &params) != 1)
            return nullptr;
        return player;
    });
}

INSTANTIATE_TEST_SUITE_P(Coders, SeekScanClip, testing::ValuesIn(ScanFiles()),
                         [](const testing::TestParamInfo<ScanFile>& p) { return FileTestName(p.param.file); });

} // namespace
