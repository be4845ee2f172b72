/*
 * Builds YV12 frames in memory and frees them. MakeBlackFrame gets the pixel size from
 * Yv12ImageSize, then puts header and pixels in one block from the global operator new, which
 * FrameDeleter returns with the matching operator delete. A null result means failure, not an
 * empty frame.
 */
#include "interface/Frame.h"

#include <cstring>
#include <limits>
#include <new>

namespace qm {

namespace {

constexpr std::uint8_t BlackLuma = 16;
constexpr std::uint8_t BlackChroma = 128;

// Bytes of pixels of a W x H YV12 frame, or -1 when they do not fit the
// header's biSizeImage. The product of two int32 values fits in 64 bits.
std::int64_t Yv12ImageSize(std::int32_t width, std::int32_t height) noexcept
{
    const std::int64_t luma = std::int64_t{width} * height;
    // Chroma sides round up, so odd sizes keep their last column and row: 5 x 3 gives 15 luma
    // bytes and two planes of 3 x 2, 27 in all.
    const std::int64_t chroma = ((std::int64_t{width} + 1) / 2) * ((std::int64_t{height} + 1) / 2);
    const std::int64_t total = luma + 2 * chroma;
    if (total > std::numeric_limits<std::uint32_t>::max())
        return -1;
    return total;
}

} // namespace

void FrameDeleter::operator()(SDBitmapInfoHeader* frame) const noexcept
{
    ::operator delete(frame);
}

FrameBuffer MakeBlackFrame(std::int32_t width, std::int32_t height) noexcept
{
    const bool empty = width <= 0 || height <= 0;
    // A zero or negative side still yields a valid frame: a header with zero dimensions and no
    // pixels.
    const std::int64_t imageSize = empty ? 0 : Yv12ImageSize(width, height);
    if (imageSize < 0)
        return nullptr;
    const std::uint64_t blockSize = sizeof(SDBitmapInfoHeader) + static_cast<std::uint64_t>(imageSize);
    if (blockSize > std::numeric_limits<std::size_t>::max())
        return nullptr;

    void* block = ::operator new(static_cast<std::size_t>(blockSize), std::nothrow);
    if (block == nullptr)
        return nullptr;
    FrameBuffer frame(new (block) SDBitmapInfoHeader{});
    frame->biSize = sizeof(SDBitmapInfoHeader);
    frame->biWidth = empty ? 0 : width;
    frame->biHeight = empty ? 0 : height;
    frame->biPlanes = 1;
    frame->biBitCount = 12;
    frame->biCompression = SD_FOURCC_YV12;
    frame->biSizeImage = static_cast<std::uint32_t>(imageSize);

    auto* pixels = reinterpret_cast<std::uint8_t*>(frame.get() + 1);
    const std::size_t luma = empty ? 0 : static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    std::memset(pixels, BlackLuma, luma);
    // Both chroma planes follow the luma directly, so one fill covers them.
    std::memset(pixels + luma, BlackChroma, static_cast<std::size_t>(imageSize) - luma);
    return frame;
}

} // namespace qm
