#include "Scaler.h"

#include <initializer_list>

extern "C" {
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

Scaler::~Scaler() { Reset(); }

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
        context_ = sws_getContext(r.sourceWidth, r.sourceHeight, AV_PIX_FMT_YUV420P, r.targetWidth,
                                  r.targetHeight, AV_PIX_FMT_YUV420P, flags, nullptr, nullptr, nullptr);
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
    const std::uint8_t* const from[4] = {source.y.data, source.u.data, source.v.data, nullptr};
    const int fromStride[4] = {source.y.stride, source.u.stride, source.v.stride, 0};
    std::uint8_t* const to[4] = {target.y.data, target.u.data, target.v.data, nullptr};
    const int toStride[4] = {target.y.stride, target.u.stride, target.v.stride, 0};
    return sws_scale(context_, from, fromStride, 0, source.y.height, to, toStride) > 0;
}

} // namespace qm::dp
