// The picture a video decoder delivers, made from a decoded source frame:
//   - upright: the stream's display matrix, or the frame's own (a JPEG's
//     EXIF orientation), is undone: rotations by right angles and mirrors;
//   - in square pixels: a sample aspect ratio other than 1:1 widens the
//     picture (or, below 1:1, heightens it), so no source pixel is lost;
//   - in BT.601 colours at limited range (Y 16-235, Cb and Cr 16-240),
//     converted from the source's range and bit depth by libswscale and
//     from its matrix (BT.709, BT.2020, SMPTE 240M, FCC; untagged YUV counts
//     as BT.601, as FFmpeg takes it) by MatrixConversion;
//   - opaque: a source with alpha is laid over black;
//   - as tightly packed planar YV12.
#ifndef QM_DECMGR_PICTURECONVERTER_H
#define QM_DECMGR_PICTURECONVERTER_H

#include "MatrixConversion.h"

#include <cstdint>

extern "C" {
#include <libavformat/avformat.h>
}

struct SwsContext;

namespace decmgr {

// Where a delivered pixel comes from. Without transpose, delivered column X
// is source column X (or, mirrored, width - 1 - X) and row Y source row Y
// (or height - 1 - Y). With transpose, delivered columns run along source
// rows and delivered rows along source columns, each mirrored as flagged.
struct Orientation {
    bool transpose = false;
    bool mirrorX = false;
    bool mirrorY = false;

    bool Upright() const noexcept { return !transpose && !mirrorX && !mirrorY; }
    // Clockwise degrees the picture is turned (0, 90, 180, 270), and
    // whether it is mirrored as well.
    int Degrees() const noexcept;
    bool Mirrored() const noexcept { return transpose != (mirrorX != mirrorY); }
};

// The orientation that undoes a 3x3 display matrix (FFmpeg's layout,
// 16.16 fixed point). Angles other than right angles go to the nearest one.
Orientation OrientationOf(const std::int32_t matrix[9]) noexcept;

// What the source is and what was made of it.
struct PictureFacts {
    int storedWidth = 0;
    int storedHeight = 0;
    AVRational sampleAspect{1, 1};
    Orientation orientation;
    AVPixelFormat format = AV_PIX_FMT_NONE;
    AVColorSpace matrix = AVCOL_SPC_UNSPECIFIED; // as the source tags it
    bool fullRange = false;
    bool alpha = false;
};

class PictureConverter {
public:
    PictureConverter() = default;
    ~PictureConverter();
    PictureConverter(const PictureConverter&) = delete;
    PictureConverter& operator=(const PictureConverter&) = delete;

    // Works out the delivered picture from the stream and its first frame.
    // False when the delivered size would exceed maxSide.
    bool Configure(const AVFormatContext& format, const AVStream& stream, const AVFrame& first,
                   int maxSide) noexcept;

    int Width() const noexcept { return width_; }
    int Height() const noexcept { return height_; }
    const PictureFacts& Facts() const noexcept { return facts_; }

    // Converts frame into the delivered picture: Y plane at y, then the U and
    // V planes, tightly packed (Width() x Height() and half that, rounded up).
    // The buffer must allow 64 bytes past the last plane. False when the frame
    // cannot be converted (no memory, a format libswscale cannot read).
    bool Convert(const AVFrame& frame, std::uint8_t* y, std::uint8_t* u, std::uint8_t* v) noexcept;

    void Release() noexcept;

private:
    bool IsDeliveredAsItIs(const AVFrame& frame) const noexcept;
    bool PrepareScaler(const AVFrame& frame) noexcept;
    bool PrepareWork() noexcept;

    PictureFacts facts_;
    int width_ = 0;        // delivered
    int height_ = 0;
    int scaledWidth_ = 0;  // in square pixels, before orientation
    int scaledHeight_ = 0;
    AVColorSpace streamMatrix_ = AVCOL_SPC_UNSPECIFIED; // for frames that carry none

    SwsContext* scaler_ = nullptr;
    // What scaler_ was made for.
    int scalerWidth_ = 0;
    int scalerHeight_ = 0;
    int scalerFormat_ = AV_PIX_FMT_NONE;
    int scalerMatrix_ = -1;
    bool scalerFullRange_ = false;
    MatrixConversion matrixConversion_;

    // The scaled picture when it must be flattened or turned before it
    // goes into the frame.
    AVFrame* work_ = nullptr;
};

} // namespace decmgr

#endif
