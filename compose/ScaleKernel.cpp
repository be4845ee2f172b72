#include "ScaleKernel.h"

#include "ComposeKernels.h"

#include <algorithm>
#include <cmath>

namespace qm::compose {

namespace {

// The samples of one axis of dst that `to` covers, and where each one's
// centre falls on src, in 16.16 fixed point: Start + i * Step for the i-th.
struct Axis {
    std::int32_t First = 0;
    std::int32_t End = 0;
    std::int64_t Start = 0;
    std::int64_t Step = 0;
    std::int64_t Low = 0;  // the first usable source sample, 16.16
    std::int64_t High = 0; // the last
};

Axis MapAxis(double toStart, double toLength, std::int32_t dstSize, double fromStart, double fromLength,
             std::int32_t srcSize) noexcept
{
    Axis axis;
    axis.First = static_cast<std::int32_t>(std::clamp(std::ceil(toStart - 0.5), 0.0, double(dstSize)));
    axis.End = static_cast<std::int32_t>(std::clamp(std::ceil(toStart + toLength - 0.5), 0.0, double(dstSize)));
    const double scale = fromLength / toLength;
    const double start = fromStart + (axis.First + 0.5 - toStart) * scale - 0.5;
    axis.Start = std::llround(start * 65536.0);
    axis.Step = std::llround(scale * 65536.0);
    const double low = std::clamp(std::floor(fromStart), 0.0, double(srcSize - 1));
    const double high = std::clamp(std::ceil(fromStart + fromLength) - 1.0, low, double(srcSize - 1));
    axis.Low = static_cast<std::int64_t>(low) << 16;
    axis.High = static_cast<std::int64_t>(high) << 16;
    return axis;
}

// The whole sample at or before a 16.16 position, the weight (0 to 256) of
// the one after it, and that one (the same at the high edge).
struct Tap {
    std::int32_t At;
    std::int32_t Next;
    std::int32_t Weight;
};

Tap TapAt(const Axis& axis, std::int32_t i) noexcept
{
    const std::int64_t position = std::clamp(axis.Start + axis.Step * (i - axis.First), axis.Low, axis.High);
    Tap tap;
    tap.At = static_cast<std::int32_t>(position >> 16);
    tap.Weight = static_cast<std::int32_t>(((position & 0xFFFF) + 128) >> 8);
    tap.Next = static_cast<std::int32_t>(std::min<std::int64_t>(tap.At + 1, axis.High >> 16));
    return tap;
}

} // namespace

void MixRowsReference(std::uint16_t* mixed, const std::uint8_t* top, const std::uint8_t* bottom,
                      std::int32_t count, std::int32_t down) noexcept
{
    for (std::int32_t i = 0; i < count; ++i)
        mixed[i] = static_cast<std::uint16_t>(top[i] * (256 - down) + bottom[i] * down);
}

void MixRows(std::uint16_t* mixed, const std::uint8_t* top, const std::uint8_t* bottom, std::int32_t count,
             std::int32_t down) noexcept
{
    ComposeKernels().mixRows.run(mixed, top, bottom, count, down);
}

// Columns whose taps are worked out at a time, and the source samples a
// row of them may reach, on the stack.
constexpr std::int32_t kColumnsAtATime = 256;
constexpr std::int32_t kSpanAtATime = 4096;

void ScalePlane(const Plane& dst, const Rect& to, const ConstPlane& src, const Rect& from,
                std::int32_t alpha) noexcept
{
    if (to.Width <= 0.0 || to.Height <= 0.0 || from.Width <= 0.0 || from.Height <= 0.0 || src.Width <= 0 ||
        src.Height <= 0)
        return;
    const Axis columns = MapAxis(to.X, to.Width, dst.Width, from.X, from.Width, src.Width);
    const Axis rows = MapAxis(to.Y, to.Height, dst.Height, from.Y, from.Height, src.Height);
    const std::size_t srcRow = static_cast<std::size_t>(src.Width);
    const std::size_t dstRow = static_cast<std::size_t>(dst.Width);
    Tap taps[kColumnsAtATime];
    // The two source rows mixed by the row's weight, over the columns the
    // taps reach: bilinear is separable, and in these integers exactly so.
    std::uint16_t mixed[kSpanAtATime];
    for (std::int32_t x0 = columns.First; x0 < columns.End;) {
        std::int32_t count = 0;
        const std::int32_t low = TapAt(columns, x0).At;
        while (count < kColumnsAtATime && x0 + count < columns.End) {
            const Tap tap = TapAt(columns, x0 + count);
            if (tap.Next - low >= kSpanAtATime)
                break;
            taps[count++] = Tap{tap.At - low, tap.Next - low, tap.Weight};
        }
        const std::int32_t span = taps[count - 1].Next + 1;
        for (std::int32_t y = rows.First; y < rows.End; ++y) {
            const Tap row = TapAt(rows, y);
            const std::uint8_t* top = src.Samples + static_cast<std::size_t>(row.At) * srcRow + low;
            const std::uint8_t* bottom = src.Samples + static_cast<std::size_t>(row.Next) * srcRow + low;
            const std::int32_t down = row.Weight;
            MixRows(mixed, top, bottom, span, down);
            std::uint8_t* out = dst.Samples + static_cast<std::size_t>(y) * dstRow + x0;
            for (std::int32_t i = 0; i < count; ++i) {
                const Tap column = taps[i];
                const std::int32_t scaled =
                    (mixed[column.At] * (256 - column.Weight) + mixed[column.Next] * column.Weight + 32768) >> 16;
                out[i] = static_cast<std::uint8_t>(
                    alpha == 256 ? scaled : (scaled * alpha + out[i] * (256 - alpha) + 128) >> 8);
            }
        }
        x0 += count;
    }
}

} // namespace qm::compose
