/*
 * Supplies the tests with a decoder whose pictures are computed from functions, a view of the
 * planes of a delivered frame, and image files made on the spot. Seeking or stepping the decoder
 * draws the picture into one buffer that holds header and pixels, and GetFrame hands out a pointer
 * into it, so a frame lasts until the next move. The image writers fill an RGBA array, encode it
 * with libavcodec and store it under a path that belongs to the running test.
 */
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace dptest {

// The default luma tells the frames apart: index 3 is 46. It wraps from index 24 on, where 16 +
// 240 no longer fits in a byte.
FakeDecoder::FakeDecoder(std::int32_t width, std::int32_t height, std::int32_t frames)
{
    info_.Width = width;
    info_.Height = height;
    info_.FrameRate = 25.0;
    info_.TotalFrames = frames;
    y = [](std::int32_t i, std::int32_t, std::int32_t) { return std::uint8_t(16 + 10 * i); };
    u = [](std::int32_t, std::int32_t, std::int32_t) { return std::uint8_t(100); };
    v = [](std::int32_t, std::int32_t, std::int32_t) { return std::uint8_t(150); };
    const SDBitmapInfoHeader h = SDYV12Header(width, height);
    // Nothing is drawn yet, so a test can still replace y, u and v; the first seek or step renders
    // them. The header is written just once because the size does not change.
    buffer_.resize(sizeof h + h.biSizeImage);
    std::memcpy(buffer_.data(), &h, sizeof h);
}

void FakeDecoder::Render()
{
    const std::int32_t w = info_.Width, h = info_.Height, cw = (w + 1) / 2, ch = (h + 1) / 2;
    std::uint8_t* yp = buffer_.data() + sizeof(SDBitmapInfoHeader);
    // The planes follow each other as Y, V, U without row padding, and odd sides round up in
    // chroma.
    std::uint8_t* vp = yp + w * h;
    std::uint8_t* up = vp + cw * ch;
    for (std::int32_t r = 0; r < h; ++r)
        for (std::int32_t c = 0; c < w; ++c)
            yp[r * w + c] = y(index_, c, r);
    for (std::int32_t r = 0; r < ch; ++r)
        for (std::int32_t c = 0; c < cw; ++c) {
            up[r * cw + c] = u(index_, c, r);
            vp[r * cw + c] = v(index_, c, r);
        }
}

void FakeDecoder::MoveTo(std::int32_t index)
{
    // Positions past either end stop at the first or last frame. This needs at least one frame,
    // since std::clamp requires an upper bound not below the lower.
    index_ = std::clamp(index, 0, info_.TotalFrames - 1);
    Render();
}

double FakeDecoder::SeekTime(double seconds, std::int32_t flag) noexcept
{
    lastFlag = flag;
    // Rounds to the nearest frame: at 25 frames a second 0.05 s is 1.25, so frame 1, and 0.04 s is
    // returned. The flag is only recorded for the tests.
    MoveTo(static_cast<std::int32_t>(std::floor(seconds * info_.FrameRate + 0.5)));
    return index_ / info_.FrameRate;
}

std::int32_t FakeDecoder::SeekFrame(std::int32_t frame, std::int32_t flag) noexcept
{
    lastFlag = flag;
    MoveTo(frame);
    return index_;
}

const SDBitmapInfoHeader* FakeDecoder::GetFrame() noexcept
{
    // Counted even when null is delivered, so a test can see each request.
    ++getFrameCalls;
    return deliverNull ? nullptr : Header();
}

std::int32_t FakeDecoder::NextFrame() noexcept
{
    // At the last frame the position and the picture stay as they are.
    if (index_ + 1 >= info_.TotalFrames)
        return -1;
    MoveTo(index_ + 1);
    return index_;
}

// Copies no pixels: the frame must not be null and must outlive the view. Each plane is found from
// the one before it, so the header has to declare the members in an order that sets width, height
// and the chroma sizes first, then Y, V, U.
FrameView::FrameView(const SDBitmapInfoHeader* frame)
    : width(frame->biWidth), height(frame->biHeight), chromaWidth((width + 1) / 2),
      chromaHeight((height + 1) / 2), yPlane(SDFramePixels(frame)), vPlane(yPlane + width * height),
      uPlane(vPlane + chromaWidth * chromaHeight)
{
}

const SDBitmapInfoHeader* FirstFrame(VideoDecoder* p)
{
    // The seek is what makes the fake decoder draw; a GetFrame without it would show an empty
    // buffer.
    p->SeekFrame(0, 1);
    return p->GetFrame();
}

namespace {

// The libav functions take the address of the pointer and set it to null. Here that is the
// parameter's own copy, which suits unique_ptr.
struct CodecFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};

std::string TestPath(const std::string& name)
{
    // There is test info only while a test runs, so files cannot be written from static
    // initialisers. Suite and test name keep tests apart that use the same file name.
    const testing::TestInfo* t = testing::UnitTest::GetInstance()->current_test_info();
    return testing::TempDir() + "dp_" + t->test_suite_name() + "_" + t->name() + "_" + name;
}

std::string Encode(AVCodecID id, AVPixelFormat format, std::int32_t width, std::int32_t height,
                   const std::vector<std::uint8_t>& rgba)
{
    const AVCodec* codec = avcodec_find_encoder(id);
    std::unique_ptr<AVCodecContext, CodecFree> c(avcodec_alloc_context3(codec));
    c->width = width;
    c->height = height;
    c->pix_fmt = format;
    c->time_base = AVRational{1, 25};
    EXPECT_GE(avcodec_open2(c.get(), codec, nullptr), 0);

    std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
    frame->width = width;
    frame->height = height;
    frame->format = format;
    EXPECT_GE(av_frame_get_buffer(frame.get(), 0), 0);
    // Both sizes are equal, so this only converts the pixel format.
    SwsContext* sws = sws_getContext(width, height, AV_PIX_FMT_RGBA, width, height, format, SWS_POINT,
                                     nullptr, nullptr, nullptr);
    const std::uint8_t* from[4] = {rgba.data(), nullptr, nullptr, nullptr};
    const int fromStride[4] = {4 * width, 0, 0, 0};
    sws_scale(sws, from, fromStride, 0, height, frame->data, frame->linesize);
    sws_freeContext(sws);

    std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    EXPECT_GE(avcodec_send_frame(c.get(), frame.get()), 0);
    // The null frame tells the encoder that no more will come, so it gives out the picture even if
    // it holds frames back. For PNG and JPEG that one packet is a complete file.
    avcodec_send_frame(c.get(), nullptr);
    EXPECT_GE(avcodec_receive_packet(c.get(), packet.get()), 0);
    return std::string(reinterpret_cast<const char*>(packet->data), std::size_t(packet->size));
}

} // namespace

std::string WriteFile(const std::string& name, const std::string& bytes)
{
    const std::string path = TestPath(name);
    // The temporary stream closes at the end of the statement, so the file is complete before its
    // path is used.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

std::string WritePng(const std::string& name, std::int32_t width, std::int32_t height,
                     const std::vector<std::uint8_t>& rgba)
{
    return WriteFile(name, Encode(AV_CODEC_ID_PNG, AV_PIX_FMT_RGBA, width, height, rgba));
}

std::string WriteJpeg(const std::string& name, std::int32_t width, std::int32_t height,
                      const std::vector<std::uint8_t>& rgba)
{
    return WriteFile(name, Encode(AV_CODEC_ID_MJPEG, AV_PIX_FMT_YUVJ420P, width, height, rgba));
}

std::vector<std::uint8_t> Uniform(std::int32_t width, std::int32_t height, std::uint8_t r, std::uint8_t g,
                                  std::uint8_t b, std::uint8_t a)
{
    std::vector<std::uint8_t> rgba(std::size_t(width) * height * 4);
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = r;
        rgba[i + 1] = g;
        rgba[i + 2] = b;
        rgba[i + 3] = a;
    }
    return rgba;
}

std::vector<std::uint8_t> OverlayData(const std::u16string& path)
{
    std::vector<std::uint8_t> data(sizeof(VideoOutputFormat::OverlayData), 0);
    // Copies the terminator too. A path too long for the field is cut to fit and then has none.
    std::memcpy(data.data(), path.c_str(), std::min(data.size(), (path.size() + 1) * sizeof(char16_t)));
    return data;
}

// Right for ASCII only, as each byte becomes one UTF-16 unit.
std::u16string Utf16(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

} // namespace dptest
