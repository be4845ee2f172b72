/*
 * Blends an image over 4:2:0 frames with integer weights. Set stores the image and its placement,
 * Prepare scales it into tight Y, U and V planes plus one weight per luma and chroma sample, and
 * Draw only clips and blends those planes. The costly work is thus done once per placement and not
 * per frame. Prepare has to succeed before Draw has an effect; prepared_ carries that state
 * between them, and Set and Clear reset it.
 */
#include "Overlay.h"

#include "ScalerContext.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <new>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace qm::dp {
namespace {

struct ScalerDeleter {
    void operator()(SwsContext* context) const noexcept { sws_freeContext(context); }
};

// JPEG decodes to the full-range "yuvj" formats; the scaler wants the plain
// format with the range given separately.
AVPixelFormat PlainFormat(AVPixelFormat format, bool& fullRange) noexcept
{
    fullRange = true;
    switch (format) {
    case AV_PIX_FMT_YUVJ420P: return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P: return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P: return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P: return AV_PIX_FMT_YUV440P;
    case AV_PIX_FMT_YUVJ411P: return AV_PIX_FMT_YUV411P;
    default: break;
    }
    fullRange = false;
    return format;
}

// A scaler from the image to YUVA 4:2:0 at width x height with flags; the
// ranges are options of the context so that even a same-size conversion
// honours them.
std::unique_ptr<SwsContext, ScalerDeleter> MakeScaler(const AVFrame& image, std::int32_t width,
                                                      std::int32_t height, int flags) noexcept
{
    std::unique_ptr<SwsContext, ScalerDeleter> scaler(sws_alloc_context());
    if (!scaler)
        return nullptr;
    bool fullRange = false;
    const AVPixelFormat format = PlainFormat(static_cast<AVPixelFormat>(image.format), fullRange);
    SwsContext* s = scaler.get();
    // The options have to be set before the context is initialised. The source counts as full
    // range if either its format or its frame says so; the output is limited range.
    const bool set = av_opt_set_int(s, "srcw", image.width, 0) >= 0 &&
                     av_opt_set_int(s, "srch", image.height, 0) >= 0 &&
                     av_opt_set_int(s, "src_format", format, 0) >= 0 &&
                     av_opt_set_int(s, "src_range", fullRange || image.color_range == AVCOL_RANGE_JPEG, 0) >= 0 &&
                     av_opt_set_int(s, "dstw", width, 0) >= 0 && av_opt_set_int(s, "dsth", height, 0) >= 0 &&
                     av_opt_set_int(s, "dst_format", AV_PIX_FMT_YUVA420P, 0) >= 0 &&
                     av_opt_set_int(s, "dst_range", 0, 0) >= 0 && av_opt_set_int(s, "sws_flags", flags, 0) >= 0;
    if (!set || !InitScalerContext(s))
        return nullptr;
    return scaler;
}

// Bicubic, or where the scaler has no bicubic filter for the two sizes, area
// averaging or the nearest pixel.
std::unique_ptr<SwsContext, ScalerDeleter> MakeBestScaler(const AVFrame& image, std::int32_t width,
                                                          std::int32_t height) noexcept
{
    // The first flags that yield a context win, so the order is the order of preference. Null is
    // returned only when all three fail.
    for (const int flags : {int(SWS_BICUBIC), int(SWS_AREA), int(SWS_POINT)})
        if (auto scaler = MakeScaler(image, width, height, flags))
            return scaler;
    return nullptr;
}

// v / 2 rounded toward minus infinity, for every int32.
std::int32_t FloorHalf(std::int32_t v) noexcept { return (v - (v & 1)) / 2; }

// The part of a row of `length` values at `start` that lies in [0, limit).
struct Span {
    std::int32_t first, skip, count;
};
Span Clip(std::int64_t start, std::int64_t length, std::int64_t limit) noexcept
{
    // The sum is taken in 64 bits, so a start near the int32 limit cannot overflow. A row of 100
    // at -10 against a limit of 640 gives first 0, skip 10 and count 90; a row wholly outside
    // gives count 0.
    const std::int64_t first = std::max<std::int64_t>(start, 0);
    const std::int64_t end = std::min<std::int64_t>(start + length, limit);
    if (end <= first)
        return Span{0, 0, 0};
    return Span{static_cast<std::int32_t>(first), static_cast<std::int32_t>(first - start),
                static_cast<std::int32_t>(end - first)};
}

void BlendRow(std::uint8_t* out, const std::uint8_t* image, const std::uint16_t* weight,
              std::int32_t count) noexcept
{
    // The weights of both sides add up to 256, so the shift by 8 divides exactly by their sum and
    // 128 rounds to nearest. Weight 0 leaves the sample unchanged and weight 256 replaces it with
    // the image's.
    for (std::int32_t i = 0; i < count; ++i)
        out[i] = static_cast<std::uint8_t>((out[i] * (256 - weight[i]) + image[i] * weight[i] + 128) >> 8);
}

void BlendPlane(const Plane& out, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                const std::uint8_t* image, const std::uint16_t* weight) noexcept
{
    const Span cols = Clip(x, width, out.width);
    const Span rows = Clip(y, height, out.height);
    for (std::int32_t r = 0; r < rows.count; ++r) {
        // The image and weight planes have no padding, so their row step is width, while the
        // output advances by its stride. Both skips move the start past the part cut off at the
        // left and top.
        const std::size_t from = std::size_t(rows.skip + r) * std::size_t(width) + std::size_t(cols.skip);
        std::uint8_t* to = out.data + std::size_t(rows.first + r) * std::size_t(out.stride) + cols.first;
        BlendRow(to, image + from, weight + from, cols.count);
    }
}

} // namespace

void Overlay::Set(FramePtr image, bool wholeFrame, const Rect& rect, std::int32_t opacity) noexcept
{
    image_ = std::move(image);
    wholeFrame_ = wholeFrame;
    rect_ = rect;
    opacity_ = std::clamp(opacity, 0, 100);
    // The opacity is baked into the weights, so even a change of opacity alone needs a new
    // Prepare.
    prepared_ = false;
}

void Overlay::Clear() noexcept
{
    image_.reset();
    prepared_ = false;
    // Give the memory back: Clear runs on Close.
    std::vector<std::uint8_t>().swap(y_);
    std::vector<std::uint8_t>().swap(u_);
    std::vector<std::uint8_t>().swap(v_);
    std::vector<std::uint16_t>().swap(lumaWeight_);
    std::vector<std::uint16_t>().swap(chromaWeight_);
}

bool Overlay::Prepare(std::int32_t frameWidth, std::int32_t frameHeight) noexcept
{
    if (!image_)
        return false;
    const Rect wanted = wholeFrame_ ? Rect{0, 0, frameWidth, frameHeight} : rect_;
    // A prepared image is reused while its rectangle is unchanged. With a fixed rectangle a new
    // frame size needs no rescaling, since Draw clips to the frame; in whole-frame mode it does.
    if (prepared_ && placed_ == wanted)
        return true;
    // Scale may fail after it has resized or partly filled the planes. prepared_ is then false,
    // which keeps Draw away from them and makes the next Prepare try again.
    prepared_ = Scale(wanted.width, wanted.height);
    placed_ = wanted;
    return prepared_;
}

bool Overlay::Scale(std::int32_t width, std::int32_t height) noexcept
{
    const std::size_t luma = std::size_t(width) * std::size_t(height);
    const std::int32_t cw = ChromaSide(width);
    const std::int32_t ch = ChromaSide(height);
    const std::size_t chroma = std::size_t(cw) * std::size_t(ch);
    // Alpha is needed only until it becomes weights, so it is not a member. Alpha 128 at opacity
    // 50 gives (128 * 50 * 256 + 12750) / 25500 = 64, a quarter of 256.
    std::vector<std::uint8_t> alpha;
    try {
        y_.resize(luma);
        u_.resize(chroma);
        v_.resize(chroma);
        alpha.resize(luma);
        lumaWeight_.resize(luma);
        chromaWeight_.resize(chroma);
    } catch (const std::bad_alloc&) {
        return false;
    }

    // The scaler writes into a padded frame (its vector code may write past
    // a row's end), copied into the tight planes after.
    auto scaler = MakeBestScaler(*image_, width, height);
    FramePtr scaled(av_frame_alloc());
    if (!scaler || !scaled)
        return false;
    // av_frame_get_buffer reads the format and sizes to lay out the planes, so they come first.
    scaled->format = AV_PIX_FMT_YUVA420P;
    scaled->width = width;
    scaled->height = height;
    if (av_frame_get_buffer(scaled.get(), 0) < 0)
        return false;
    if (sws_scale(scaler.get(), image_->data, image_->linesize, 0, image_->height, scaled->data,
                  scaled->linesize) <= 0)
        return false;
    const struct {
        std::uint8_t* to;
        std::int32_t width, height, plane;
    } planes[] = {{y_.data(), width, height, 0}, {u_.data(), cw, ch, 1}, {v_.data(), cw, ch, 2},
                  {alpha.data(), width, height, 3}};
    for (const auto& p : planes)
        for (std::int32_t row = 0; row < p.height; ++row)
            std::memcpy(p.to + std::size_t(row) * p.width,
                        scaled->data[p.plane] + std::size_t(row) * scaled->linesize[p.plane], std::size_t(p.width));

    // Weight 0..256 = alpha x opacity, so that full alpha at 100 % copies.
    for (std::size_t i = 0; i < luma; ++i)
        lumaWeight_[i] = static_cast<std::uint16_t>((alpha[i] * opacity_ * 256 + 12750) / 25500);
    // Each chroma weight is the rounded mean of the 2x2 luma weights it covers, so colour fades
    // along with brightness at soft edges. With an odd side the last block has no second column or
    // row, and min repeats the last one: at width 5, cx 2 reads column 4 twice.
    for (std::int32_t cy = 0; cy < ch; ++cy) {
        for (std::int32_t cx = 0; cx < cw; ++cx) {
            const std::int32_t x1 = std::min(2 * cx + 1, width - 1);
            const std::int32_t y1 = std::min(2 * cy + 1, height - 1);
            auto w = [&](std::int32_t x, std::int32_t y) { return lumaWeight_[std::size_t(y) * width + x]; };
            chromaWeight_[std::size_t(cy) * cw + cx] = static_cast<std::uint16_t>(
                (w(2 * cx, 2 * cy) + w(x1, 2 * cy) + w(2 * cx, y1) + w(x1, y1) + 2) / 4);
        }
    }
    return true;
}

void Overlay::Draw(const Picture& frame) const noexcept
{
    if (!prepared_ || opacity_ == 0)
        return;
    const Rect& r = placed_;
    BlendPlane(frame.y, r.x, r.y, r.width, r.height, y_.data(), lumaWeight_.data());
    // Halving has to round down for rectangles that start left of or above the frame: -3 gives -2,
    // where plain division would give -1 and shift the chroma by one sample.
    const std::int32_t cx = FloorHalf(r.x);
    const std::int32_t cy = FloorHalf(r.y);
    const std::int32_t cw = ChromaSide(r.width);
    const std::int32_t ch = ChromaSide(r.height);
    BlendPlane(frame.u, cx, cy, cw, ch, u_.data(), chromaWeight_.data());
    BlendPlane(frame.v, cx, cy, cw, ch, v_.data(), chromaWeight_.data());
}

} // namespace qm::dp
