// The processing-library double. Journal entries (shared with the
// decoder double, FakeVideo.h): "CreateVideoProcessor(d1,null)=p1",
// "CreateVideoProcessor(d1,{720,576,3,1})=p1" (or "=null"), the setters as
// "p1.SetBrightness(10)", forwarded calls as "p1.SeekTime(2.000,1)",
// "p1.SeekFrame(50,1)", "p1.NextFrame", then "p1.Close" and
// "DestroyVideoProcessor(p1)".
#include "FakeDataProcess.h"

#include "FakeVideo.h"
#include "FakeVideoObject.h"
#include "Lifecycle.h"

#include <cstring>
#include <memory>

namespace fake {
namespace {

// Plays the processing library: a FakeProcessor wraps a decoder, forwards seeks, steps and frame
// requests to it, and journals the positioning calls. CreateVideoProcessor adds a record and an
// object at the same index, and the setters find the object by address and log their arguments in
// its record. DestroyVideoProcessor marks the object released without freeing it, so later use can
// be reported; CheckAndReset frees it. The order enforced is Close, then destroy, and only then
// the hand-back of the wrapped decoder.
std::string Join(const std::int32_t* v, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += (i ? "," : "") + std::to_string(v[i]);
    return out;
}

struct ProcessedFrame {
    SDBitmapInfoHeader header;
    FakeFramePayload payload;
};

// Declared ahead because State holds the objects while the class body itself calls S().
class FakeProcessor;

struct State {
    std::vector<std::unique_ptr<FakeProcessor>> processors;
    std::vector<ProcessorRecord> records;
    bool createFails = false;
    int createCalls = 0;
};

State& S()
{
    static State state;
    return state;
}

class FakeProcessor final : public FakeVideoObject {
public:
    // inner is borrowed: the processor never frees it, so it has to outlive every forwarded call.
    FakeProcessor(std::size_t record, VideoDecoder* inner) : record_(record), inner_(inner) {}
    ~FakeProcessor() = default;

    ProcessorRecord& Record() { return S().records[record_]; }
    VideoDecoder* Inner() const { return inner_; }

    void Release()
    {
        ProcessorRecord& r = Record();
        // A second release is reported and goes no further, so the checks on held memory below run
        // once per object.
        if (r.released) {
            DoubleFailure(r.label + " released twice");
            return;
        }
        if (!r.closed)
            DoubleFailure(r.label + " released without Close");
        // The processor forwards to its decoder, so the decoder may be handed back only after this
        // release.
        if (VideoDecoderHandedBack(inner_))
            DoubleFailure(r.label + " released after its decoder " + r.wrapped + " was handed back");
        // Reads through the caller's pointer and compares with the copy made by SetCrop. The
        // caller must keep the rectangle alive and unchanged until the release.
        if (r.cropRect != nullptr && std::memcmp(r.cropRect, &crop_, sizeof crop_) != 0)
            DoubleFailure(r.label + ": the crop rectangle changed while it was held");
        // Compares the whole block, not just the text up to its terminator, so a change behind the
        // final zero counts as well.
        if (r.overlayData != nullptr && std::memcmp(r.overlayData, overlay_, sizeof overlay_) != 0)
            DoubleFailure(r.label + ": the overlay data changed while it was held");
        r.released = true;
        // Ends the life of the processed frame; a header pointer from GetFrame is invalid from
        // here on.
        frame_.reset();
    }

    void KeepCrop(const SDRect* rect) { crop_ = *rect; }
    void KeepOverlay(const void* data) { std::memcpy(overlay_, data, sizeof overlay_); }

    void Close() noexcept override
    {
        Journal("Close");
        // Only the processor is marked closed. The wrapped decoder receives no Close from here.
        Record().closed = true;
    }
    double SeekTime(double seconds, std::int32_t flag) noexcept override
    {
        Journal("SeekTime(" + SecondsText(seconds) + "," + std::to_string(flag) + ")");
        // Dropped before forwarding, whatever the seek returns, so the next GetFrame copies the
        // new position. Header pointers given out earlier become invalid.
        frame_.reset();
        return inner_->SeekTime(seconds, flag);
    }
    std::int32_t SeekFrame(std::int32_t frame, std::int32_t flag) noexcept override
    {
        Journal("SeekFrame(" + std::to_string(frame) + "," + std::to_string(flag) + ")");
        frame_.reset();
        return inner_->SeekFrame(frame, flag);
    }
    const SDBitmapInfoHeader* GetFrame() noexcept override
    {
        // GetFrame is not journaled, so its use after a release has to be checked here rather than
        // in Journal.
        if (Record().released)
            Misuse("GetFrame");
        // The processed frame of a position is made once and lives until the
        // next positioning call.
        if (frame_)
            return &frame_->header;
        const SDBitmapInfoHeader* source = inner_->GetFrame();
        // A source frame without a payload is passed on as it came and is not kept, so the next
        // call asks the decoder again.
        const FakeFramePayload* payload = FakeFrameOf(source);
        if (payload == nullptr)
            return source;
        frame_ = std::make_unique<ProcessedFrame>();
        frame_->header = *source;
        frame_->payload = *payload;
        // Counts from 1 to match the label: the object at index 0 is "p1" and stamps 1.
        frame_->payload.processedBy = static_cast<std::int32_t>(record_) + 1;
        return &frame_->header;
    }
    std::int32_t NextFrame() noexcept override
    {
        Journal("NextFrame");
        // Dropped even if the step fails at the end. GetFrame then makes a fresh copy of the frame
        // the decoder still shows, possibly at another address.
        frame_.reset();
        return inner_->NextFrame();
    }

private:
    void Misuse(const std::string& call) override
    {
        DoubleFailure("the library called " + call + " on " + Record().label +
                      (Record().released ? " after its release" : ""));
    }
    void Journal(const std::string& call)
    {
        // The misuse is reported, but the call is still journaled and the caller still forwards
        // it.
        if (Record().released)
            Misuse(call);
        JournalVideoCall(Record().label + "." + call);
    }

    // An index, because adding a record may move the others in memory. It stays right since
    // records are only ever cleared together with the objects.
    std::size_t record_;
    VideoDecoder* inner_;
    SDRect crop_{};
    unsigned char overlay_[sizeof(VideoOutputFormat::OverlayData)] = {};
    std::unique_ptr<ProcessedFrame> frame_;
};

FakeProcessor* Find(const VideoDecoder* processor)
{
    for (const auto& p : S().processors)
        if (p.get() == processor)
            return p.get();
    return nullptr;
}

// The live processing object a setter is given; failures for anything else.
FakeProcessor* Target(VideoDecoder* processor, const char* setter)
{
    // A released object is reported yet still returned, so its setter call gets logged; only an
    // unknown object gives null.
    FakeProcessor* p = Find(processor);
    if (p == nullptr)
        DoubleFailure(std::string(setter) + " on an object the double did not make");
    else if (p->Record().released)
        DoubleFailure(std::string(setter) + " on " + p->Record().label + " after its release");
    return p;
}

// The common path of the setters. SetBrightness with 10 on the first object stores
// "SetBrightness(10)" in its record and journals the same text behind "p1.". The result is 1 only
// for an object the double did not make.
std::int32_t Setter(VideoDecoder* processor, const char* setter, const std::string& args)
{
    FakeProcessor* p = Target(processor, setter);
    if (p == nullptr)
        return 1;
    const std::string call = std::string(setter) + "(" + args + ")";
    p->Record().calls.push_back(call);
    JournalVideoCall(p->Record().label + "." + call);
    return 0;
}

void CheckAndReset()
{
    State& s = S();
    // Leaks are reported while the records still hold the labels. createFails is reset below so
    // that one test's setting cannot reach the next.
    for (const ProcessorRecord& r : s.records)
        if (!r.released)
            DoubleFailure(r.label + " was never released");
    s.processors.clear();
    s.records.clear();
    s.createFails = false;
    s.createCalls = 0;
}

const bool kRegistered = RegisterEndOfTestCheck(&CheckAndReset);

} // namespace

void SetProcessorCreateFails(bool fails) { S().createFails = fails; }

const std::vector<ProcessorRecord>& Processors() { return S().records; }

int ProcessorCreateCalls() { return S().createCalls; }

} // namespace fake

extern "C" {

QM_SIBLING_API VideoDecoder* SD_CALL CreateVideoProcessor(VideoDecoder* decoder,
                                                          const SDProcessFormat* format)
{
    using namespace fake;
    State& s = S();
    // Counted before any check, so failed creates are included and the count can exceed the number
    // of records.
    ++s.createCalls;
    const std::string wrapped = VideoDecoderLabel(decoder);
    std::string block = "null";
    if (format != nullptr) {
        const std::int32_t values[4] = {format->Width, format->Height, format->ConvertParam,
                                        format->ConvertMode};
        block = "{" + Join(values, 4) + "}";
    }
    if (decoder == nullptr)
        DoubleFailure("CreateVideoProcessor with a null decoder");
    // A failed create adds no record and uses up no label: if the first call fails, the next
    // success is still "p1".
    if (s.createFails || decoder == nullptr) {
        JournalVideoCall("CreateVideoProcessor(" + wrapped + "," + block + ")=null");
        return nullptr;
    }
    ProcessorRecord record;
    record.label = "p" + std::to_string(s.records.size() + 1);
    record.wrapped = wrapped;
    record.hasFormat = format != nullptr;
    if (format != nullptr)
        record.format = *format;
    // The record must go in first, as the object is given size() - 1 as its index.
    s.records.push_back(record);
    s.processors.push_back(std::make_unique<FakeProcessor>(s.records.size() - 1, decoder));
    JournalVideoCall("CreateVideoProcessor(" + wrapped + "," + block + ")=" + record.label);
    return s.processors.back().get();
}

QM_SIBLING_API std::int32_t SD_CALL DestroyVideoProcessor(VideoDecoder* processor)
{
    using namespace fake;
    FakeProcessor* p = Find(processor);
    if (p == nullptr) {
        DoubleFailure("DestroyVideoProcessor with an object the double did not make");
        return 1;
    }
    // Journaled before Release, so a faulty second destroy also leaves its entry.
    JournalVideoCall("DestroyVideoProcessor(" + p->Record().label + ")");
    p->Release();
    return 0;
}

QM_SIBLING_API std::int32_t SD_CALL SetCrop(VideoDecoder* processor, const SDRect* rect)
{
    using namespace fake;
    if (rect == nullptr)
        return Setter(processor, "SetCrop", "null");
    const std::int32_t values[4] = {rect->left, rect->top, rect->right, rect->bottom};
    const std::int32_t result = Setter(processor, "SetCrop", Join(values, 4));
    // Looked up again because Setter returns only a code. The pointer is kept beside a copy of its
    // contents, and Release compares the two.
    if (FakeProcessor* p = Find(processor)) {
        p->Record().cropRect = rect;
        p->KeepCrop(rect);
    }
    return result;
}

// The setters with a single value do no range check: whatever number arrives is logged as it is.
QM_SIBLING_API std::int32_t SD_CALL SetBrightness(VideoDecoder* processor, std::int32_t value)
{
    return fake::Setter(processor, "SetBrightness", std::to_string(value));
}

QM_SIBLING_API std::int32_t SD_CALL SetContrast(VideoDecoder* processor, std::int32_t value)
{
    return fake::Setter(processor, "SetContrast", std::to_string(value));
}

QM_SIBLING_API std::int32_t SD_CALL SetSaturation(VideoDecoder* processor, std::int32_t value)
{
    return fake::Setter(processor, "SetSaturation", std::to_string(value));
}

QM_SIBLING_API std::int32_t SD_CALL SetOverlay(VideoDecoder* processor, std::int32_t mode,
                                               const void* data, const std::int32_t* rect,
                                               std::int32_t param)
{
    using namespace fake;
    std::string shown = "null";
    if (data != nullptr) {
        const char* text = static_cast<const char*>(data);
        const std::size_t size = sizeof(VideoOutputFormat::OverlayData);
        // The search is bounded by the block size, so text that fills the block without a
        // terminator is shown in full and nothing behind it is read.
        const void* end = std::memchr(text, 0, size);
        shown.assign(text, end != nullptr ? static_cast<const char*>(end) - text : size);
    }
    // Mode 1 with the text "abc", no rectangle and param 0 is logged as "1,data=abc,rect=null,0".
    // A non-null rect must hold four values.
    const std::string args = std::to_string(mode) + ",data=" + shown + ",rect=" +
                             (rect != nullptr ? Join(rect, 4) : std::string("null")) + "," +
                             std::to_string(param);
    const std::int32_t result = Setter(processor, "SetOverlay", args);
    if (FakeProcessor* p = Find(processor)) {
        p->Record().overlayData = data;
        p->Record().overlayRect = rect;
        // Null data leaves overlayData null, and Release then skips the comparison. The rectangle
        // pointer is recorded but its contents are not compared later.
        if (data != nullptr)
            p->KeepOverlay(data);
    }
    return result;
}

QM_SIBLING_API std::int32_t SD_CALL SetExFilter(VideoDecoder* processor, std::int32_t id)
{
    return fake::Setter(processor, "SetExFilter", std::to_string(id));
}

// No setter alters a picture: GetFrame changes only the processedBy mark, so a test sees a flip in
// the recorded calls or the journal.
QM_SIBLING_API std::int32_t SD_CALL SetFlip(VideoDecoder* processor, std::int32_t flag)
{
    return fake::Setter(processor, "SetFlip", std::to_string(flag));
}

} // extern "C"
