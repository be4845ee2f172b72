// YUV4MPEG2: a text header, then each picture as "FRAME" and its Y, U and
// V planes, 4:2:0 at the output size.
#include "MediaWriter.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <cerrno>
#include <fstream>

namespace render {

namespace {

// The header goes out in the constructor and is final, since it holds no length; Finish therefore
// has nothing to go back and fill in.
class Y4mWriter final : public MediaWriter {
public:
    Y4mWriter(const std::filesystem::path& path, const VideoStreamFormat& format)
        : out_(path, std::ios::binary | std::ios::trunc), format_(format)
    {
        // The format wants the rate as a fraction, so that 30000/1001 is written exactly as
        // F30000:1001.
        const Rational rate = FrameRateRational(format.frameRate);
        out_ << "YUV4MPEG2 W" << format.width << " H" << format.height << " F" << rate.num << ":" << rate.den
             << " Ip A1:1 C420jpeg XCOLORRANGE=LIMITED\n";
    }

    bool Opened() const { return static_cast<bool>(out_); }

    int PictureWidth() const override { return format_.width; }
    int PictureHeight() const override { return format_.height; }

    // The picture must already be 8-bit planar 4:2:0 at the output size; nothing here converts or
    // checks it. The time argument is ignored: pictures follow one another at the header's rate,
    // in the order of the calls.
    bool WriteVideo(const AVFrame& picture, std::int64_t) override
    {
        // The stream keeps no reason of its own: the failed write's errno.
        errno = 0;
        out_.write("FRAME\n", 6);
        // Rounded up, so that an odd side keeps its last column or row: a width of 1919 gives 960
        // chroma samples.
        const int chromaW = (format_.width + 1) / 2;
        const int chromaH = (format_.height + 1) / 2;
        WritePlane(picture.data[0], picture.linesize[0], format_.width, format_.height);
        WritePlane(picture.data[1], picture.linesize[1], chromaW, chromaH);
        WritePlane(picture.data[2], picture.linesize[2], chromaW, chromaH);
        return out_ ? true : Fail(WriteFailure("Y4M", errno));
    }

    bool WriteAudio(const std::int16_t*, std::int32_t) override { return Fail("a Y4M file holds no audio"); }

    bool Finish() override
    {
        errno = 0;
        // Buffered bytes are flushed here, so the test has to follow the close to catch a late
        // write error.
        out_.close();
        return out_ ? true : Fail(WriteFailure("Y4M", errno));
    }

private:
    // Written row by row because the stride may be larger than the width: the padding at the end
    // of a row must not reach the file. The offset is computed as ptrdiff_t so that row * stride
    // cannot overflow an int.
    void WritePlane(const std::uint8_t* data, int stride, int width, int height)
    {
        for (int row = 0; row < height; ++row)
            out_.write(reinterpret_cast<const char*>(data + static_cast<std::ptrdiff_t>(row) * stride), width);
    }

    std::ofstream out_;
    VideoStreamFormat format_;
};

} // namespace

std::unique_ptr<MediaWriter> OpenY4mWriter(const std::filesystem::path& path, const VideoStreamFormat& video,
                                           std::string& error)
{
    auto writer = std::make_unique<Y4mWriter>(path, video);
    // The header has been handed to the stream by now, so a failure noticed while writing it is
    // reported here too.
    if (!writer->Opened()) {
        error = "cannot create '" + path.u8string() + "'";
        return nullptr;
    }
    return writer;
}

} // namespace render
