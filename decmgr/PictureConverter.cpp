/*
 * Brings decoded frames into one delivered picture layout, in two phases. Configure reads the
 * first frame and its stream and fixes the sizes, orientation and alpha handling that Convert
 * relies on, so it has to come first. Convert sets up or reuses the scaler for the frame at hand,
 * then copies the planes, scales straight into the caller's planes, or scales into a work frame
 * that is flattened and turned on its way out. On each of these ways MatrixConversion works on the
 * limited-range result. Scaler and work frame are kept between frames until Release.
 */
#include "PictureConverter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

extern "C" {
#include <libavutil/display.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace decmgr {
namespace {

// The frame's own matrix wins over the stream's. Data too short for nine 32-bit values is passed
// over, and null means there is no matrix. The pointer leads into side data owned by the frame or
// stream, so it must not outlive them.
const std::int32_t* DisplayMatrixOf(const AVStream& stream, const AVFrame& frame) noexcept
{
    if (const AVFrameSideData* side = av_frame_get_side_data(&frame, AV_FRAME_DATA_DISPLAYMATRIX))
        if (side->size >= 9 * sizeof(std::int32_t))
            return reinterpret_cast<const std::int32_t*>(side->data);
    std::size_t size = 0;
    const std::uint8_t* data = av_stream_get_side_data(&stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (data != nullptr && size >= 9 * sizeof(std::int32_t))
        return reinterpret_cast<const std::int32_t*>(data);
    return nullptr;
}

const AVPixFmtDescriptor* Descriptor(int format) noexcept
{
    // Gives null for a format FFmpeg does not know, AV_PIX_FMT_NONE included, so callers test the
    // result before reading it.
    return av_pix_fmt_desc_get(static_cast<AVPixelFormat>(format));
}

// FFmpeg's full-range YUV formats, which need not say so in color_range.
bool IsJpegFormat(int format) noexcept
{
    switch (format) {
    case AV_PIX_FMT_YUVJ411P:
    case AV_PIX_FMT_YUVJ420P:
    case AV_PIX_FMT_YUVJ422P:
    case AV_PIX_FMT_YUVJ440P:
    case AV_PIX_FMT_YUVJ444P:
        return true;
    default:
        return false;
    }
}

// Full-range levels: tagged so, a JPEG format, or untagged grey (PNG).
bool FullRange(const AVFrame& frame) noexcept
{
    if (frame.color_range == AVCOL_RANGE_JPEG || IsJpegFormat(frame.format))
        return true;
    const AVPixFmtDescriptor* d = Descriptor(frame.format);
    // One component is grey alone, two are grey with alpha. An explicit limited-range tag still
    // wins, since only untagged frames get here as full range.
    return frame.color_range == AVCOL_RANGE_UNSPECIFIED && d != nullptr && d->nb_components <= 2;
}

// The frame's tag comes first; the container's stands in only when the frame has none.
AVColorSpace MatrixOf(const AVFrame& frame, const AVStream& stream) noexcept
{
    return frame.colorspace != AVCOL_SPC_UNSPECIFIED ? frame.colorspace : stream.codecpar->color_space;
}

// Both BT.2020 variants share one set of coefficients here. Whatever is not listed, untagged
// sources included, is treated as BT.601.
int SwsMatrix(AVColorSpace matrix) noexcept
{
    switch (matrix) {
    case AVCOL_SPC_BT709:
        return SWS_CS_ITU709;
    case AVCOL_SPC_FCC:
        return SWS_CS_FCC;
    case AVCOL_SPC_SMPTE240M:
        return SWS_CS_SMPTE240M;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL:
        return SWS_CS_BT2020;
    default:
        return SWS_CS_ITU601;
    }
}

// round(a * n / d) for positive values, clamped to limit.
int ScaleSide(int a, int n, int d, int limit) noexcept
{
    const double side = std::round(static_cast<double>(a) * n / d);
    // The limit is tested while the value is still a double, so a huge ratio cannot overflow the
    // int. An extreme ratio still leaves at least one pixel. For example, 720 * 16 / 15 gives 768.
    return side >= limit ? limit : std::max(1, static_cast<int>(side));
}

// Copies rows of `bytes` from a plane of srcStride into one of dstStride.
void CopyPlane(const std::uint8_t* src, int srcStride, std::uint8_t* dst, int dstStride, int bytes, int rows) noexcept
{
    for (int row = 0; row < rows; ++row)
        std::memcpy(dst + static_cast<std::ptrdiff_t>(row) * dstStride,
                    src + static_cast<std::ptrdiff_t>(row) * srcStride, static_cast<std::size_t>(bytes));
}

// Copies a w x h plane into its delivered place, turned and mirrored.
void OrientPlane(const std::uint8_t* src, int srcStride, int srcWidth, int srcHeight, std::uint8_t* dst,
                 int dstWidth, int dstHeight, const Orientation& o) noexcept
{
    // Address of source pixel (column p, row q), and the steps that follow
    // a delivered row and move to the next one.
    const std::ptrdiff_t stride = srcStride;
    std::ptrdiff_t start = 0;
    std::ptrdiff_t alongRow = 0;
    std::ptrdiff_t nextRow = 0;
    if (o.transpose) {
        // Delivered columns run down a source column here, so one step right is a whole stride and
        // one step down is a single byte. With only mirrorX set (90 degrees), a 3x2 source starts
        // at its bottom left pixel, goes up for the first delivered row, and begins the next row
        // one source column further right.
        start = (o.mirrorX ? (srcHeight - 1) * stride : 0) + (o.mirrorY ? srcWidth - 1 : 0);
        alongRow = o.mirrorX ? -stride : stride;
        nextRow = o.mirrorY ? -1 : 1;
    } else {
        start = (o.mirrorY ? (srcHeight - 1) * stride : 0) + (o.mirrorX ? srcWidth - 1 : 0);
        alongRow = o.mirrorX ? -1 : 1;
        nextRow = o.mirrorY ? -stride : stride;
    }
    for (int row = 0; row < dstHeight; ++row) {
        const std::uint8_t* from = src + start + row * nextRow;
        // The destination is tightly packed, so its width is also its stride; only the source has
        // padding to step over.
        std::uint8_t* to = dst + static_cast<std::ptrdiff_t>(row) * dstWidth;
        for (int x = 0; x < dstWidth; ++x, from += alongRow)
            to[x] = *from;
    }
}

// Lays a YUVA 4:2:0 picture over black (Y 16, Cb and Cr 128): each sample
// moves towards black by its transparency, chroma by that of its 2x2 block.
void FlattenOnBlack(AVFrame& p) noexcept
{
    const int w = p.width;
    const int h = p.height;
    const auto over = [](int value, int black, int alpha) {
        // Adding 127 with the sign of the difference makes the truncating division round to
        // nearest on both sides of black. Y 235 at alpha 128 gives 16 + (28032 + 127) / 255 = 126;
        // Cb 100 gives 128 + (-3584 - 127) / 255 = 114.
        return static_cast<std::uint8_t>(black + ((value - black) * alpha + (value >= black ? 127 : -127)) / 255);
    };
    for (int y = 0; y < h; ++y) {
        std::uint8_t* luma = p.data[0] + static_cast<std::ptrdiff_t>(y) * p.linesize[0];
        const std::uint8_t* a = p.data[3] + static_cast<std::ptrdiff_t>(y) * p.linesize[3];
        for (int x = 0; x < w; ++x)
            luma[x] = over(luma[x], 16, a[x]);
    }
    for (int cy = 0; cy < (h + 1) / 2; ++cy) {
        const std::uint8_t* a0 = p.data[3] + static_cast<std::ptrdiff_t>(2 * cy) * p.linesize[3];
        // With an odd height the last chroma row covers one luma row, which is then counted twice;
        // x1 does the same for an odd width.
        const std::uint8_t* a1 = 2 * cy + 1 < h ? a0 + p.linesize[3] : a0;
        std::uint8_t* u = p.data[1] + static_cast<std::ptrdiff_t>(cy) * p.linesize[1];
        std::uint8_t* v = p.data[2] + static_cast<std::ptrdiff_t>(cy) * p.linesize[2];
        for (int cx = 0; cx < (w + 1) / 2; ++cx) {
            const int x0 = 2 * cx;
            const int x1 = x0 + 1 < w ? x0 + 1 : x0;
            const int alpha = (a0[x0] + a0[x1] + a1[x0] + a1[x1] + 2) / 4;
            u[cx] = over(u[cx], 128, alpha);
            v[cx] = over(v[cx], 128, alpha);
        }
    }
}

} // namespace

int Orientation::Degrees() const noexcept
{
    // Read as: mirrored left to right first (when Mirrored()), then turned.
    if (!transpose)
        return mirrorY ? 180 : 0;
    // With transpose, mirrorY decides only whether the picture is mirrored as well, not the angle:
    // both flags set read as mirrored, then turned by 90.
    return mirrorX ? 90 : 270;
}

Orientation OrientationOf(const std::int32_t m[9]) noexcept
{
    // A source point (p, q) goes to (a p + c q, b p + d q), with a = m[0],
    // b = m[1], c = m[3], d = m[4].
    Orientation o;
    // The larger of a and b tells whether source columns stay horizontal. A tie, such as 45
    // degrees or an all-zero matrix, counts as not transposed. llabs widens first, so the lowest
    // 32-bit value has a valid magnitude.
    if (std::llabs(m[0]) >= std::llabs(m[1])) {
        o.mirrorX = m[0] < 0;
        o.mirrorY = m[4] < 0;
    } else {
        o.transpose = true;
        // Delivered x now comes from c q and delivered y from b p, so their signs give the
        // mirrors. A clockwise quarter turn has b > 0 and c < 0, hence mirrorX alone, which
        // Degrees reads as 90.
        o.mirrorX = m[3] < 0;
        o.mirrorY = m[1] < 0;
    }
    return o;
}

PictureConverter::~PictureConverter()
{
    Release();
}

void PictureConverter::Release() noexcept
{
    // sws_freeContext accepts null but leaves the pointer as it was, while av_frame_free clears
    // it. With both null, Release can be called again, as the destructor does.
    sws_freeContext(scaler_);
    scaler_ = nullptr;
    av_frame_free(&work_);
}

bool PictureConverter::Configure(const AVFormatContext& format, const AVStream& stream, const AVFrame& first,
                                 int maxSide) noexcept
{
    // Starting from defaults keeps an orientation of an earlier stream from surviving when this
    // one has no display matrix.
    facts_ = PictureFacts{};
    facts_.storedWidth = first.width;
    facts_.storedHeight = first.height;
    facts_.format = static_cast<AVPixelFormat>(first.format);
    facts_.matrix = MatrixOf(first, stream);
    // Convert gets no stream, so the container's matrix is kept for frames that carry no tag.
    streamMatrix_ = stream.codecpar->color_space;
    facts_.fullRange = FullRange(first);
    const AVPixFmtDescriptor* d = Descriptor(first.format);
    facts_.alpha = d != nullptr && (d->flags & AV_PIX_FMT_FLAG_ALPHA);
    if (const std::int32_t* matrix = DisplayMatrixOf(stream, first))
        facts_.orientation = OrientationOf(matrix);

    AVRational sar = av_guess_sample_aspect_ratio(const_cast<AVFormatContext*>(&format),
                                                  const_cast<AVStream*>(&stream), const_cast<AVFrame*>(&first));
    // An unknown ratio comes back as 0/1 and is taken as square pixels.
    if (sar.num <= 0 || sar.den <= 0)
        sar = AVRational{1, 1};
    av_reduce(&sar.num, &sar.den, sar.num, sar.den, 1 << 20);
    facts_.sampleAspect = sar;

    scaledWidth_ = first.width;
    scaledHeight_ = first.height;
    // At most one side grows: 720x576 at 16:15 becomes 768x576, and 720x480 at 8:9 becomes
    // 720x540.
    if (sar.num > sar.den)
        scaledWidth_ = ScaleSide(first.width, sar.num, sar.den, maxSide);
    else if (sar.num < sar.den)
        scaledHeight_ = ScaleSide(first.height, sar.den, sar.num, maxSide);
    // The aspect ratio applies to the stored picture, so sides are swapped only after stretching:
    // 768x576 turned by 90 degrees is delivered as 576x768.
    width_ = facts_.orientation.transpose ? scaledHeight_ : scaledWidth_;
    height_ = facts_.orientation.transpose ? scaledWidth_ : scaledHeight_;
    return width_ <= maxSide && height_ <= maxSide;
}

bool PictureConverter::PrepareScaler(const AVFrame& frame) noexcept
{
    const AVPixFmtDescriptor* d = Descriptor(frame.format);
    const bool rgb = d != nullptr && (d->flags & AV_PIX_FMT_FLAG_RGB);
    const int matrix =
        rgb ? SWS_CS_ITU601 : SwsMatrix(frame.colorspace != AVCOL_SPC_UNSPECIFIED ? frame.colorspace : streamMatrix_);
    const bool fullRange = FullRange(frame);
    // Source properties can change within a stream, so they form the key for reuse. The target
    // size and format are not in it, because they stay as Configure set them.
    if (scaler_ != nullptr && scalerWidth_ == frame.width && scalerHeight_ == frame.height
        && scalerFormat_ == frame.format && scalerMatrix_ == matrix && scalerFullRange_ == fullRange)
        return true;
    sws_freeContext(scaler_);
    scaler_ = sws_alloc_context();
    if (scaler_ == nullptr)
        return false;
    const AVPixelFormat target = facts_.alpha ? AV_PIX_FMT_YUVA420P : AV_PIX_FMT_YUV420P;
    // The ranges are fixed before the context is set up, so that libswscale
    // picks a conversion that applies them.
    av_opt_set_int(scaler_, "srcw", frame.width, 0);
    av_opt_set_int(scaler_, "srch", frame.height, 0);
    av_opt_set_int(scaler_, "src_format", frame.format, 0);
    av_opt_set_int(scaler_, "dstw", scaledWidth_, 0);
    av_opt_set_int(scaler_, "dsth", scaledHeight_, 0);
    av_opt_set_int(scaler_, "dst_format", target, 0);
    av_opt_set_int(scaler_, "sws_flags", SWS_BICUBIC | SWS_ACCURATE_RND, 0);
    av_opt_set_int(scaler_, "src_range", fullRange ? 1 : 0, 0);
    av_opt_set_int(scaler_, "dst_range", 0, 0);
    if (sws_init_context(scaler_, nullptr, nullptr) < 0) {
        sws_freeContext(scaler_);
        // A null scaler_ makes the next call build anew instead of matching the key of the freed
        // context.
        scaler_ = nullptr;
        return false;
    }
    // libswscale keeps the source's matrix (it would change it through
    // 16-bit RGB); MatrixConversion then brings it to BT.601. RGB sources
    // are converted to BT.601 directly.
    sws_setColorspaceDetails(scaler_, sws_getCoefficients(matrix), fullRange ? 1 : 0, sws_getCoefficients(matrix),
                             0, 0, 1 << 16, 1 << 16);
    // Must follow the scaler's matrix: the planes reach MatrixConversion still in this matrix, or
    // already in BT.601 for RGB sources.
    matrixConversion_.Prepare(matrix);
    scalerWidth_ = frame.width;
    scalerHeight_ = frame.height;
    scalerFormat_ = frame.format;
    scalerMatrix_ = matrix;
    scalerFullRange_ = fullRange;
    return true;
}

bool PictureConverter::PrepareWork() noexcept
{
    // Allocated once and reused for later frames; its size and format are those of the Configure
    // before the first use.
    if (work_ != nullptr)
        return true;
    work_ = av_frame_alloc();
    if (work_ == nullptr)
        return false;
    work_->format = facts_.alpha ? AV_PIX_FMT_YUVA420P : AV_PIX_FMT_YUV420P;
    work_->width = scaledWidth_;
    work_->height = scaledHeight_;
    // Rows are padded for alignment, so work_ must be read through its linesize, never its width.
    if (av_frame_get_buffer(work_, 64) < 0) {
        av_frame_free(&work_);
        return false;
    }
    return true;
}

// 8-bit 4:2:0 of limited range, upright, opaque and at the delivered size:
// the scaler would only copy it.
bool PictureConverter::IsDeliveredAsItIs(const AVFrame& frame) const noexcept
{
    return frame.format == AV_PIX_FMT_YUV420P && frame.width == width_ && frame.height == height_
        && scaledWidth_ == width_ && scaledHeight_ == height_ && !FullRange(frame) && facts_.orientation.Upright()
        && !facts_.alpha;
}

bool PictureConverter::Convert(const AVFrame& frame, std::uint8_t* y, std::uint8_t* u, std::uint8_t* v) noexcept
{
    // The scaler is set up in any case: it also prepares the matrix change.
    if (frame.width <= 0 || frame.height <= 0 || !PrepareScaler(frame))
        return false;
    // Rounded up, so an odd last column or row keeps its chroma: a width of 5 has 3 chroma
    // columns.
    const int chromaWidth = (width_ + 1) / 2;
    const int chromaHeight = (height_ + 1) / 2;
    if (IsDeliveredAsItIs(frame)) {
        // What libswscale's conversion of equal formats does, without its
        // pass: the planes copied row by row.
        CopyPlane(frame.data[0], frame.linesize[0], y, width_, width_, height_);
        CopyPlane(frame.data[1], frame.linesize[1], u, chromaWidth, chromaWidth, chromaHeight);
        CopyPlane(frame.data[2], frame.linesize[2], v, chromaWidth, chromaWidth, chromaHeight);
        matrixConversion_.Apply(y, width_, u, v, chromaWidth, width_, height_);
        return true;
    }
    // Nothing has to be turned or blended, so the scaler writes the caller's planes directly and
    // the work frame is never allocated.
    if (facts_.orientation.Upright() && !facts_.alpha) {
        std::uint8_t* planes[4] = {y, u, v, nullptr};
        const int strides[4] = {width_, chromaWidth, chromaWidth, 0};
        // sws_scale returns the number of rows written, so zero counts as failure too.
        if (sws_scale(scaler_, frame.data, frame.linesize, 0, frame.height, planes, strides) <= 0)
            return false;
        matrixConversion_.Apply(y, width_, u, v, chromaWidth, width_, height_);
        return true;
    }
    if (!PrepareWork()
        || sws_scale(scaler_, frame.data, frame.linesize, 0, frame.height, work_->data, work_->linesize) <= 0)
        return false;
    matrixConversion_.Apply(work_->data[0], work_->linesize[0], work_->data[1], work_->data[2], work_->linesize[1],
                            scaledWidth_, scaledHeight_);
    // Has to come before turning, because OrientPlane carries over only Y, U and V, while the
    // blend needs alpha still aligned with them. Blending in place does not add up over frames, as
    // each scaling rewrites the planes.
    if (facts_.alpha)
        FlattenOnBlack(*work_);
    const Orientation& o = facts_.orientation;
    // These are sizes before turning, unlike chromaWidth and chromaHeight. A 5x4 scaled picture
    // has 3x2 chroma and, when transposed, is delivered as 4x5 with 2x3 chroma.
    const int scaledChromaWidth = (scaledWidth_ + 1) / 2;
    const int scaledChromaHeight = (scaledHeight_ + 1) / 2;
    OrientPlane(work_->data[0], work_->linesize[0], scaledWidth_, scaledHeight_, y, width_, height_, o);
    OrientPlane(work_->data[1], work_->linesize[1], scaledChromaWidth, scaledChromaHeight, u, chromaWidth,
                chromaHeight, o);
    OrientPlane(work_->data[2], work_->linesize[2], scaledChromaWidth, scaledChromaHeight, v, chromaWidth,
                chromaHeight, o);
    return true;
}

} // namespace decmgr
