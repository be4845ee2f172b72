// Library frames (a bitmap header and YV12 pixels) as FFmpeg pictures of
// the output size.
#ifndef SLIDE_RENDER_PICTURE_H
#define SLIDE_RENDER_PICTURE_H

#include <QM_SlideDecoder/QM_SlideDecoder.h>

#include <cstdint>
#include <string>

struct AVFrame;
struct SwsContext;

namespace render {

// The planes of a frame the tool can read: YV12 or I420, 8 bits, tightly
// packed, its header's biSizeImage large enough for its size.
struct FramePlanes {
    int width = 0;
    int height = 0;
    const std::uint8_t* y = nullptr;
    const std::uint8_t* u = nullptr;
    const std::uint8_t* v = nullptr;
};

// False for a null frame, a format other than YV12/I420 or a header whose
// sizes do not add up.
bool ReadFramePlanes(const SDBitmapInfoHeader* frame, FramePlanes& planes);

// Fills one YUV420P picture of a fixed size from library frames. A frame
// of that size, or one pixel larger in a dimension (an odd output size
// encoded even), is copied; a frame of another size is scaled; a null or
// unreadable frame gives black. Not copyable; one thread.
class PictureConverter {
public:
    PictureConverter(int width, int height);
    ~PictureConverter();
    PictureConverter(const PictureConverter&) = delete;
    PictureConverter& operator=(const PictureConverter&) = delete;

    // False when the picture could not be allocated.
    bool Ok() const { return picture_ != nullptr; }

    // The picture for frame, owned by the converter and overwritten by the
    // next call; null when memory ran out or scaling failed.
    const AVFrame* Convert(const SDBitmapInfoHeader* frame);

    // Frames that were neither null nor readable, shown black.
    std::int64_t UnreadableFrames() const { return unreadable_; }

private:
    void FillBlack();
    void CopyPlanes(const FramePlanes& planes);
    bool ScalePlanes(const FramePlanes& planes);

    AVFrame* picture_ = nullptr;
    SwsContext* scaler_ = nullptr;
    std::int64_t unreadable_ = 0;
};

} // namespace render

#endif
