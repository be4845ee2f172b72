// The decoder-manager double's audio functions: GetAudioFileInfo,
// CreateAudioDecoder and DestroyAudioDecoder, over files a test scripts;
// GetAudioSourceFormat, which the slide library never calls, knows no file.
#include "FakeAudio.h"

#include "Lifecycle.h"

#include <common/Numeric.h>
#include <QM_SlideDecoder/QM_DecMgr.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>

namespace fake {
namespace {

// Keeps scripted files by path and hands out decoders that play them, with everything held in one
// State reached through S(). CreateAudioDecoder looks a path up, then appends a record and a
// decoder at the same index. The decoder writes its closes, seeks and reads into that record.
// DestroyAudioDecoder only counts the hand-back, so the object stays alive for later checks.
// CheckAndReset, run at the end of a test, reports unbalanced records and empties the State.
std::string Narrow(const char16_t* s)
{
    std::string out;
    // Each UTF-16 unit from 0x80 up becomes one '?', so a surrogate pair gives two. A null pointer
    // gives an empty string.
    for (; s != nullptr && *s != 0; ++s)
        out.push_back(*s < 0x80 ? static_cast<char>(*s) : '?');
    return out;
}

void Broken(const std::string& what)
{
    // ADD_FAILURE does not leave the function, so callers go on and still have to return a value.
    ADD_FAILURE() << "audio decoder double: " << what;
}

struct ScriptedFile {
    std::int32_t id;
    AudioFile script;
};

// Declared ahead because State owns the decoders, while their methods reach back into State
// through S().
class FakeAudioDecoder;

struct State {
    std::map<std::u16string, ScriptedFile> files;
    // Raised before use, so the first file of a test gets id 1.
    std::int32_t lastId = 0;
    std::vector<AudioInfoQuery> queries;
    // records[i] describes decoders[i]; a decoder finds its record by that index.
    std::vector<AudioDecoderRecord> records;
    std::vector<std::string> failedCreates;
    // Every decoder of the test, in creation order; freed at the reset so
    // that calls after a hand-back are caught rather than undefined.
    std::vector<std::unique_ptr<FakeAudioDecoder>> decoders;
};

State& S()
{
    // Built on the first call, so the State is ready whichever static initializer asks for it
    // first.
    static State state;
    return state;
}

// Works on its own copy of the script, so scripting the path again does not change a decoder
// already open.
class FakeAudioDecoder final : public AudioDecoder {
public:
    FakeAudioDecoder(std::size_t record, const ScriptedFile& file) : record_(record), id_(file.id), script_(file.script)
    {
        info_.SampleRate = script_.DecoderRate != 0 ? script_.DecoderRate : script_.SampleRate;
        info_.Channels = script_.DecoderChannels != 0 ? script_.DecoderChannels : script_.Channels;
        // Fixed at 16 whatever the script describes, because GetNextSamples delivers 16-bit
        // samples.
        info_.BitsPerSample = 16;
        // The product is unsigned so that large scripted values wrap instead of overflowing a
        // signed type. 44100 Hz with 2 channels gives 176400.
        info_.BytesPerSecond = static_cast<std::int32_t>(static_cast<std::uint32_t>(info_.SampleRate) *
                                                         static_cast<std::uint32_t>(info_.Channels) * 2u);
        info_.Duration = script_.Duration;
        info_.CapsFlag = script_.CapsFlag;
        // Counted in interleaved samples. DecoderSamples of 0 is a real length, an empty decoder;
        // only a negative value selects the described length. The lower bound of 0 also keeps the
        // range valid for the clamp in Seek.
        limit_ = std::max<std::int64_t>(
            0, script_.DecoderSamples >= 0
                   ? script_.DecoderSamples
                   : qm::SamplePosition(script_.Duration, script_.SampleRate, script_.Channels));
    }

    void* Destroy(std::uint32_t) noexcept override
    {
        Broken(Name() + ": slot 0 called; a decoder goes back to DestroyAudioDecoder");
        // Nothing is deleted here, since the State owns the object.
        return this;
    }
    void Close() noexcept override
    {
        if (Usable("Close"))
            ++Record().closes;
        // Has to come after Usable, which clears the flag.
        closedLast_ = true;
    }
    // The one request the library makes is the mono mix of a mono output,
    // which the double declines: the library then averages the channels of
    // the samples scripted.
    std::int32_t Control(std::int32_t a, std::int32_t b, std::int32_t c) noexcept override
    {
        if (a != SD_AUDIO_CONTROL_MONO || b != 0 || c != 0)
            Broken(Name() + ": Control called");
        return 0;
    }
    double Seek(double seconds) noexcept override
    {
        if (!Usable("Seek"))
            return 0.0;
        Record().seeks.push_back(seconds);
        // limit_ itself is a permitted position: a seek to or past the end leaves the next read
        // with 0 samples. The return value is still the time asked for, not the clamped one.
        position_ = std::clamp<std::int64_t>(qm::SamplePosition(seconds, info_.SampleRate, info_.Channels), 0, limit_);
        return seconds;
    }
    std::int32_t GetNextSamples(std::int16_t* buffer, std::int32_t count) noexcept override
    {
        if (!Usable("GetNextSamples"))
            return 0;
        // Recorded before the checks below, so negative and failing reads show up in the record
        // too.
        Record().reads.push_back(count);
        if (count < 0) {
            Broken(Name() + ": GetNextSamples asked for a negative count");
            return 0;
        }
        if (script_.NegativeReads)
            return -1;
        // position_ never exceeds limit_, so n is not negative. With limit_ 1000, position_ 900
        // and a count of 480, n is 100 and the read after it returns 0.
        const auto n = static_cast<std::int32_t>(std::min<std::int64_t>(count, limit_ - position_));
        // The index is absolute from the start of the file, so the same sample comes out however
        // reads are split or reached by seeking.
        for (std::int32_t i = 0; i < n; ++i)
            buffer[i] = script_.Sample(id_, position_ + i);
        position_ += n;
        return n;
    }
    double GetOffset() noexcept override
    {
        Broken(Name() + ": GetOffset called");
        return 0.0;
    }
    const AudioInfo* GetAudioInfo() noexcept override
    {
        // Called for its check and for clearing closedLast_; the description is returned either
        // way.
        Usable("GetAudioInfo");
        return &info_;
    }

    // Looked up afresh each time, because a later create may reallocate the vector and invalidate
    // a kept reference.
    AudioDecoderRecord& Record() { return S().records[record_]; }
    std::string Name() { return "decoder " + std::to_string(record_ + 1) + " (" + Record().path + ")"; }
    bool ClosedLast() const { return closedLast_; }
    // Clears closedLast_ on each call that passes through here, so a Seek or a read after Close
    // means the decoder must be closed again before its hand-back.
    bool Usable(const char* call)
    {
        closedLast_ = false;
        if (Record().handBacks == 0)
            return true;
        Broken(Name() + ": " + call + " after the decoder was handed back");
        return false;
    }
private:
    std::size_t record_;
    std::int32_t id_;
    AudioFile script_;
    AudioInfo info_{};
    std::int64_t limit_ = 0;
    std::int64_t position_ = 0;
    bool closedLast_ = false;  // the last call was Close, as a hand-back needs
};

FakeAudioDecoder* Find(const AudioDecoder* decoder)
{
    // Compares addresses only and never follows the argument, so a foreign pointer is merely not
    // found. Decoders already handed back are still found, which lets a second hand-back be
    // reported.
    for (auto& d : S().decoders)
        if (d.get() == decoder)
            return d.get();
    return nullptr;
}

void CheckAndReset()
{
    State& s = S();
    for (const AudioDecoderRecord& r : s.records) {
        if (r.handBacks == 0)
            Broken("a decoder of " + r.path + " was never handed back");
        // Exactly one Close is expected, so both none and two fail the test.
        if (r.closes != 1)
            Broken("a decoder of " + r.path + " was closed " + std::to_string(r.closes) + " times");
    }
    s.decoders.clear();
    s.records.clear();
    s.queries.clear();
    s.failedCreates.clear();
    s.files.clear();
    s.lastId = 0;
}

// The constant exists for its initializer, which registers the check before main runs.
const bool kChecked = RegisterEndOfTestCheck(&CheckAndReset);

} // namespace

std::int16_t DefaultAudioSample(std::int32_t file, std::int64_t index)
{
    // index % 20001 first: positions after a deep seek would overflow the product.
    return static_cast<std::int16_t>(((index % 20001) * 131 + file * 7919) % 20001 - 10000);
}

std::int32_t AddAudioFile(const std::u16string& path, const AudioFile& file)
{
    State& s = S();
    // Scripting a path again takes a new id, so the same path added twice returns 1 and then 2.
    s.files[path] = ScriptedFile{++s.lastId, file};
    return s.lastId;
}

const std::vector<AudioInfoQuery>& AudioInfoQueries()
{
    return S().queries;
}

// Refers to the live vector: a later create may move its elements, and the end-of-test reset
// empties it.
const std::vector<AudioDecoderRecord>& AudioDecoders()
{
    return S().records;
}

const std::vector<std::string>& FailedAudioCreates()
{
    return S().failedCreates;
}

AudioDecoderCounts AudioDecoderTally()
{
    AudioDecoderCounts c;
    for (const AudioDecoderRecord& r : S().records) {
        ++c.created;
        // Counts decoders, not calls: one closed twice still adds 1.
        c.closed += r.closes > 0 ? 1 : 0;
        c.handedBack += r.handBacks > 0 ? 1 : 0;
        c.live += r.handBacks == 0 ? 1 : 0;
    }
    return c;
}

} // namespace fake

extern "C" {

QM_SIBLING_API std::int32_t SD_CALL GetAudioSourceFormat(const SDChar16*, SDAudioSourceFormat*, std::int32_t)
{
    return SD_FILE_INFO_FAILED;
}

QM_SIBLING_API std::int32_t SD_CALL GetAudioFileInfo(const SDChar16* path, AudioInfo* info, std::int32_t mode)
{
    using namespace fake;
    State& s = S();
    // Noted before any check, so failed queries are listed as well.
    s.queries.push_back(AudioInfoQuery{Narrow(path), mode});
    if (path == nullptr || info == nullptr)
        return 1;
    const auto it = s.files.find(path);
    if (it == s.files.end())
        return 1;
    const AudioFile& f = it->second.script;
    if (f.InfoResult != 0)
        return f.InfoResult;
    info->SampleRate = f.SampleRate;
    info->Channels = f.Channels;
    info->BitsPerSample = f.BitsPerSample;
    // Wrapping 32-bit arithmetic: scripts may hold any int32.
    info->BytesPerSecond = static_cast<std::int32_t>(static_cast<std::uint32_t>(f.SampleRate) *
                                                     static_cast<std::uint32_t>(f.Channels) *
                                                     static_cast<std::uint32_t>(f.BitsPerSample)) / 8;
    info->Duration = f.Duration;
    info->CapsFlag = f.CapsFlag;
    info->Reserved = 0;
    return 0;
}

QM_SIBLING_API AudioDecoder* SD_CALL CreateAudioDecoder(const SDChar16* path, std::int32_t* type,
                                                        std::int32_t reserved, std::int32_t mode)
{
    using namespace fake;
    State& s = S();
    const auto it = path != nullptr ? s.files.find(path) : s.files.end();
    if (it == s.files.end() || it->second.script.CreateFails) {
        // A failed create leaves no AudioDecoderRecord, so it does not count as created and needs
        // no hand-back.
        s.failedCreates.push_back(Narrow(path));
        return nullptr;
    }
    AudioDecoderRecord record;
    record.path = Narrow(path);
    record.type = type;
    // The values are copied now, since the caller may change its array later. A non-null type must
    // point to at least two integers.
    record.typeValue = type != nullptr ? type[0] : 0;
    record.track = type != nullptr ? type[1] : 0;
    record.reserved = reserved;
    record.mode = mode;
    // Goes first, so that size() - 1 below is the index of this record.
    s.records.push_back(record);
    s.decoders.push_back(std::make_unique<FakeAudioDecoder>(s.records.size() - 1, it->second));
    return s.decoders.back().get();
}

QM_SIBLING_API void SD_CALL DestroyAudioDecoder(AudioDecoder* decoder)
{
    using namespace fake;
    FakeAudioDecoder* d = Find(decoder);
    if (d == nullptr) {
        Broken("DestroyAudioDecoder with a pointer it never handed out");
        return;
    }
    AudioDecoderRecord& r = d->Record();
    // A repeated hand-back reports only the repetition, not a missing Close as well.
    if (r.handBacks > 0)
        Broken(d->Name() + ": handed back twice");
    else if (!d->ClosedLast())
        Broken(d->Name() + ": handed back without Close just before");
    ++r.handBacks;
}

int32_t FakeAudioAddFile(const SDChar16* path, int32_t rate, int32_t channels, double duration)
{
    fake::AudioFile file;
    file.SampleRate = rate;
    file.Channels = channels;
    file.Duration = duration;
    return fake::AddAudioFile(path, file);
}

int16_t FakeAudioSample(int32_t file, int64_t index)
{
    // Files added from C keep the default sample function, so this predicts what their decoders
    // deliver.
    return fake::DefaultAudioSample(file, index);
}

int32_t FakeAudioLiveDecoders(void)
{
    return fake::AudioDecoderTally().live;
}

int32_t FakeAudioCreatedDecoders(void)
{
    return fake::AudioDecoderTally().created;
}

} // extern "C"
