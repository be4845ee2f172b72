#include "Scaler.h"

#include "ScalerContext.h"

#include <algorithm>
#include <initializer_list>

extern "C" {
#include <libavutil/cpu.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

namespace qm::dp {

int ScalerFlags(std::int32_t quality, bool& known) noexcept
{
    known = true;
    switch (static_cast<Quality>(quality)) {
    case Quality::FastBilinear:
        return SWS_FAST_BILINEAR;
    case Quality::Bilinear:
        return SWS_BILINEAR;
    case Quality::Lanczos:
        return SWS_LANCZOS;
    case Quality::Default:
    case Quality::Bicubic:
        return SWS_BICUBIC;
    }
    known = false;
    return SWS_BICUBIC;
}

namespace {

// Output pictures from this many pixels on are scaled on slice threads;
// below, starting the threads costs more than they save.
constexpr std::int64_t kThreadedPixels = 320 * 180;
// Slice threads of a context. The frames come from a decoder whose own
// threads keep the cores busy: two slices halve the scale's time on the
// chain from decoder to host for a tenth more processor time (1280x720 to
// 640x360 bicubic: 0.4 ms instead of 0.64, 0.69 ms of processor time),
// while more slices cost up to twice the processor time (1.0-1.1 ms at 3
// to 6) and, competing with the decoder for the cores, finish no sooner.
constexpr int kSliceThreads = 2;

// The slice threads for a picture: none where there is one core to run on.
int SliceThreads() noexcept
{
    return std::min(kSliceThreads, av_cpu_count());
}

// A context for `threads` threads; null when libswscale cannot make it.
SwsContext* MakeContext(std::int32_t sourceWidth, std::int32_t sourceHeight, std::int32_t targetWidth,
                        std::int32_t targetHeight, int flags, int threads) noexcept
{
    SwsContext* context = sws_alloc_context();
    if (context == nullptr)
        return nullptr;
    const bool set = av_opt_set_int(context, "srcw", sourceWidth, 0) >= 0
                  && av_opt_set_int(context, "srch", sourceHeight, 0) >= 0
                  && av_opt_set_int(context, "src_format", AV_PIX_FMT_YUV420P, 0) >= 0
                  && av_opt_set_int(context, "dstw", targetWidth, 0) >= 0
                  && av_opt_set_int(context, "dsth", targetHeight, 0) >= 0
                  && av_opt_set_int(context, "dst_format", AV_PIX_FMT_YUV420P, 0) >= 0
                  && av_opt_set_int(context, "sws_flags", flags, 0) >= 0
                  && av_opt_set_int(context, "threads", threads, 0) >= 0;
    if (!set || !InitScalerContext(context)) {
        sws_freeContext(context);
        return nullptr;
    }
    return context;
}

// The threaded context where the picture is large enough, else the one-
// thread one. The one-thread context is made first: libswscale 5.1 leaks
// the slice contexts of a threaded context it fails to make, and a request
// it cannot serve fails there instead.
SwsContext* MakeScaler(std::int32_t sourceWidth, std::int32_t sourceHeight, std::int32_t targetWidth,
                       std::int32_t targetHeight, int flags) noexcept
{
    SwsContext* single = MakeContext(sourceWidth, sourceHeight, targetWidth, targetHeight, flags, 1);
    const int threads = SliceThreads();
    if (single == nullptr || threads < 2 || std::int64_t{targetWidth} * targetHeight < kThreadedPixels)
        return single;
    SwsContext* threaded = MakeContext(sourceWidth, sourceHeight, targetWidth, targetHeight, flags, threads);
    if (threaded == nullptr)
        return single;
    sws_freeContext(single);
    return threaded;
}

// A picture of ours as the frame sws_scale_frame takes: the planes stay
// where they are, and the reference to a buffer of one byte only tells
// libswscale that they need no copy.
void Describe(AVFrame& frame, std::uint8_t* y, std::uint8_t* u, std::uint8_t* v, const std::int32_t stride[3],
              std::int32_t width, std::int32_t height, AVBufferRef* holder) noexcept
{
    frame.format = AV_PIX_FMT_YUV420P;
    frame.width = width;
    frame.height = height;
    frame.data[0] = y;
    frame.data[1] = u;
    frame.data[2] = v;
    for (int i = 0; i < 3; ++i)
        frame.linesize[i] = stride[i];
    frame.buf[0] = av_buffer_ref(holder);
}

} // namespace

Scaler::~Scaler()
{
    Reset();
    av_frame_free(&source_);
    av_frame_free(&target_);
    av_buffer_unref(&holder_);
}

void Scaler::Reset() noexcept
{
    sws_freeContext(context_);
    context_ = nullptr;
    built_ = false;
}

void Scaler::Build(const Request& r) noexcept
{
    Reset();
    request_ = r;
    built_ = true;
    substituted_ = false;
    for (const int flags : {r.flags, int(SWS_AREA), int(SWS_POINT)}) {
        context_ = MakeScaler(r.sourceWidth, r.sourceHeight, r.targetWidth, r.targetHeight, flags);
        if (context_ != nullptr)
            return;
        substituted_ = true;
    }
}

bool Scaler::Scale(const ConstPicture& source, const Picture& target, int flags, bool& substituted) noexcept
{
    const Request request{source.y.width, source.y.height, target.y.width, target.y.height, flags};
    if (!built_ || !(request == request_))
        Build(request);
    substituted = substituted_;
    if (context_ == nullptr)
        return false;
    if (source_ == nullptr)
        source_ = av_frame_alloc();
    if (target_ == nullptr)
        target_ = av_frame_alloc();
    if (holder_ == nullptr)
        holder_ = av_buffer_alloc(1);
    if (source_ == nullptr || target_ == nullptr || holder_ == nullptr)
        return false;
    const std::int32_t fromStride[3] = {source.y.stride, source.u.stride, source.v.stride};
    const std::int32_t toStride[3] = {target.y.stride, target.u.stride, target.v.stride};
    Describe(*source_, const_cast<std::uint8_t*>(source.y.data), const_cast<std::uint8_t*>(source.u.data),
             const_cast<std::uint8_t*>(source.v.data), fromStride, source.y.width, source.y.height, holder_);
    Describe(*target_, target.y.data, target.u.data, target.v.data, toStride, target.y.width, target.y.height,
             holder_);
    const bool scaled = source_->buf[0] != nullptr && target_->buf[0] != nullptr
                     && sws_scale_frame(context_, target_, source_) >= 0;
    av_frame_unref(source_);
    av_frame_unref(target_);
    return scaled;
}

} // namespace qm::dp
