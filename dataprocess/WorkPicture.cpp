/*
 * Lays out three planes in one block of memory, each starting on a 64-byte boundary, and reuses
 * the block from one size to the next.
 */
#include "WorkPicture.h"

#include <new>

namespace qm::dp {
namespace {

constexpr std::size_t kAlign = 64;

// Rounds up to a multiple of 64: 180 gives 192, while 640 stays 640 and gets no padding.
std::int32_t AlignedStride(std::int32_t width) noexcept
{
    return static_cast<std::int32_t>((std::size_t(width) + kAlign - 1) / kAlign * kAlign);
}

} // namespace

bool WorkPicture::Resize(std::int32_t width, std::int32_t height) noexcept
{
    if (picture_.y.data != nullptr && picture_.y.width == width && picture_.y.height == height)
        return true;
    const std::int32_t cw = ChromaSide(width);
    const std::int32_t ch = ChromaSide(height);
    const std::int32_t lumaStride = AlignedStride(width);
    const std::int32_t chromaStride = AlignedStride(cw);
    // One spare row per plane besides the row padding.
    const std::size_t luma = std::size_t(lumaStride) * std::size_t(height + 1);
    const std::size_t chroma = std::size_t(chromaStride) * std::size_t(ch + 1);
    try {
        storage_.resize(luma + 2 * chroma + kAlign);
    } catch (const std::bad_alloc&) {
        Release();
        return false;
    }
    const auto address = reinterpret_cast<std::uintptr_t>(storage_.data());
    // Skips at most 63 bytes, which the extra kAlign covers: an address 16 past a boundary moves
    // on by 48. Plane sizes are multiples of 64, so the chroma planes are aligned too.
    std::uint8_t* base = storage_.data() + (kAlign - address % kAlign) % kAlign;
    picture_ = Picture{{base, lumaStride, width, height},
                       {base + luma, chromaStride, cw, ch},
                       {base + luma + chroma, chromaStride, cw, ch}};
    return true;
}

void WorkPicture::Release() noexcept
{
    // Swapping frees the memory, which clear() would keep.
    std::vector<std::uint8_t>().swap(storage_);
    picture_ = Picture{};
}

} // namespace qm::dp
