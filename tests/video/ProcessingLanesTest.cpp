// The processing lanes against one processing object over the same reader:
// every answer and every frame must be the same, through steps past the
// end, seeks of both kinds, processing ahead switched off and on, and under
// the read-ahead; each frame shown must stay as it was while the lanes
// process the next ones, for as many steps as SD_CONTROL_KEEP_FRAMES asked.
#include "RenderingReader.h"
#include "video/ProcessingLanes.h"
#include "video/ReadAhead.h"

#include <common/FrameRing.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using videotest::kFrames;
using videotest::RenderingReader;

// A processing object as the processing library's behave: it wraps a
// decoder, moves it, and processes its frame when asked for it, into the
// next buffer of its ring. Processing inverts every byte, and takes a while
// (which varies with the frame) so that lanes finish out of order.
class InvertingProcessor final : public VideoDecoder {
public:
    explicit InvertingProcessor(VideoDecoder* decoder) : decoder_(decoder) {}
    void* Destroy(std::uint32_t flags) noexcept override { return DestroyObject(this, flags); }
    void Close() noexcept override { closed_ = true; }
    std::int32_t Control(std::int32_t a, std::int32_t b, std::int32_t) noexcept override
    {
        if (a == SD_CONTROL_ANY_THREAD)
            return 1;
        if (a == SD_CONTROL_KEEP_FRAMES && b >= 1 && b <= SD_READ_AHEAD_MAX_FRAMES)
            return frames_.Keep(static_cast<std::size_t>(b)) ? 1 : 0;
        return 0;
    }
    const VideoInfo* GetVideoInfo() noexcept override { return decoder_->GetVideoInfo(); }
    const SDBitmapInfoHeader* CurrentFrame() noexcept override { return GetFrame(); }
    double SeekTime(double seconds, std::int32_t flag) noexcept override
    {
        processed_ = false;
        return decoder_->SeekTime(seconds, flag);
    }
    std::int32_t SeekFrame(std::int32_t frame, std::int32_t flag) noexcept override
    {
        processed_ = false;
        return decoder_->SeekFrame(frame, flag);
    }
    const SDBitmapInfoHeader* GetFrame() noexcept override
    {
        if (processed_ || closed_)
            return closed_ ? nullptr : frame_;
        processed_ = true;
        const SDBitmapInfoHeader* input = decoder_->GetFrame();
        if (input == nullptr) {
            frame_ = nullptr;
            return nullptr;
        }
        // 50 to 250 microseconds, by frame.
        std::this_thread::sleep_for(std::chrono::microseconds(50 * (1 + SDFramePixels(input)[0] % 5)));
        const std::size_t bytes = sizeof *input + input->biSizeImage;
        std::uint8_t* out = frames_.Next(bytes, sizeof *input, 16);
        std::memcpy(out, input, sizeof *input);
        const std::uint8_t* from = SDFramePixels(input);
        for (std::uint32_t i = 0; i < input->biSizeImage; ++i)
            out[sizeof *input + i] = static_cast<std::uint8_t>(255 - from[i]);
        frame_ = reinterpret_cast<SDBitmapInfoHeader*>(out);
        return frame_;
    }
    std::int32_t GetFrameIndex() noexcept override { return decoder_->GetFrameIndex(); }
    std::int32_t NextFrame() noexcept override
    {
        processed_ = false;
        return decoder_->NextFrame();
    }

private:
    VideoDecoder* decoder_;
    qm::FrameRing frames_;
    const SDBitmapInfoHeader* frame_ = nullptr;
    bool processed_ = false;
    bool closed_ = false;
};

struct Made {
    int made = 0;
    int released = 0;
};

std::unique_ptr<qm::ProcessingLanes> MakeLanes(VideoDecoder* decoder, int lanes, Made& count, int failAt = -1)
{
    return qm::ProcessingLanes::Create(
        decoder, lanes,
        [&count, failAt](VideoDecoder* d) -> VideoDecoder* {
            if (count.made == failAt)
                return nullptr;
            ++count.made;
            return new InvertingProcessor(d);
        },
        [&count](VideoDecoder* p) {
            ++count.released;
            p->Close();
            p->Destroy(1);
        });
}

// Whether the frame holds index's inverted pixels.
bool Shows(const SDBitmapInfoHeader* frame, std::int32_t index)
{
    if (frame == nullptr)
        return false;
    const std::uint8_t* pixels = SDFramePixels(frame);
    for (std::uint32_t i = 0; i < frame->biSizeImage; ++i)
        if (pixels[i] != static_cast<std::uint8_t>(255 - index))
            return false;
    return true;
}

TEST(ProcessingLanes, AnswerAndShowWhatOneProcessingObjectDoes)
{
    struct Case {
        int lanes;
        bool underReadAhead;
        int switchAheadEvery; // 0: processed ahead throughout
    };
    const Case cases[] = {{2, false, 0}, {3, false, 0}, {3, false, 9}, {2, true, 0}, {3, true, 0}};
    for (const Case& c : cases) {
        RenderingReader referenceDecoder(SD_READ_AHEAD_MAX_FRAMES);
        InvertingProcessor reference(&referenceDecoder);
        RenderingReader decoder(SD_READ_AHEAD_MAX_FRAMES);
        Made count;
        std::unique_ptr<qm::ProcessingLanes> lanes = MakeLanes(&decoder, c.lanes, count);
        ASSERT_NE(lanes, nullptr);
        std::unique_ptr<qm::ReadAhead> ahead = c.underReadAhead ? qm::ReadAhead::Wrap(lanes.get(), 3) : nullptr;
        VideoDecoder* tested = ahead != nullptr ? static_cast<VideoDecoder*>(ahead.get()) : lanes.get();
        const std::string what = std::to_string(c.lanes) + " lanes" + (c.underReadAhead ? ", read ahead" : "") +
                                 (c.switchAheadEvery > 0 ? ", ahead switched" : "");

        std::mt19937 random(11);
        bool processAhead = true;
        int call = 0;
        const auto compare = [&](auto move) {
            if (c.switchAheadEvery > 0 && ++call % c.switchAheadEvery == 0) {
                processAhead = !processAhead;
                lanes->SetAhead(processAhead);
            }
            const auto expected = move(static_cast<VideoDecoder&>(reference));
            const auto actual = move(*tested);
            ASSERT_EQ(actual, expected) << what << ", call " << call;
            ASSERT_EQ(tested->GetFrameIndex(), reference.GetFrameIndex()) << what << ", call " << call;
            const SDBitmapInfoHeader* frame = tested->GetFrame();
            ASSERT_TRUE(Shows(frame, reference.GetFrameIndex())) << what << ", call " << call;
            // The lanes go on meanwhile; the frame shown stays.
            if (random() % 4 == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ASSERT_EQ(tested->GetFrame(), frame) << what << ", call " << call;
            ASSERT_TRUE(Shows(frame, reference.GetFrameIndex())) << what << ", call " << call;
        };
        compare([](VideoDecoder& r) { return r.SeekFrame(0, 1); });
        // Through the end: the last frame, then -1 twice.
        for (std::int32_t n = 0; n < kFrames + 1; ++n)
            compare([](VideoDecoder& r) { return r.NextFrame(); });
        std::uniform_int_distribution<std::int32_t> frame(-3, kFrames + 3);
        for (int i = 0; i < 40; ++i) {
            const std::int32_t to = frame(random);
            if (i % 4 == 3)
                compare([to](VideoDecoder& r) { return r.SeekTime(to / 25.0, 1); });
            else
                compare([to](VideoDecoder& r) { return r.SeekFrame(to, 1); });
            for (int k = static_cast<int>(random() % 6); k > 0; --k)
                compare([](VideoDecoder& r) { return r.NextFrame(); });
        }
        tested->Close();
        EXPECT_EQ(tested->GetFrame(), nullptr) << what;
        EXPECT_EQ(tested->NextFrame(), -1) << what;
        ahead.reset();
        lanes.reset();
        EXPECT_EQ(count.made, c.lanes) << what;
        EXPECT_EQ(count.released, c.lanes) << what;
    }
}

// A host asking the lanes to keep b frames holds them and checks, after
// each step, that every frame it holds still shows what it showed, also
// after a time in which the lanes process all they may.
TEST(ProcessingLanes, KeepEachFrameWhileTheNextOnesAreDelivered)
{
    for (const int n : {2, 3}) {
        for (const std::int32_t keep : {1, 2, 3, SD_READ_AHEAD_MAX_FRAMES}) {
            RenderingReader decoder(SD_READ_AHEAD_MAX_FRAMES);
            Made count;
            std::unique_ptr<qm::ProcessingLanes> lanes = MakeLanes(&decoder, n, count);
            ASSERT_NE(lanes, nullptr);
            ASSERT_EQ(lanes->Control(SD_CONTROL_KEEP_FRAMES, keep, 0), 1);
            struct Held {
                const SDBitmapInfoHeader* frame;
                std::int32_t index;
            };
            std::vector<Held> held;
            ASSERT_EQ(lanes->SeekFrame(10, 1), 10);
            for (int step = 0; step < 60; ++step) {
                held.push_back({lanes->GetFrame(), lanes->GetFrameIndex()});
                if (held.size() > static_cast<std::size_t>(keep) + 1)
                    held.erase(held.begin());
                // Time for the lanes to process everything they may.
                if (step % 5 == 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(3));
                for (const Held& h : held)
                    ASSERT_TRUE(Shows(h.frame, h.index))
                        << n << " lanes keeping " << keep << ": frame " << h.index << " at step " << step;
                if (step == 30) {
                    // A seek ends the promise: the read-ahead drops what it
                    // holds before it seeks.
                    ASSERT_EQ(lanes->SeekFrame(70, 1), 70);
                    held.clear();
                } else {
                    lanes->NextFrame();
                }
            }
        }
    }
}

TEST(ProcessingLanes, AreNotMadeWhereTheyCannotBe)
{
    Made count;
    // A decoder that will not keep its frames while the lanes read on.
    RenderingReader forgetting(0);
    EXPECT_EQ(MakeLanes(&forgetting, 2, count), nullptr);
    RenderingReader keepsOne(1);
    EXPECT_EQ(MakeLanes(&keepsOne, 3, count), nullptr);
    EXPECT_NE(MakeLanes(&keepsOne, 2, count), nullptr);
    RenderingReader decoder(SD_READ_AHEAD_MAX_FRAMES);
    EXPECT_EQ(MakeLanes(&decoder, 1, count), nullptr);
    EXPECT_EQ(MakeLanes(nullptr, 2, count), nullptr);
    // A processing object that cannot be made: those made are released.
    Made failing;
    EXPECT_EQ(MakeLanes(&decoder, 3, failing, 2), nullptr);
    EXPECT_EQ(failing.made, 2);
    EXPECT_EQ(failing.released, 2);
}

} // namespace
