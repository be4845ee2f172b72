// The YV12 frame buffers the processing objects read and write: a 40-byte
// SDBitmapInfoHeader, then the Y plane, the V plane and the U plane, tightly
// packed with no row alignment.
#ifndef QM_DATAPROCESS_FRAMELAYOUT_H
#define QM_DATAPROCESS_FRAMELAYOUT_H

#include <QM_SlideDecoder/QM_DataProcess.h>

#include <cstddef>
#include <cstdint>

namespace qm::dp {

// Frames larger than this in either direction are refused: it keeps every
// size computation far from overflow and every buffer reasonable.
constexpr std::int32_t kMaxFrameSide = SD_PROCESS_MAX_SIDE;

// One plane, or a rectangle of one: width x height bytes, rows stride apart.
struct Plane {
    std::uint8_t* data;
    std::int32_t stride;
    std::int32_t width;
    std::int32_t height;
};

struct ConstPlane {
    const std::uint8_t* data;
    std::int32_t stride;
    std::int32_t width;
    std::int32_t height;
};

// The three planes of a YV12 picture, or of a rectangle of one.
struct Picture {
    Plane y, u, v;
};

struct ConstPicture {
    ConstPlane y, u, v;
};

inline std::int32_t ChromaSide(std::int32_t side) noexcept { return (side + 1) / 2; }

// Bytes of pixels of a width x height YV12 frame (sides within kMaxFrameSide).
inline std::size_t Yv12Bytes(std::int32_t width, std::int32_t height) noexcept
{
    return static_cast<std::size_t>(SDYV12ImageBytes(width, height));
}

// The header of a width x height YV12 frame.
inline SDBitmapInfoHeader Yv12Header(std::int32_t width, std::int32_t height) noexcept
{
    return SDYV12Header(width, height);
}

// True when frame is a YV12 frame this library can read: positive sides
// within kMaxFrameSide and enough pixel bytes for them.
inline bool IsReadableYv12(const SDBitmapInfoHeader& frame) noexcept
{
    return frame.biCompression == SD_FOURCC_YV12 && frame.biWidth > 0 && frame.biHeight > 0 &&
           frame.biWidth <= kMaxFrameSide && frame.biHeight <= kMaxFrameSide &&
           frame.biSizeImage >= Yv12Bytes(frame.biWidth, frame.biHeight);
}

// The planes of the packed YV12 pixels at pixels.
template <class Pic, class Byte>
Pic Yv12Planes(Byte* pixels, std::int32_t width, std::int32_t height) noexcept
{
    const std::int32_t cw = ChromaSide(width);
    const std::int32_t ch = ChromaSide(height);
    Byte* v = pixels + std::size_t(width) * std::size_t(height);
    Byte* u = v + std::size_t(cw) * std::size_t(ch);
    return Pic{{pixels, width, width, height}, {u, cw, cw, ch}, {v, cw, cw, ch}};
}

// The rectangle (x, y, width, height) of a picture. Its chroma starts at the
// sample that covers pixel (x, y); even x and y keep chroma and luma exactly
// aligned.
template <class Pic>
Pic SubPicture(const Pic& p, std::int32_t x, std::int32_t y, std::int32_t width,
               std::int32_t height) noexcept
{
    auto part = [](auto plane, std::int32_t px, std::int32_t py, std::int32_t w, std::int32_t h) {
        plane.data += std::size_t(py) * std::size_t(plane.stride) + std::size_t(px);
        plane.width = w;
        plane.height = h;
        return plane;
    };
    const std::int32_t cw = ChromaSide(width);
    const std::int32_t ch = ChromaSide(height);
    return Pic{part(p.y, x, y, width, height), part(p.u, x / 2, y / 2, cw, ch),
               part(p.v, x / 2, y / 2, cw, ch)};
}

} // namespace qm::dp

#endif // QM_DATAPROCESS_FRAMELAYOUT_H
