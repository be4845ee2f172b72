// What the video timeline runs on threads of its own, decided in one place
// from the cores the process may run on (asked at each decision, as a host
// may change them while a slide lives) and the host's read-ahead depth
// (SD_CONTROL_READ_AHEAD): how deep the clip shown reads ahead, how many
// processing lanes a clip with a processing object gets, and how far ahead
// the next clip is opened. The slide owns the policy and hands it to its
// clips; the depth the host asked for lives here only.
//
// Per slide, at most two clips hold a reader (the one shown and the one
// opened next), and each has at most one read-ahead worker and Lanes()
// lane threads; the one opened next also has its opening thread until it is
// joined. MaxThreads() is that bound, and kMaxLanes the one number that
// bounds it. FFmpeg's own threads in the siblings' decoders and scalers are
// theirs, and are not counted; how many a clip's decoder runs is asked of
// the decoder manager when the clip opens it (DecoderThreads()), so that
// they and the slide's own threads share the same cores.
#ifndef QM_VIDEO_THREADPOLICY_H
#define QM_VIDEO_THREADPOLICY_H

#include <QM_SlideDecoder/QM_SlideDecoder.h>

#include <cstdint>

namespace qm {

// What one clip's opening runs on threads, as the policy stood when the
// opening began: it is handed to the opening thread by value, so that a
// change of depth meanwhile reaches the clip once it is joined.
struct ClipThreads {
    std::int32_t depth = 0; // frames read ahead; 0: none, and no lanes
    int lanes = 0;          // processing lanes; below 2: one processing object
    // FFmpeg's decoding threads in the clip's decoder (CreateVideoDecoder's
    // threads); 0: FFmpeg's own choice.
    int decoderThreads = 0;
};

class ThreadPolicy {
public:
    // The most processing lanes a clip gets, whatever the cores.
    static constexpr int kMaxLanes = 3;
    // The most frames before it is shown the next clip is opened, with the
    // read-ahead on: about what opening and seeking a source takes. The
    // slide opens it later where the clip shown still holds its decoder.
    static constexpr std::int32_t kOpenAheadFrames = 12;
    // The most FFmpeg decoding threads a clip's decoder is given where it
    // has no processing lanes to keep fed.
    static constexpr int kMaxDecoderThreads = 4;

    // The cores this process may run on (its affinity, as taskset or
    // start /affinity sets it, where the system tells).
    static unsigned UsableCores() noexcept;

    // With the host's default depth (SD_READ_AHEAD_DEFAULT_FRAMES), on the
    // cores the system gives at each decision.
    ThreadPolicy() noexcept = default;
    // On `cores` cores, whatever the system gives.
    explicit ThreadPolicy(unsigned cores) noexcept : fixedCores_(cores), fixed_(true) {}

    // The host's depth, 0 to SD_READ_AHEAD_MAX_FRAMES; false, changing
    // nothing, for one out of that range.
    bool SetRequestedDepth(std::int32_t depth) noexcept;
    std::int32_t RequestedDepth() const noexcept { return requested_; }

    // The frames the clip shown reads ahead: the host's depth, or 0 on one
    // core, where a worker would only add the copies and the switches
    // between threads.
    std::int32_t Depth() const noexcept;
    // The processing lanes of a clip that reads ahead with a processing
    // object: none (below 2) where one processing object keeps up.
    int Lanes() const noexcept;
    // FFmpeg's decoding threads for a clip's decoder: one per usable core up
    // to kMaxDecoderThreads; 0 (FFmpeg's own choice, one per core and one
    // more) where processing lanes wait for the decoder instead.
    int DecoderThreads() const noexcept;
    // What a clip opened now runs on threads.
    ClipThreads ForClip() const noexcept;
    // Whether the next clip is opened ahead, on a thread of its own, once
    // the position is kOpenAheadFrames or fewer before it.
    bool OpensAhead() const noexcept { return Depth() > 0; }
    // The most threads the slide runs at once with this policy.
    int MaxThreads() const noexcept;

private:
    unsigned Cores() const noexcept { return fixed_ ? fixedCores_ : UsableCores(); }
    static int LanesOn(unsigned cores) noexcept;
    static int DecoderThreadsOn(unsigned cores) noexcept;

    unsigned fixedCores_ = 0;
    bool fixed_ = false;
    std::int32_t requested_ = SD_READ_AHEAD_DEFAULT_FRAMES;
};

} // namespace qm

#endif // QM_VIDEO_THREADPOLICY_H
