/*
 * Allocates frame buffers and frees them: the size is checked in 64 bits, then the header is
 * constructed at the start of a raw block and the planes are filled behind it.
 */
#include "Frame.h"

#include <cstring>
#include <limits>
#include <new>

namespace qm {

namespace {

constexpr std::uint8_t BlackLuma = 16;
constexpr std::uint8_t BlackChroma = 128;

} // namespace

void FrameDeleter::operator()(SDBitmapInfoHeader* frame) const noexcept
{
    ::operator delete(frame);
}

FrameBuffer MakeBlackFrame(std::int32_t width, std::int32_t height) noexcept
{
    const std::uint64_t imageSize = SDYV12ImageBytes(width, height);
    // biSizeImage holds the size: a frame it cannot describe cannot be made.
    if (imageSize > std::numeric_limits<std::uint32_t>::max())
        return nullptr;
    const std::uint64_t blockSize = sizeof(SDBitmapInfoHeader) + imageSize;
    // Matters where size_t has 32 bits: an image just under 4 GiB plus its header would wrap in
    // the cast below.
    if (blockSize > std::numeric_limits<std::size_t>::max())
        return nullptr;

    void* block = ::operator new(static_cast<std::size_t>(blockSize), std::nothrow);
    if (block == nullptr)
        return nullptr;
    FrameBuffer frame(new (block) SDBitmapInfoHeader(SDYV12Header(width, height)));

    auto* pixels = reinterpret_cast<std::uint8_t*>(frame.get() + 1);
    const std::size_t luma = static_cast<std::size_t>(frame->biWidth) * static_cast<std::size_t>(frame->biHeight);
    std::memset(pixels, BlackLuma, luma);
    // V and U are adjacent, so one fill covers both: a 3 x 3 frame has 9 luma bytes and 2 * 4 = 8
    // chroma bytes.
    std::memset(pixels + luma, BlackChroma, static_cast<std::size_t>(imageSize) - luma);
    return frame;
}

} // namespace qm
