// The processing library's own allocations (operator new; FFmpeg's are not
// seen): none per frame in steady state, and every one of them may fail
// without a crash, a leak, or a changed result that goes unreported.
#include "AllocationFailure.h"
#include "CapturedLog.h"
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace dptest;

namespace {

constexpr const char* kLibrary = "libQM_DataProcess";

// Reduces a frame to its size and a hash of its pixels, so that frames of different runs compare
// as strings. A missing frame is a result of its own, \"null\", rather than an error.
std::string Digest(const SDBitmapInfoHeader* frame)
{
    if (frame == nullptr)
        return "null";
    std::uint64_t sum = 0;
    const std::uint8_t* p = SDFramePixels(frame);
    // The hash depends on the order of the bytes: 1, 2 gives 33 but 2, 1 gives 63. Overflow merely
    // wraps, since the sum is unsigned.
    for (std::uint32_t i = 0; i < frame->biSizeImage; ++i)
        sum = sum * 31 + p[i];
    return std::to_string(frame->biWidth) + "x" + std::to_string(frame->biHeight) + "#" + std::to_string(sum);
}

struct Outcome {
    std::vector<std::string> results;
    std::vector<std::string> log;
};

// Every setting, a scaled and fitted output and a few frames.
Outcome Scenario(const std::string& overlay)
{
    Outcome run;
    FakeDecoder decoder(48, 32);
    // Neighbouring pixels differ in both directions, so a wrong crop, scale or flip changes the
    // digest. The largest value at 48x32 is 16 + 141 + 62 = 219 plus i, which leaves room in a
    // byte for the few frames used.
    decoder.y = [](std::int32_t i, std::int32_t x, std::int32_t y) { return std::uint8_t(16 + 3 * x + 2 * y + i); };
    const SDProcessFormat format{40, 40, SD_FIT_INSIDE, 3};
    VideoDecoder* p = CreateVideoProcessor(&decoder, &format);
    run.results.push_back(p != nullptr ? "created" : "null");
    // Creation may fail when an allocation does. The run then ends with the single result
    // \"null\", which differs from a run that went through.
    if (p != nullptr) {
        const SDRect crop{2, 2, 46, 30};
        const auto data = OverlayData(Utf16(overlay));
        const std::int32_t rect[4] = {4, 4, 16, 16};
        run.results.push_back(std::to_string(SetCrop(p, &crop)));
        run.results.push_back(std::to_string(SetBrightness(p, 20)));
        run.results.push_back(std::to_string(SetExFilter(p, 4)));
        run.results.push_back(std::to_string(SetFlip(p, 1)));
        run.results.push_back(std::to_string(SetOverlay(p, 1, data.data(), rect, 60)));
        // Sets the same overlay a second time, now without a rectangle and with another last
        // value, so that the run also covers replacing one.
        run.results.push_back(std::to_string(SetOverlay(p, 1, data.data(), nullptr, 30)));
        p->SeekFrame(0, 1);
        // Frames are turned into text at once, so the outcome does not refer to the processor's
        // memory after it is destroyed below.
        run.results.push_back(Digest(p->GetFrame()));
        for (int i = 0; i < 3; ++i) {
            p->NextFrame();
            run.results.push_back(Digest(p->GetFrame()));
        }
        p->Close();
        run.results.push_back(std::to_string(DestroyVideoProcessor(p)));
    }
    run.log = LogTexts();
    return run;
}

} // namespace

TEST(ProcessorAllocations, NoneInSteadyState)
{
    FakeDecoder decoder(64, 48);
    const SDProcessFormat format{40, 30, SD_FIT_FILL, 3};
    Processor p(&decoder, &format);
    const auto data = OverlayData(Utf16(WritePng("a.png", 8, 8, Uniform(8, 8, 255, 0, 0, 128))));
    SetOverlay(p.get(), 1, data.data(), nullptr, 50);
    SetContrast(p.get(), 30);
    SetExFilter(p.get(), 5);
    // The first frame is produced before counting starts, because buffers that are set up on first
    // use may allocate.
    ASSERT_NE(FirstFrame(p.get()), nullptr);
    // Without working counting, the zero expected below would prove nothing, so the test stops
    // here.
    ASSERT_TRUE(hardening::StartCounting(kLibrary));
    for (int i = 0; i < 5; ++i) {
        p->NextFrame();
        ASSERT_NE(p->GetFrame(), nullptr);
    }
    EXPECT_EQ(hardening::CountedAllocations(), 0u);
    hardening::StopCounting();
}

TEST(ProcessorAllocations, EachFailureIsHandledAndReported)
{
    const std::string overlay = WritePng("white.png", 8, 8, Uniform(8, 8, 255, 255, 255, 255));
    Scenario(overlay); // the registry of live objects keeps its storage once made
    ASSERT_TRUE(hardening::StartCounting(kLibrary));
    const Outcome clean = Scenario(overlay);
    // The number of allocations in an undisturbed run is the upper bound of the loop below.
    const std::size_t total = hardening::CountedAllocations();
    ASSERT_GT(total, 10u) << "the scenario reaches the frame buffers, the overlay and the registry";
    // Scenario destroys its processor before it returns, so nothing the library allocated during
    // the run may still be live.
    EXPECT_EQ(hardening::LiveAllocations(), 0u);
    // Allocations are numbered from 1, and each run fails one of them, so every allocation of the
    // undisturbed run gets its turn.
    for (std::size_t n = 1; n <= total; ++n) {
        ASSERT_TRUE(hardening::StartCounting(kLibrary));
        hardening::FailAllocation(n);
        const Outcome failed = Scenario(overlay);
        // Confirms that the run really got as far as allocation n; otherwise the checks after it
        // would say nothing about that failure.
        EXPECT_TRUE(hardening::FailureInjected()) << n;
        EXPECT_EQ(hardening::LiveAllocations(), 0u) << "leak when allocation " << n << " fails";
        if (failed.results != clean.results) {
            EXPECT_GT(failed.log.size(), clean.log.size()) << "allocation " << n << " changed results silently";
        }
    }
    hardening::StopCounting();
}
