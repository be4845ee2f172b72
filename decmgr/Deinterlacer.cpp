#include "Deinterlacer.h"

#include <cstdint>
#include <cstdio>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

namespace decmgr {
namespace {

bool FieldOrderInterlaced(AVFieldOrder order) noexcept
{
    return order == AV_FIELD_TT || order == AV_FIELD_BB || order == AV_FIELD_TB || order == AV_FIELD_BT;
}

// Whether the top field is shown first: by the stream's field order, or
// else by the frame's own flag.
bool TopFieldFirst(AVFieldOrder order, const AVFrame& frame) noexcept
{
    if (order == AV_FIELD_TT || order == AV_FIELD_BT)
        return true;
    if (order == AV_FIELD_BB || order == AV_FIELD_TB)
        return false;
    return frame.top_field_first != 0;
}

// Replaces the rows of one field of a plane by the mean of the rows around
// them, which belong to the other field.
template <class Sample>
void InterpolateRows(std::uint8_t* plane, int stride, int samples, int rows, int firstReplaced) noexcept
{
    if (rows < 2)
        return;
    const auto rowAt = [&](int row) {
        return reinterpret_cast<Sample*>(plane + static_cast<std::ptrdiff_t>(row) * stride);
    };
    for (int row = firstReplaced; row < rows; row += 2) {
        const Sample* above = rowAt(row > 0 ? row - 1 : row + 1);
        const Sample* below = rowAt(row + 1 < rows ? row + 1 : row - 1);
        Sample* line = rowAt(row);
        for (int x = 0; x < samples; ++x)
            line[x] = static_cast<Sample>((above[x] + below[x] + 1) / 2);
    }
}

} // namespace

bool Deinterlacer::Wanted(const AVStream& stream, const AVFrame& first) noexcept
{
    return FieldOrderInterlaced(stream.codecpar->field_order) || first.interlaced_frame;
}

Deinterlacer::Deinterlacer(const AVStream& stream, int threads) noexcept
    : timeBase_(stream.time_base),
      sampleAspect_(stream.codecpar->sample_aspect_ratio),
      fieldOrder_(stream.codecpar->field_order),
      threads_(threads)
{
    if (sampleAspect_.num <= 0 || sampleAspect_.den <= 0)
        sampleAspect_ = AVRational{1, 1};
}

Deinterlacer::~Deinterlacer()
{
    FreeGraph();
    av_frame_free(&last_);
}

void Deinterlacer::FreeGraph() noexcept
{
    avfilter_graph_free(&graph_);
    source_ = nullptr;
    sink_ = nullptr;
}

void Deinterlacer::Reset() noexcept
{
    FreeGraph();
    if (last_ != nullptr)
        av_frame_unref(last_);
    lastDue_ = false;
    firstOutput_ = true;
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
    // A stream that says it is interlaced has every frame deinterlaced;
    // otherwise the frames' own flags decide.
    const char* parity = fieldOrder_ == AV_FIELD_TT || fieldOrder_ == AV_FIELD_BT   ? "tff"
                         : fieldOrder_ == AV_FIELD_BB || fieldOrder_ == AV_FIELD_TB ? "bff"
                                                                                    : "auto";
    char filterArgs[80];
    std::snprintf(filterArgs, sizeof filterArgs, "mode=send_frame:parity=%s:deint=%s", parity,
                  FieldOrderInterlaced(fieldOrder_) ? "all" : "interlaced");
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
    return true;
}

bool Deinterlacer::Push(AVFrame* in, AVFrame* out) noexcept
{
    av_frame_unref(out);
    if (last_ == nullptr && (last_ = av_frame_alloc()) == nullptr)
        failed_ = true;
    const bool changed = last_ != nullptr && last_->buf[0] != nullptr
                         && (last_->width != in->width || last_->height != in->height || last_->format != in->format);
    if (changed)
        Reset();
    if (!failed_ && graph_ == nullptr && !BuildGraph(*in))
        failed_ = true;
    if (failed_) {
        av_frame_move_ref(out, in);
        return true;
    }
    const bool first = last_->buf[0] == nullptr;
    av_frame_unref(last_);
    if (av_frame_ref(last_, in) < 0 || av_buffersrc_add_frame_flags(source_, in, AV_BUFFERSRC_FLAG_KEEP_REF) < 0) {
        failed_ = true;
        av_frame_move_ref(out, in);
        return true;
    }
    if (first) {
        lastDue_ = false;
        return FromFirstField(*last_, out);
    }
    lastDue_ = true;
    while (av_buffersink_get_frame(sink_, out) >= 0) {
        if (!firstOutput_)
            return true;
        firstOutput_ = false;
        av_frame_unref(out);
    }
    return false;
}

bool Deinterlacer::Finish(AVFrame* out) noexcept
{
    if (!lastDue_)
        return false;
    lastDue_ = false;
    return FromFirstField(*last_, out);
}

bool Deinterlacer::FromFirstField(const AVFrame& in, AVFrame* out) noexcept
{
    av_frame_unref(out);
    if (av_frame_ref(out, &in) < 0)
        return false;
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(in.format));
    if (d == nullptr || (d->flags & (AV_PIX_FMT_FLAG_BITSTREAM | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_HWACCEL)))
        return true;
    const bool wide = d->comp[0].depth > 8;
    if (wide && !(d->flags & AV_PIX_FMT_FLAG_PLANAR))
        return true;
    if (av_frame_make_writable(out) < 0)
        return true;
    const int replaced = TopFieldFirst(fieldOrder_, in) ? 1 : 0;
    for (int plane = 0; plane < 4 && out->data[plane] != nullptr; ++plane) {
        const bool chroma = (plane == 1 || plane == 2) && !(d->flags & AV_PIX_FMT_FLAG_RGB);
        const int rows = chroma ? AV_CEIL_RSHIFT(out->height, d->log2_chroma_h) : out->height;
        const int bytes = av_image_get_linesize(static_cast<AVPixelFormat>(out->format), out->width, plane);
        if (bytes <= 0)
            continue;
        if (wide)
            InterpolateRows<std::uint16_t>(out->data[plane], out->linesize[plane], bytes / 2, rows, replaced);
        else
            InterpolateRows<std::uint8_t>(out->data[plane], out->linesize[plane], bytes, rows, replaced);
    }
    out->interlaced_frame = 0;
    return true;
}

} // namespace decmgr
