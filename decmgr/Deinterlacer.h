// Deinterlacing of a video stream's decoded frames with libavfilter's bwdif:
// one frame out for every frame in, with its timestamps, showing the first
// field's moment.
//
// bwdif weighs each missing line by the fields before and after it. The
// first frame after a (re)start has no field before it and the last one of
// the stream none after it, and bwdif would leave both combed; those two are
// interpolated from their first field alone.
#ifndef QM_DECMGR_DEINTERLACER_H
#define QM_DECMGR_DEINTERLACER_H

extern "C" {
#include <libavformat/avformat.h>
}

struct AVFilterGraph;
struct AVFilterContext;

namespace decmgr {

class Deinterlacer {
public:
    // Whether a stream's frames are to be deinterlaced: its field order says
    // it is interlaced, or its first frame is flagged interlaced.
    static bool Wanted(const AVStream& stream, const AVFrame& first) noexcept;

    // threads: 1 for the calling thread only, 0 for libavfilter's choice.
    Deinterlacer(const AVStream& stream, int threads) noexcept;
    ~Deinterlacer();
    Deinterlacer(const Deinterlacer&) = delete;
    Deinterlacer& operator=(const Deinterlacer&) = delete;

    // Takes the next decoded frame. True when out (unref'd first) now holds
    // the next deinterlaced frame; false when that needs a further frame, or
    // when deinterlacing failed (the frame then comes out as it was).
    bool Push(AVFrame* in, AVFrame* out) noexcept;

    // At the end of the stream: the last frame, when one is still due.
    bool Finish(AVFrame* out) noexcept;

    // Forgets every frame taken, after a seek.
    void Reset() noexcept;

private:
    bool BuildGraph(const AVFrame& frame) noexcept;
    void FreeGraph() noexcept;
    // out = in with its second field interpolated from the first.
    bool FromFirstField(const AVFrame& in, AVFrame* out) noexcept;

    AVRational timeBase_;
    AVRational sampleAspect_;
    AVFieldOrder fieldOrder_;
    int threads_;

    AVFilterGraph* graph_ = nullptr;
    AVFilterContext* source_ = nullptr;
    AVFilterContext* sink_ = nullptr;
    AVFrame* last_ = nullptr;   // the last frame taken
    bool lastDue_ = false;      // and not yet given out
    bool firstOutput_ = true;   // bwdif's output for the first frame is still to be dropped
    bool failed_ = false;       // frames now pass through as they are
};

} // namespace decmgr

#endif
