/*
 * Turns fuzzer bytes into test values and checks what the slide decoder hands back. The pickers
 * draw from the input's own data provider, so the same input replays the same values. The checks
 * go through Require, so the first rule that fails prints its message and aborts the process.
 */
#include "FuzzSupport.h"

#include "hardening/HostileValues.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace fuzz {
namespace {
// Volatile, so the compiler keeps the stores and with them the pixel reads in CheckFrame.
volatile std::uint8_t touchedPixel;
} // namespace

void Trace(const char* format, ...)
{
    // The environment is read once, on the first call.
    static const bool enabled = std::getenv("QM_FUZZ_TRACE") != nullptr;
    if (!enabled)
        return;
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
}

void Broken(const char* what)
{
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

std::int32_t PickInt(FuzzedDataProvider& in, const std::vector<std::int32_t>& plausible)
{
    // The range includes both ends, so 2 and 3 both fall to the default: about half the picks are
    // plausible.
    switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0:
        return in.PickValueInArray(hardening::kHostileInts);
    case 1:
        return in.ConsumeIntegral<std::int32_t>();
    default:
        // The list must not be empty, since size() - 1 would wrap around.
        return plausible[in.ConsumeIntegralInRange<std::size_t>(0, plausible.size() - 1)];
    }
}

double PickDouble(FuzzedDataProvider& in, const std::vector<double>& plausible)
{
    switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0:
        return in.PickValueInArray(hardening::kHostileDoubles);
    case 1: {
        const std::uint64_t bits = in.ConsumeIntegral<std::uint64_t>();
        double value;
        // Copies the bits unchanged, where a cast would convert the integer's value and never give
        // a NaN.
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    default:
        return plausible[in.ConsumeIntegralInRange<std::size_t>(0, plausible.size() - 1)];
    }
}

void CheckedRead(SDAudioDecoder* slide, std::int32_t count)
{
    constexpr std::int16_t kGuard = 0x5A5A;
    constexpr std::size_t kGuards = 32;
    // A zero or negative count leaves no room between the guards, yet is passed on unchanged, so
    // anything written shows up in a guard.
    const std::size_t room = count > 0 ? static_cast<std::size_t>(count) : 0;
    std::vector<std::int16_t> buffer(room + 2 * kGuards, kGuard);
    const std::int32_t n = SDGetNextSamples(slide, buffer.data() + kGuards, count);
    Require(n >= 0 && static_cast<std::size_t>(n) <= room, "a read returns between 0 and the count asked");
    for (std::size_t i = 0; i < kGuards; ++i)
        Require(buffer[i] == kGuard && buffer[kGuards + room + i] == kGuard,
                "a read writes only within the count asked");
}

void CheckFrame(const SDBitmapInfoHeader* frame)
{
    if (frame == nullptr)
        return;
    Require(frame->biSize == sizeof(SDBitmapInfoHeader), "a frame starts with a 40-byte header");
    if (frame->biCompression != SD_FOURCC_YV12)
        return;
    const std::int64_t w = frame->biWidth;
    const std::int64_t h = frame->biHeight;
    Require(w >= 0 && h >= 0, "a YV12 frame has a non-negative size");
    // The two chroma planes round odd sides up: 5x3 gives 15 + 2 * 3 * 2 = 27 bytes.
    const std::int64_t size = w * h + 2 * ((w + 1) / 2) * ((h + 1) / 2);
    Require(frame->biSizeImage == static_cast<std::uint64_t>(size), "a YV12 frame's image size matches its size");
    const std::uint8_t* pixels = SDFramePixels(frame);
    // Touch the pixels: the sanitizer checks that each read lies in the block.
    for (std::int64_t i = 0; i < size; i += 4093)
        touchedPixel = pixels[i];
    // The stride can step over the last byte, which shows best whether the block is too short.
    if (size > 0)
        touchedPixel = pixels[size - 1];
}

} // namespace fuzz
