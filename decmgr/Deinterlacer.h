// Deinterlacing of a video stream's decoded frames with libavfilter's bwdif:
// one frame out for every frame in, with its timestamps, showing the first
// field's moment. bwdif weighs each missing line by the fields before and
// after it, so a frame comes out once the next one has gone in (or the
// stream has ended).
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
    // Whether a stream's frames are to be deinterlaced from frame on: its
    // field order says it is interlaced, or frame is flagged interlaced.
    static bool Wanted(const AVStream& stream, const AVFrame& frame) noexcept;

    // The field order of a stream: its first frame's when that frame is
    // flagged interlaced (AV_FIELD_TT or AV_FIELD_BB), else the stream's.
    static AVFieldOrder FieldOrderOf(const AVStream& stream, const AVFrame& first) noexcept;

    // threads: 1 for the calling thread only, 0 for libavfilter's choice.
    Deinterlacer(const AVStream& stream, int threads) noexcept;
    ~Deinterlacer();
    Deinterlacer(const Deinterlacer&) = delete;
    Deinterlacer& operator=(const Deinterlacer&) = delete;

    // Takes the next decoded frame. True when out (unref'd first) now holds
    // the next deinterlaced frame; false when that needs a further frame.
    // Should libavfilter fail, frames come out as they went in.
    bool Push(AVFrame* in, AVFrame* out) noexcept;

    // At the end of the stream: the frames still due, one per call; false
    // when none is left.
    bool Finish(AVFrame* out) noexcept;

    // Forgets every frame taken, after a seek.
    void Reset() noexcept;

private:
    bool BuildGraph(const AVFrame& frame) noexcept;
    void FreeGraph() noexcept;

    AVRational timeBase_;
    AVRational sampleAspect_;
    AVFieldOrder fieldOrder_;
    bool framesFlagged_;        // the codec flags each frame interlaced or not
    int threads_;

    AVFilterGraph* graph_ = nullptr;
    AVFilterContext* source_ = nullptr;
    AVFilterContext* sink_ = nullptr;
    int width_ = 0;             // of the frames the graph was made for
    int height_ = 0;
    int format_ = -1;
    bool ended_ = false;        // the end of the stream has gone in
    bool failed_ = false;       // frames now pass through as they are
};

} // namespace decmgr

#endif
