/*
 * Turns a library frame into a YUV420P picture of a fixed size. Convert has ReadFramePlanes check
 * the header and find the three planes, then copies, scales or blackens into one AVFrame that it
 * reuses for each call. The planes only point into the library's frame, so they must be used while
 * that frame's memory is still valid.
 */
#include "Picture.h"

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>

namespace render {

namespace {

constexpr std::uint32_t kFourccI420 = 0x30323449u; // "I420": U before V
// At this limit the luma plane is 268435456 bytes and the whole frame 402653184, so the size sums
// below cannot overflow.
constexpr int kMaxSide = 16384;

// Rounds up, so the last column or row of an odd side keeps its chroma sample: 5 gives 3, 4 gives
// 2.
int Half(int n)
{
    return (n + 1) / 2;
}

// The source is tightly packed, so its width is also its stride; the destination's rows may be
// padded, which rules out one copy of the whole plane. dstW may be smaller than srcW, and the rest
// of each row is then left out.
void CopyPlane(std::uint8_t* dst, int dstStride, int dstW, int dstH, const std::uint8_t* src, int srcW)
{
    for (int row = 0; row < dstH; ++row)
        std::memcpy(dst + static_cast<std::ptrdiff_t>(row) * dstStride,
                    src + static_cast<std::ptrdiff_t>(row) * srcW, static_cast<std::size_t>(dstW));
}

} // namespace

bool ReadFramePlanes(const SDBitmapInfoHeader* frame, FramePlanes& planes)
{
    if (frame == nullptr || frame->biSize != sizeof(SDBitmapInfoHeader))
        return false;
    if (frame->biCompression != SD_FOURCC_YV12 && frame->biCompression != kFourccI420)
        return false;
    const int w = frame->biWidth;
    // A negative height, which bitmap headers use for top-down rows, is refused below.
    const int h = frame->biHeight;
    if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide)
        return false;
    const std::size_t luma = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    const std::size_t chroma = static_cast<std::size_t>(Half(w)) * static_cast<std::size_t>(Half(h));
    // A 5 x 3 frame needs 15 luma bytes and twice 3 * 2 chroma bytes, 27 in all. A larger
    // biSizeImage passes.
    if (frame->biSizeImage < luma + 2 * chroma)
        return false;
    const std::uint8_t* pixels = SDFramePixels(frame);
    const std::uint8_t* second = pixels + luma;
    const std::uint8_t* third = second + chroma;
    planes.width = w;
    planes.height = h;
    planes.y = pixels;
    // YV12 stores V before U.
    planes.v = frame->biCompression == SD_FOURCC_YV12 ? second : third;
    planes.u = frame->biCompression == SD_FOURCC_YV12 ? third : second;
    return true;
}

PictureConverter::PictureConverter(int width, int height)
{
    picture_ = av_frame_alloc();
    if (picture_ == nullptr)
        return;
    picture_->format = AV_PIX_FMT_YUV420P;
    picture_->width = width;
    picture_->height = height;
    picture_->color_range = AVCOL_RANGE_MPEG;
    picture_->colorspace = AVCOL_SPC_SMPTE170M;
    // av_frame_free also sets picture_ to null, which is how Ok reports the failure.
    if (av_frame_get_buffer(picture_, 0) < 0)
        av_frame_free(&picture_);
}

PictureConverter::~PictureConverter()
{
    sws_freeContext(scaler_);
    av_frame_free(&picture_);
}

const AVFrame* PictureConverter::Convert(const SDBitmapInfoHeader* frame)
{
    // An encoder may still hold the previous picture.
    if (picture_ == nullptr || av_frame_make_writable(picture_) < 0)
        return nullptr;
    FramePlanes planes;
    if (!ReadFramePlanes(frame, planes)) {
        // A null frame is black by intent and is not counted.
        if (frame != nullptr)
            ++unreadable_;
        FillBlack();
        return picture_;
    }
    // A 641 x 361 frame for a 640 x 360 picture gives 1 and 1 and is copied without its last
    // column and row; a smaller frame gives a negative difference and is scaled.
    const int dw = planes.width - picture_->width;
    const int dh = planes.height - picture_->height;
    if (dw >= 0 && dw <= 1 && dh >= 0 && dh <= 1) {
        CopyPlanes(planes);
        return picture_;
    }
    return ScalePlanes(planes) ? picture_ : nullptr;
}

// Black in the limited range set by the constructor is luma 16 with both chroma planes at 128;
// zeros would show as green.
void PictureConverter::FillBlack()
{
    const int w = picture_->width;
    const int h = picture_->height;
    for (int row = 0; row < h; ++row)
        std::memset(picture_->data[0] + static_cast<std::ptrdiff_t>(row) * picture_->linesize[0], 16,
                    static_cast<std::size_t>(w));
    for (int plane = 1; plane < 3; ++plane)
        for (int row = 0; row < Half(h); ++row)
            std::memset(picture_->data[plane] + static_cast<std::ptrdiff_t>(row) * picture_->linesize[plane], 128,
                        static_cast<std::size_t>(Half(w)));
}

void PictureConverter::CopyPlanes(const FramePlanes& planes)
{
    const int w = picture_->width;
    const int h = picture_->height;
    CopyPlane(picture_->data[0], picture_->linesize[0], w, h, planes.y, planes.width);
    CopyPlane(picture_->data[1], picture_->linesize[1], Half(w), Half(h), planes.u, Half(planes.width));
    CopyPlane(picture_->data[2], picture_->linesize[2], Half(w), Half(h), planes.v, Half(planes.width));
}

bool PictureConverter::ScalePlanes(const FramePlanes& planes)
{
    // Keeps the scaler while the sizes stay the same; otherwise it frees the old one and returns
    // another, so the result must replace scaler_.
    scaler_ = sws_getCachedContext(scaler_, planes.width, planes.height, AV_PIX_FMT_YUV420P, picture_->width,
                                   picture_->height, AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (scaler_ == nullptr)
        return false;
    const std::uint8_t* src[4] = {planes.y, planes.u, planes.v, nullptr};
    const int srcStride[4] = {planes.width, Half(planes.width), Half(planes.width), 0};
    return sws_scale(scaler_, src, srcStride, 0, planes.height, picture_->data, picture_->linesize) > 0;
}

} // namespace render
