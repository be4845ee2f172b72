// What the processing-library tests share: a decoder of generated YV12
// frames, a view of a processed frame, a processing object that releases
// itself, and image files written at test time.
#ifndef QM_TEST_PROCESSORTESTSUPPORT_H
#define QM_TEST_PROCESSORTESTSUPPORT_H

#include <QM_SlideDecoder/QM_DataProcess.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace dptest {

// The value of one plane sample at (x, y) of frame `index`.
using Paint = std::function<std::uint8_t(std::int32_t index, std::int32_t x, std::int32_t y)>;

// A decoder of `frames` generated frames at 25 fps. Each positioning call
// renders the frame of the new position into its buffer.
class FakeDecoder final : public VideoDecoder {
public:
    FakeDecoder(std::int32_t width, std::int32_t height, std::int32_t frames = 10);

    // By default: Y = 16 + 10 * index, U = 100, V = 150, everywhere.
    Paint y, u, v;
    bool deliverNull = false;
    std::int32_t getFrameCalls = 0;
    std::int32_t lastFlag = 0;
    bool closed = false;

    void* Destroy(std::uint32_t flags) noexcept override { return DestroyObject(this, flags); }
    void Close() noexcept override { closed = true; }
    std::int32_t Control(std::int32_t, std::int32_t, std::int32_t) noexcept override { return 0; }
    const VideoInfo* GetVideoInfo() noexcept override { return &info_; }
    const SDBitmapInfoHeader* CurrentFrame() noexcept override { return GetFrame(); }
    double SeekTime(double seconds, std::int32_t flag) noexcept override;
    std::int32_t SeekFrame(std::int32_t frame, std::int32_t flag) noexcept override;
    const SDBitmapInfoHeader* GetFrame() noexcept override;
    std::int32_t GetFrameIndex() noexcept override { return index_; }
    std::int32_t NextFrame() noexcept override;

    SDBitmapInfoHeader* Header() { return reinterpret_cast<SDBitmapInfoHeader*>(buffer_.data()); }
    void Render();

private:
    void MoveTo(std::int32_t index);

    VideoInfo info_{};
    std::int32_t index_ = 0;
    std::vector<std::uint8_t> buffer_;
};

// Read access to a YV12 frame.
struct FrameView {
    explicit FrameView(const SDBitmapInfoHeader* frame);
    std::int32_t width, height, chromaWidth, chromaHeight;
    const std::uint8_t* yPlane;
    const std::uint8_t* vPlane;
    const std::uint8_t* uPlane;
    std::uint8_t Y(std::int32_t x, std::int32_t y) const { return yPlane[y * width + x]; }
    std::uint8_t U(std::int32_t x, std::int32_t y) const { return uPlane[y * chromaWidth + x]; }
    std::uint8_t V(std::int32_t x, std::int32_t y) const { return vPlane[y * chromaWidth + x]; }
};

// A processing object, closed and released at the end of its scope.
class Processor {
public:
    Processor(VideoDecoder* decoder, const SDProcessFormat* format)
        : p_(CreateVideoProcessor(decoder, format)) {}
    ~Processor()
    {
        if (p_ != nullptr) {
            p_->Close();
            DestroyVideoProcessor(p_);
        }
    }
    Processor(const Processor&) = delete;
    Processor& operator=(const Processor&) = delete;
    VideoDecoder* get() const { return p_; }
    VideoDecoder* operator->() const { return p_; }

private:
    VideoDecoder* p_;
};

// The first frame of p, after a seek to frame 0.
const SDBitmapInfoHeader* FirstFrame(VideoDecoder* p);

// Writes a width x height RGBA image (bytes r, g, b, a per pixel) as a PNG,
// or its RGB as a JPEG. Returns the path.
std::string WritePng(const std::string& name, std::int32_t width, std::int32_t height,
                     const std::vector<std::uint8_t>& rgba);
std::string WriteJpeg(const std::string& name, std::int32_t width, std::int32_t height,
                      const std::vector<std::uint8_t>& rgba);
// Writes bytes to a file in the test directory; returns the path.
std::string WriteFile(const std::string& name, const std::string& bytes);
// A uniform RGBA image.
std::vector<std::uint8_t> Uniform(std::int32_t width, std::int32_t height, std::uint8_t r, std::uint8_t g,
                                  std::uint8_t b, std::uint8_t a);

// The 1024 bytes of VideoOutputFormat's OverlayData with path in UTF-16.
std::vector<std::uint8_t> OverlayData(const std::u16string& path);
std::u16string Utf16(const std::string& ascii);

} // namespace dptest

#endif // QM_TEST_PROCESSORTESTSUPPORT_H
