// The decoder-manager double's video functions: GetVideoFileInfo,
// CreateVideoDecoder and DestroyVideoDecoder, over files a test scripts;
// GetVideoSourceFormat, which the slide library never calls, knows no file.
#include "FakeVideo.h"

#include "FakeVideoObject.h"
#include "Lifecycle.h"

#include <QM_SlideDecoder/QM_DecMgr.h>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>

namespace fake {
namespace {

// Keeps scripted video files by path and creates decoders that answer seeks and steps with small
// tagged frames instead of pictures. Each frame carries its file id and index behind an ordinary
// bitmap header, from which FrameLabel and the C functions tell a test what it was given. Calls go
// into one journal in the shared State, under labels such as "d1". A decoder is closed, then
// handed back, which frees its frame but keeps the object for later checks. CheckAndReset reports
// decoders never handed back and replaces the whole State.
std::string Narrow(const char16_t* s)
{
    std::string out;
    for (; s != nullptr && *s != 0; ++s)
        out.push_back(*s < 0x80 ? static_cast<char>(*s) : '?');
    return out;
}

struct ScriptedFile {
    std::int32_t id;
    // The path as FrameLabel prints it, with non-ASCII units shown as '?'.
    std::string name;
    VideoFile script;
};

class FakeVideoDecoder;

struct State {
    std::map<std::u16string, ScriptedFile> files;
    std::vector<VideoInfoQuery> queries;
    std::vector<VideoDecoderCreate> creates;
    std::vector<std::string> journal;
    // Every decoder of the test, in creation order; freed at the reset so
    // that calls after a hand-back are caught rather than undefined.
    std::vector<std::unique_ptr<FakeVideoDecoder>> decoders;
    // Kept up to date by the create, close and destroy calls, not computed from the decoders.
    VideoDecoderCounts counts;
};

State& S()
{
    static State state;
    return state;
}

const ScriptedFile* FileById(std::int32_t id)
{
    // Ids are unique among the scripted paths, so the first match is the only one.
    for (const auto& entry : S().files)
        if (entry.second.id == id)
            return &entry.second;
    return nullptr;
}

// The payload sits directly behind the header, where FakeFrameOf looks for it; a member between
// the two would break that.
struct FakeFrame {
    SDBitmapInfoHeader header;
    FakeFramePayload payload;
};

class FakeVideoDecoder final : public FakeVideoObject {
public:
    // The script is copied, so a decoder keeps its size, rate and length when the path is scripted
    // again.
    FakeVideoDecoder(int number, const ScriptedFile& file) : number_(number), file_(file)
    {
        const std::int32_t limit = file.script.DecoderFrames > 0 ? file.script.DecoderFrames
                                                                 : file.script.TotalFrames;
        // With no positive length scripted, the decoder practically never ends. INT32_MAX still
        // leaves room for index_ + 1 in NextFrame, as index_ stays below frameCount_.
        frameCount_ = limit > 0 ? limit : INT32_MAX;
    }
    ~FakeVideoDecoder() = default;

    std::string Label() const { return "d" + std::to_string(number_); }
    bool HandedBack() const { return handedBack_; }

    void HandBack()
    {
        // Returns early, so a second hand-back gives one failure and changes nothing.
        if (handedBack_) {
            DoubleFailure(Label() + " handed back twice");
            return;
        }
        // A Close at any earlier time is enough, because closed_ is never cleared.
        if (!closed_)
            DoubleFailure(Label() + " handed back without Close");
        handedBack_ = true;
        // The frame dies with the hand-back: a library still holding it
        // reads freed memory, which the sanitizer build reports.
        frame_.reset();
        // Pointed into the frame just freed; cleared, it makes GetFrame answer null and NextFrame
        // -1.
        current_ = nullptr;
    }

    void Close() noexcept override
    {
        Record("Close");
        // Only the first Close counts in the tally, though each one is journaled.
        if (!closed_)
            ++S().counts.closed;
        closed_ = true;
    }
    double SeekTime(double seconds, std::int32_t flag) noexcept override
    {
        Record("SeekTime(" + SecondsText(seconds) + "," + std::to_string(flag) + ")");
        CheckFlag(flag);
        const double rate = file_.script.FrameRate;
        // Rounds to the nearest frame. At 25 frames per second, 1.03 s is 25.75, plus 0.5 is
        // 26.25, which truncates to frame 26. A rate of 0 or less leads to frame 0.
        const double frame = rate > 0 ? std::trunc(seconds * rate + 0.5) : 0.0;
        // Compared as doubles before the cast, so a time far past the end lands on the last frame
        // rather than overflowing the conversion. Negative times go to frame 0.
        MoveTo(frame > 0 ? (frame < frameCount_ ? static_cast<std::int32_t>(frame) : frameCount_ - 1) : 0);
        // Reports the time of the frame reached, not the time asked for: frame 26 at 25 frames per
        // second gives 1.04.
        return rate > 0 ? index_ / rate : 0.0;
    }
    std::int32_t SeekFrame(std::int32_t frame, std::int32_t flag) noexcept override
    {
        Record("SeekFrame(" + std::to_string(frame) + "," + std::to_string(flag) + ")");
        CheckFlag(flag);
        // Clamped to the frames available: with 100 frames, a request for 150 lands on 99 and one
        // for -5 on 0.
        MoveTo(frame < 0 ? 0 : (frame < frameCount_ ? frame : frameCount_ - 1));
        return index_;
    }
    const SDBitmapInfoHeader* GetFrame() noexcept override
    {
        // Not journaled, unlike the seeks and steps. Before the first seek there is no frame and
        // the answer is null.
        if (handedBack_)
            Misuse("GetFrame");
        return current_;
    }
    std::int32_t NextFrame() noexcept override
    {
        Record("NextFrame");
        // A seek has to come first, since no frame exists until then. At the last frame the step
        // fails and leaves the current frame in place.
        if (current_ == nullptr || index_ + 1 >= frameCount_)
            return -1;
        MoveTo(index_ + 1);
        return index_;
    }

private:
    void Misuse(const std::string& call) override
    {
        DoubleFailure("the library called " + call + " on " + Label() +
                      (handedBack_ ? " after its hand-back" : ""));
    }
    void Record(const std::string& call)
    {
        // The call is still journaled after the failure, so the journal shows where the misuse
        // happened.
        if (handedBack_)
            Misuse(call);
        JournalVideoCall(Label() + "." + call);
    }
    void CheckFlag(std::int32_t flag)
    {
        if (flag != 1)
            DoubleFailure(Label() + " got flag " + std::to_string(flag) + ", not 1");
    }
    // Each position gets a frame of its own and frees the one before, as
    // the contract allows: a library that shows a frame it did not ask for
    // again reads freed memory, which the sanitizer build reports.
    void MoveTo(std::int32_t index)
    {
        index_ = index;
        // Allocated while the old frame is still alive, so the new one has a different address and
        // a stale pointer cannot match it by chance.
        auto frame = std::make_unique<FakeFrame>();
        frame->header.biSize = sizeof(SDBitmapInfoHeader);
        frame->header.biWidth = file_.script.Width;
        frame->header.biHeight = file_.script.Height;
        frame->header.biPlanes = 1;
        frame->header.biCompression = FakeFrameCompression;
        frame->header.biSizeImage = sizeof(FakeFramePayload);
        frame->payload = FakeFramePayload{FakeFrameMagic, file_.id, index, 0};
        // Taken before the move, which leaves the local pointer null. The frame itself does not
        // move, so the address stays good.
        current_ = &frame->header;
        // This assignment frees the previous frame.
        frame_ = std::move(frame);
    }

    int number_;
    ScriptedFile file_;
    std::int32_t frameCount_;
    std::int32_t index_ = 0;
    bool closed_ = false;
    bool handedBack_ = false;
    // Points into frame_, or is null when there is none; the two have to change together.
    const SDBitmapInfoHeader* current_ = nullptr;
    std::unique_ptr<FakeFrame> frame_;
};

// Matches by address without touching the argument, and also finds decoders already handed back.
FakeVideoDecoder* Find(const VideoDecoder* decoder)
{
    for (const auto& d : S().decoders)
        if (d.get() == decoder)
            return d.get();
    return nullptr;
}

void CheckAndReset()
{
    State& s = S();
    // Runs before the State is replaced, while the decoders and their labels still exist.
    for (const auto& d : s.decoders)
        if (!d->HandedBack())
            DoubleFailure(d->Label() + " was never handed back");
    // Frees the decoders with their frames and resets files, journal and counts, so labels and ids
    // start again at 1.
    s = State{};
}

const bool kRegistered = RegisterEndOfTestCheck(&CheckAndReset);

} // namespace

void DoubleFailure(const std::string& message)
{
    // Marks the running test as failed but returns, so callers carry on after it.
    ADD_FAILURE() << message;
}

std::int32_t AddVideoFile(const std::u16string& path, const VideoFile& file)
{
    auto& files = S().files;
    const auto existing = files.find(path);
    // A path scripted again keeps its id, so frames already delivered still resolve to it. Adding
    // A, B and then A returns 1, 2 and 1. The id is worked out before files[path] inserts, which
    // would change the size.
    const std::int32_t id = existing != files.end() ? existing->second.id
                                                    : static_cast<std::int32_t>(files.size()) + 1;
    files[path] = ScriptedFile{id, Narrow(path.c_str()), file};
    return id;
}

const FakeFramePayload* FakeFrameOf(const SDBitmapInfoHeader* frame)
{
    // Checked before the payload is read, since a frame of another kind need not have those bytes
    // behind its header.
    if (frame == nullptr || frame->biCompression != FakeFrameCompression)
        return nullptr;
    const auto* payload = reinterpret_cast<const FakeFramePayload*>(frame + 1);
    return payload->magic == FakeFrameMagic ? payload : nullptr;
}

std::string FrameLabel(const SDBitmapInfoHeader* frame)
{
    if (frame == nullptr)
        return "null";
    const FakeFramePayload* payload = FakeFrameOf(frame);
    // Looks the id up among the files scripted now; a frame without a payload or with an unknown
    // id is labelled "other".
    const ScriptedFile* file = payload != nullptr ? FileById(payload->file) : nullptr;
    if (file == nullptr)
        return "other";
    const std::string label = file->name + "#" + std::to_string(payload->index);
    // Frame 12 of file A reads "A#12", and "P(A#12)" once processedBy is set.
    return payload->processedBy != 0 ? "P(" + label + ")" : label;
}

const std::vector<VideoInfoQuery>& VideoInfoQueries() { return S().queries; }
const std::vector<VideoDecoderCreate>& VideoDecoderCreates() { return S().creates; }

VideoDecoderCounts VideoDecoderTally() { return S().counts; }

const std::vector<std::string>& VideoJournal() { return S().journal; }
// Empties the journal alone; queries, creates and counts stay, so a test can look at one phase of
// calls by itself.
void ClearVideoJournal() { S().journal.clear(); }
void JournalVideoCall(std::string entry) { S().journal.push_back(std::move(entry)); }

std::string VideoDecoderLabel(const VideoDecoder* decoder)
{
    const FakeVideoDecoder* d = Find(decoder);
    return d != nullptr ? d->Label() : "?";
}

bool VideoDecoderHandedBack(const VideoDecoder* decoder)
{
    const FakeVideoDecoder* d = Find(decoder);
    // An unknown decoder answers false, the same as one still in use.
    return d != nullptr && d->HandedBack();
}

} // namespace fake

extern "C" {

QM_SIBLING_API std::int32_t SD_CALL GetVideoSourceFormat(const SDChar16*, SDVideoSourceFormat*, std::int32_t)
{
    return SD_FILE_INFO_FAILED;
}

QM_SIBLING_API std::int32_t SD_CALL GetVideoFileInfo(const SDChar16* path, VideoInfo* info,
                                                     std::int32_t mode)
{
    using namespace fake;
    // Noted before the lookup, so queries for unknown paths and scripted failures are listed too.
    S().queries.push_back(VideoInfoQuery{Narrow(path), mode});
    const auto found = path != nullptr ? S().files.find(path) : S().files.end();
    if (found == S().files.end())
        return 1;
    const VideoFile& f = found->second.script;
    // Returns before info is written, so a scripted failure leaves the caller's record as it was.
    if (f.InfoResult != 0)
        return f.InfoResult;
    *info = VideoInfo{};
    info->Width = f.Width;
    info->Height = f.Height;
    info->FrameRate = f.FrameRate;
    info->TotalFrames = f.TotalFrames;
    info->CapsFlag = f.CapsFlag;
    return 0;
}

QM_SIBLING_API VideoDecoder* SD_CALL CreateVideoDecoder(const SDChar16* path, std::int32_t* type,
                                                        std::int32_t threads, std::int32_t mode)
{
    using namespace fake;
    State& s = S();
    const std::string name = Narrow(path);
    // Each attempt is listed, including those that fail below. A non-null type must point to at
    // least three integers, whose values are copied at the call.
    s.creates.push_back(VideoDecoderCreate{name, type, type ? type[0] : 0, type ? type[1] : 0,
                                           type ? type[2] : 0, threads, mode});
    const auto found = path != nullptr ? s.files.find(path) : s.files.end();
    if (found == s.files.end() || found->second.script.CreateFails) {
        JournalVideoCall("CreateVideoDecoder(" + name + ")=null");
        return nullptr;
    }
    // The number is the count of decoders so far plus one. Failed creates use none, so the first
    // success is d1 even after a null answer.
    s.decoders.push_back(std::make_unique<FakeVideoDecoder>(static_cast<int>(s.decoders.size()) + 1,
                                                            found->second));
    ++s.counts.created;
    ++s.counts.live;
    JournalVideoCall("CreateVideoDecoder(" + name + ")=" + s.decoders.back()->Label());
    // The caller gets a plain pointer; the State keeps ownership until the reset.
    return s.decoders.back().get();
}

QM_SIBLING_API void SD_CALL DestroyVideoDecoder(VideoDecoder* decoder)
{
    using namespace fake;
    FakeVideoDecoder* d = Find(decoder);
    if (d == nullptr) {
        DoubleFailure("DestroyVideoDecoder with a decoder the double did not make");
        return;
    }
    JournalVideoCall("DestroyVideoDecoder(" + d->Label() + ")");
    // Tested before HandBack, which sets the flag: afterwards the counts would never change. A
    // second destroy leaves them alone, so live cannot drop twice for one decoder.
    if (!d->HandedBack()) {
        ++S().counts.handedBack;
        --S().counts.live;
    }
    d->HandBack();
}

int32_t FakeVideoAddFile(const SDChar16* path, int32_t width, int32_t height, double frameRate,
                         int32_t totalFrames, int32_t capsFlag)
{
    fake::VideoFile file;
    file.Width = width;
    file.Height = height;
    file.FrameRate = frameRate;
    file.TotalFrames = totalFrames;
    file.CapsFlag = capsFlag;
    return fake::AddVideoFile(path != nullptr ? path : u"", file);
}

int32_t FakeVideoFrameFile(const SDBitmapInfoHeader* frame)
{
    const fake::FakeFramePayload* payload = fake::FakeFrameOf(frame);
    // Null and frames not made by the double give -1, which is no file's id, as ids start at 1.
    return payload != nullptr ? payload->file : -1;
}

int32_t FakeVideoFrameIndex(const SDBitmapInfoHeader* frame)
{
    const fake::FakeFramePayload* payload = fake::FakeFrameOf(frame);
    return payload != nullptr ? payload->index : -1;
}

int32_t FakeVideoLiveDecoders(void) { return fake::VideoDecoderTally().live; }

int32_t FakeVideoCreatedDecoders(void) { return fake::VideoDecoderTally().created; }

} // extern "C"
