// Frame buffers the library builds itself: a bitmap info header followed at
// once by the pixels, in one block.
#ifndef QM_SLIDE_FRAME_H
#define QM_SLIDE_FRAME_H

#include <QM_SlideDecoder/QM_SlideDecoder.h>

#include <cstdint>
#include <memory>

namespace qm {

struct FrameDeleter {
    void operator()(SDBitmapInfoHeader* frame) const noexcept;
};

// An owned frame buffer; the header is the start of the block.
using FrameBuffer = std::unique_ptr<SDBitmapInfoHeader, FrameDeleter>;

// A black planar YV12 frame of width x height: Y plane of 16s, then V and U
// planes of ((width+1)/2)*((height+1)/2) bytes of 128, no row padding.
// A width or height of 0 or less gives a header alone (width, height and
// image size 0). Returns null when the block cannot be allocated, which
// includes a size whose byte count does not fit the header's 32-bit
// biSizeImage. Never throws.
FrameBuffer MakeBlackFrame(std::int32_t width, std::int32_t height) noexcept;

} // namespace qm

#endif // QM_SLIDE_FRAME_H
