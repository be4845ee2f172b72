#include "Deinterlacer.h"

#include <cstdio>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
}

namespace decmgr {
namespace {

bool FieldOrderInterlaced(AVFieldOrder order) noexcept
{
    // Progressive and unknown orders both give false, which leaves the decision to the frame
    // flags.
    return order == AV_FIELD_TT || order == AV_FIELD_BB || order == AV_FIELD_TB || order == AV_FIELD_BT;
}

bool TopFieldFirst(AVFieldOrder order) noexcept
{
    return order == AV_FIELD_TT || order == AV_FIELD_BT;
}

// Codecs whose decoders flag every frame interlaced or progressive from
// the picture's own headers, so that a frame without the flag is
// progressive whatever the container says.
bool FramesFlagged(AVCodecID codec) noexcept
{
    return codec == AV_CODEC_ID_H264 || codec == AV_CODEC_ID_MPEG2VIDEO || codec == AV_CODEC_ID_PRORES;
}

} // namespace

bool Deinterlacer::Wanted(const AVStream& stream, const AVFrame& frame) noexcept
{
    return FieldOrderInterlaced(stream.codecpar->field_order) || frame.interlaced_frame;
}

AVFieldOrder Deinterlacer::FieldOrderOf(const AVStream& stream, const AVFrame& first) noexcept
{
    if (first.interlaced_frame)
        return first.top_field_first ? AV_FIELD_TT : AV_FIELD_BB;
    return stream.codecpar->field_order;
}

Deinterlacer::Deinterlacer(const AVStream& stream, int threads) noexcept
    : timeBase_(stream.time_base),
      sampleAspect_(stream.codecpar->sample_aspect_ratio),
      fieldOrder_(stream.codecpar->field_order),
      framesFlagged_(FramesFlagged(stream.codecpar->codec_id)),
      threads_(threads)
{
    if (sampleAspect_.num <= 0 || sampleAspect_.den <= 0)
        sampleAspect_ = AVRational{1, 1};
}

Deinterlacer::~Deinterlacer()
{
    FreeGraph();
}

void Deinterlacer::FreeGraph() noexcept
{
    // Freeing the graph also frees its filter contexts and nulls graph_, so the two pointers below
    // would dangle if kept.
    avfilter_graph_free(&graph_);
    source_ = nullptr;
    sink_ = nullptr;
}

void Deinterlacer::Reset() noexcept
{
    FreeGraph();
    ended_ = false;
}

bool Deinterlacer::BuildGraph(const AVFrame& frame) noexcept
{
    graph_ = avfilter_graph_alloc();
    if (graph_ == nullptr)
        return false;
    graph_->nb_threads = threads_;
    char sourceArgs[160];
    std::snprintf(sourceArgs, sizeof sourceArgs, "video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=%d/%d",
                  frame.width, frame.height, frame.format, timeBase_.num, timeBase_.den, sampleAspect_.num,
                  sampleAspect_.den);
    // The frames flagged interlaced are deinterlaced, each with its own
    // parity; Push flags every frame of a stream that says it is
    // interlaced when its codec does not flag frames itself.
    const char* filterArgs = "mode=send_frame:parity=auto:deint=interlaced";
    AVFilterContext* bwdif = nullptr;
    if (avfilter_graph_create_filter(&source_, avfilter_get_by_name("buffer"), "in", sourceArgs, nullptr, graph_) < 0
        || avfilter_graph_create_filter(&bwdif, avfilter_get_by_name("bwdif"), "bwdif", filterArgs, nullptr, graph_)
               < 0
        || avfilter_graph_create_filter(&sink_, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr, graph_)
               < 0
        || avfilter_link(source_, 0, bwdif, 0) < 0 || avfilter_link(bwdif, 0, sink_, 0) < 0
        || avfilter_graph_config(graph_, nullptr) < 0) {
        FreeGraph();
        return false;
    }
    width_ = frame.width;
    height_ = frame.height;
    format_ = frame.format;
    return true;
}

bool Deinterlacer::Push(AVFrame* in, AVFrame* out) noexcept
{
    av_frame_unref(out);
    // A change of size or format mid-stream starts a new graph.
    if (graph_ != nullptr && (in->width != width_ || in->height != height_ || in->format != format_))
        Reset();
    if (!failed_ && graph_ == nullptr && !BuildGraph(*in))
        failed_ = true;
    // Writers often state the field order the wrong way round (FFmpeg's own
    // writes top-first frames as AV_FIELD_TB), so the flags of a frame
    // that has them win; the stream's field order stands only for codecs
    // that do not flag their frames.
    if (!in->interlaced_frame && !framesFlagged_ && FieldOrderInterlaced(fieldOrder_)) {
        in->interlaced_frame = 1;
        in->top_field_first = TopFieldFirst(fieldOrder_) ? 1 : 0;
    }
    if (!failed_ && av_buffersrc_add_frame_flags(source_, in, AV_BUFFERSRC_FLAG_KEEP_REF) < 0)
        failed_ = true;
    if (failed_) {
        av_frame_move_ref(out, in);
        return true;
    }
    return av_buffersink_get_frame(sink_, out) >= 0;
}

bool Deinterlacer::Finish(AVFrame* out) noexcept
{
    av_frame_unref(out);
    // Without a graph no frame is held back, so none is due.
    if (graph_ == nullptr)
        return false;
    if (!ended_) {
        ended_ = true;
        // A null frame marks the end of the stream; ended_ keeps later calls from sending it
        // again.
        if (av_buffersrc_add_frame_flags(source_, nullptr, 0) < 0)
            return false;
    }
    return av_buffersink_get_frame(sink_, out) >= 0;
}

} // namespace decmgr
