// A C++ implementation of each interface, driven through the C view by slot:
// the two tables must agree slot for slot, with destruction at slot 0.
#include <QM_SlideDecoder/QM_Decoder.hpp>

#include <gtest/gtest.h>

namespace {

// Kept outside the decoder so that a test can still read the counts after the object has been
// destroyed.
struct Calls {
    int destroyed = 0;
    int closed = 0;
    double seekArg = 0;
    int frameArg = 0;
};

class RecordingAudio final : public AudioDecoder {
public:
    explicit RecordingAudio(Calls& c) : calls(c) {}
    // The count goes up before DestroyObject, because `calls` is reached through this object,
    // which must not be touched afterwards.
    void* Destroy(std::uint32_t flags) noexcept override { ++calls.destroyed; return DestroyObject(this, flags); }
    void Close() noexcept override { ++calls.closed; }
    std::int32_t Control(std::int32_t a, std::int32_t b, std::int32_t c) noexcept override { return a + b + c; }
    // Records the argument but returns its double, so that passing the value in and passing the
    // result back are checked apart: 1.5 is recorded and 3.0 returned.
    double Seek(double s) noexcept override { calls.seekArg = s; return s * 2; }
    std::int32_t GetNextSamples(std::int16_t* b, std::int32_t n) noexcept override { if (n > 0) b[0] = 7; return n; }
    double GetOffset() noexcept override { return 1.25; }
    const AudioInfo* GetAudioInfo() noexcept override { return &info; }
    AudioInfo info{44100, 2, 16, 176400, 3.0, 0, 0};
    Calls& calls;
};

class RecordingVideo final : public VideoDecoder {
public:
    explicit RecordingVideo(Calls& c) : calls(c) {}
    void* Destroy(std::uint32_t flags) noexcept override { ++calls.destroyed; return DestroyObject(this, flags); }
    void Close() noexcept override { ++calls.closed; }
    std::int32_t Control(std::int32_t, std::int32_t, std::int32_t) noexcept override { return 0; }
    const VideoInfo* GetVideoInfo() noexcept override { return &info; }
    const SDBitmapInfoHeader* CurrentFrame() noexcept override { return GetFrame(); }
    // Adding the flag lets one recorded number show that both arguments arrived: 2.5 with flag 1
    // records 3.5, while 2.5 is returned.
    double SeekTime(double s, std::int32_t flag) noexcept override { calls.seekArg = s + flag; return s; }
    // Frame and flag land in separate decimal digits, so frame 4 with flag 1 records 41 and
    // swapped arguments would record 14.
    std::int32_t SeekFrame(std::int32_t f, std::int32_t flag) noexcept override { calls.frameArg = f * 10 + flag; return f; }
    const SDBitmapInfoHeader* GetFrame() noexcept override { return &frame; }
    // Differs from NextFrame's 43, so that exchanging these two slots would be noticed.
    std::int32_t GetFrameIndex() noexcept override { return 42; }
    std::int32_t NextFrame() noexcept override { return 43; }
    VideoInfo info{};
    SDBitmapInfoHeader frame{};
    Calls& calls;
};

TEST(SlotOrder, AudioTableMatchesTheCView)
{
    Calls calls;
    auto* object = new RecordingAudio(calls);
    // The static_cast comes first so that the address is that of the AudioDecoder base, whose
    // table pointer the C view reads as lpVtbl. A reinterpret_cast straight from the derived class
    // would skip any base adjustment.
    auto* view = reinterpret_cast<SDAudioDecoder*>(static_cast<AudioDecoder*>(object));
    view->lpVtbl->Close(view);
    EXPECT_EQ(calls.closed, 1);
    EXPECT_EQ(view->lpVtbl->Control(view, 1, 2, 3), 6);
    EXPECT_EQ(view->lpVtbl->Seek(view, 1.5), 3.0);
    EXPECT_EQ(calls.seekArg, 1.5);
    std::int16_t sample = 0;
    EXPECT_EQ(view->lpVtbl->GetNextSamples(view, &sample, 1), 1);
    EXPECT_EQ(sample, 7);
    EXPECT_EQ(view->lpVtbl->GetOffset(view), 1.25);
    EXPECT_EQ(view->lpVtbl->GetAudioInfo(view), &object->info);
    // The SD functions take the same handle and must give the answers that the slots gave above.
    EXPECT_EQ(SDGetOffset(view), 1.25);
    EXPECT_EQ(SDSeek(view, 2.0), 4.0);
    EXPECT_EQ(SDGetAudioInfo(view), &object->info);
    // Nothing else in the test releases the object. From here on `object` and `view` are dangling,
    // and only `calls` may be read.
    SDAudioDestroy(view);
    EXPECT_EQ(calls.destroyed, 1);
}

TEST(SlotOrder, VideoTableMatchesTheCView)
{
    Calls calls;
    auto* object = new RecordingVideo(calls);
    auto* view = reinterpret_cast<SDVideoDecoder*>(static_cast<VideoDecoder*>(object));
    EXPECT_EQ(view->lpVtbl->GetVideoInfo(view), &object->info);
    EXPECT_EQ(view->lpVtbl->CurrentFrame(view), &object->frame);
    EXPECT_EQ(view->lpVtbl->SeekTime(view, 2.5, 1), 2.5);
    EXPECT_EQ(calls.seekArg, 3.5);
    EXPECT_EQ(view->lpVtbl->SeekFrame(view, 4, 1), 4);
    EXPECT_EQ(calls.frameArg, 41);
    EXPECT_EQ(view->lpVtbl->GetFrame(view), &object->frame);
    EXPECT_EQ(view->lpVtbl->GetFrameIndex(view), 42);
    EXPECT_EQ(view->lpVtbl->NextFrame(view), 43);
    view->lpVtbl->Close(view);
    EXPECT_EQ(calls.closed, 1);
    // Either destroy export destroys either kind.
    SDAudioDestroy(view);
    EXPECT_EQ(calls.destroyed, 1);
}

TEST(SlotOrder, NullHandlesAnswerFixedValues)
{
    std::int16_t buffer[4] = {1, 2, 3, 4};
    EXPECT_EQ(SDSeek(nullptr, 3.0), -1.0);
    EXPECT_EQ(SDGetOffset(nullptr), -1.0);
    // With no decoder, zero samples are reported and the caller's buffer keeps its contents; the
    // first and last elements stand for the rest.
    EXPECT_EQ(SDGetNextSamples(nullptr, buffer, 4), 0);
    EXPECT_EQ(buffer[0], 1);
    EXPECT_EQ(buffer[3], 4);
    EXPECT_EQ(SDGetAudioInfo(nullptr), nullptr);
    SDAudioDestroy(nullptr);
    SDVideoDestroy(nullptr);
}

} // namespace
