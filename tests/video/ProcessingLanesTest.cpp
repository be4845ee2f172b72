// The processing lanes against one processing object over the same reader:
// every answer and every frame must be the same, at every lane count,
// through steps past the end, seeks of both kinds, processing ahead
// switched off and on, and under the read-ahead (switched as the clip
// switches it); each frame shown must stay as it was while the lanes
// process the next ones, for as many steps as SD_CONTROL_KEEP_FRAMES asked.
#include "RenderingReader.h"
#include "video/ProcessingLanes.h"
#include "video/ReadAhead.h"
#include "video/ReaderChain.h"
#include "video/ThreadPolicy.h"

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

// Whether two frames hold the same header and pixels.
bool SameBytes(const SDBitmapInfoHeader* a, const SDBitmapInfoHeader* b)
{
    if (a == nullptr || b == nullptr)
        return a == b;
    return a->biSizeImage == b->biSizeImage && std::memcmp(a, b, sizeof *a + a->biSizeImage) == 0;
}

// At every lane count from two (one is the single processing object, the
// reference) to twice what any core count is given, alone and under the
// read-ahead, and with processing ahead switched off and on while they
// play: the same answers and the same frames, byte for byte, as one
// processing object, through steps past the end and seeks back, forward,
// to the frame shown and at random.
TEST(ProcessingLanes, AnswerAndShowWhatOneProcessingObjectDoes)
{
    enum class Mode { kAlone, kAloneSwitched, kUnderReadAhead, kReadAheadSwitched };
    for (int n = 2; n <= 2 * qm::ThreadPolicy::kMaxLanes; ++n) {
        for (const Mode mode : {Mode::kAlone, Mode::kAloneSwitched, Mode::kUnderReadAhead, Mode::kReadAheadSwitched}) {
            RenderingReader referenceDecoder(SD_READ_AHEAD_MAX_FRAMES);
            InvertingProcessor reference(&referenceDecoder);
            RenderingReader decoder(SD_READ_AHEAD_MAX_FRAMES);
            Made count;
            // Built and switched as a clip does it.
            qm::ReaderChain chain;
            chain.lanes = MakeLanes(&decoder, n, count);
            ASSERT_NE(chain.lanes, nullptr);
            chain.reader = chain.lanes.get();
            const bool underReadAhead = mode == Mode::kUnderReadAhead || mode == Mode::kReadAheadSwitched;
            if (underReadAhead) {
                chain.ReadAheadBy(3);
                ASSERT_NE(chain.readAhead, nullptr);
            }
            VideoDecoder* tested = chain.reader;
            const std::string what = std::to_string(n) + " lanes, mode " + std::to_string(static_cast<int>(mode));

            std::mt19937 random(11);
            bool ahead = true;
            int call = 0;
            const auto compare = [&](auto move) {
                if (mode != Mode::kAlone && mode != Mode::kUnderReadAhead && ++call % 9 == 0) {
                    ahead = !ahead;
                    if (mode == Mode::kAloneSwitched)
                        chain.lanes->SetAhead(ahead);
                    else
                        chain.SetDepth(ahead ? 3 : 0);
                }
                const auto expected = move(static_cast<VideoDecoder&>(reference));
                const auto actual = move(*tested);
                ASSERT_EQ(actual, expected) << what << ", call " << call;
                ASSERT_EQ(tested->GetFrameIndex(), reference.GetFrameIndex()) << what << ", call " << call;
                const SDBitmapInfoHeader* frame = tested->GetFrame();
                ASSERT_TRUE(SameBytes(frame, reference.GetFrame())) << what << ", call " << call;
                ASSERT_TRUE(Shows(frame, reference.GetFrameIndex())) << what << ", call " << call;
                // The lanes go on meanwhile; the frame shown stays.
                if (random() % 4 == 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                ASSERT_EQ(tested->GetFrame(), frame) << what << ", call " << call;
                ASSERT_TRUE(Shows(frame, reference.GetFrameIndex())) << what << ", call " << call;
            };
            const auto step = [](VideoDecoder& r) { return r.NextFrame(); };
            const auto seekTo = [](std::int32_t to) { return [to](VideoDecoder& r) { return r.SeekFrame(to, 1); }; };
            compare(seekTo(0));
            // Through the end: the last frame, then -1 twice.
            for (std::int32_t k = 0; k < kFrames + 1; ++k)
                compare(step);
            // Back, to the frame shown, forward past what the lanes hold.
            for (const std::int32_t to : {40, 42, 41, 41 + n, 44 + 2 * n, 10}) {
                compare(seekTo(to));
                compare(step);
                compare(step);
            }
            std::uniform_int_distribution<std::int32_t> frame(-3, kFrames + 3);
            for (int i = 0; i < 40; ++i) {
                const std::int32_t to = frame(random);
                if (i % 4 == 3)
                    compare([to](VideoDecoder& r) { return r.SeekTime(to / 25.0, 1); });
                else
                    compare(seekTo(to));
                for (int k = static_cast<int>(random() % 6); k > 0; --k)
                    compare(step);
            }
            tested->Close();
            EXPECT_EQ(tested->GetFrame(), nullptr) << what;
            EXPECT_EQ(tested->NextFrame(), -1) << what;
            chain.Release();
            EXPECT_EQ(count.made, n) << what;
            EXPECT_EQ(count.released, n) << what;
        }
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
