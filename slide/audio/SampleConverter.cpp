#include "audio/SampleConverter.h"

#include <common/Numeric.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace qm {
namespace {

using Sample = std::int16_t;

// Writes the channel conversion of count input samples to out and returns
// the number written. Stereo to mono halves each side before the sum (so
// the sum cannot overflow) and drops a trailing odd sample.
std::int64_t ConvertChannels(const Sample* in, std::int32_t count, std::int32_t inChannels,
                             std::int32_t outChannels, Sample* out) noexcept
{
    if (inChannels == outChannels) {
        std::memcpy(out, in, static_cast<std::size_t>(count) * sizeof(Sample));
        return count;
    }
    if (inChannels == 1) {
        for (std::int32_t i = 0; i < count; ++i) {
            out[2 * i] = in[i];
            out[2 * i + 1] = in[i];
        }
        return 2 * static_cast<std::int64_t>(count);
    }
    const std::int32_t frames = count / 2;
    for (std::int32_t i = 0; i < frames; ++i)
        out[i] = static_cast<Sample>(in[2 * i] / 2 + in[2 * i + 1] / 2);
    return frames;
}

// Output sample i of a block of n converted samples resampled to m sits at
// input position x = (i + 1) * n / m - 1, so the last output falls on the
// last input. The value is interpolated between the neighbours at j - 1 and
// j (in frames of `stride` samples); it lies between them, so it fits.
struct Step {
    std::int32_t j;
    double f;
};
inline Step Position(std::int64_t i, std::int64_t n, std::int64_t m) noexcept
{
    const double x = (static_cast<double>(i + 1) * static_cast<double>(n)) / static_cast<double>(m) - 1.0;
    const std::int32_t j = TruncToInt32(x + 1.0);
    return {j, x - static_cast<double>(j - 1)};
}
inline Sample Interpolate(Sample a, Sample b, double f) noexcept
{
    return static_cast<Sample>(a + TruncToInt32(static_cast<double>(b - a) * f));
}

// w points at the block, with the carried samples at w[-2] and w[-1] and
// zeros at w[n] and w[n + 1].
void ResampleMono(const Sample* w, std::int64_t n, Sample* out, std::int64_t m) noexcept
{
    for (std::int64_t i = 0; i < m; ++i) {
        const Step s = Position(i, n, m);
        out[i] = Interpolate(w[s.j - 1], w[s.j], s.f);
    }
}

// m is even. The last output frame is exactly the last input frame.
void ResampleStereo(const Sample* w, std::int64_t n, Sample* out, std::int64_t m) noexcept
{
    for (std::int64_t i = 0; i < m / 2; ++i) {
        const Step s = Position(i, n, m);
        out[2 * i] = Interpolate(w[2 * s.j - 2], w[2 * s.j], s.f);
        out[2 * i + 1] = Interpolate(w[2 * s.j - 1], w[2 * s.j + 1], s.f);
    }
    if (m > 1 && n > 1) {
        out[m - 2] = w[n - 2];
        out[m - 1] = w[n - 1];
    }
}

} // namespace

std::unique_ptr<SampleConverter> SampleConverter::Create(std::int32_t inChannels, std::int32_t outChannels,
                                                         std::int32_t inRate, std::int32_t outRate) noexcept
{
    const auto monoOrStereo = [](std::int32_t c) { return c == 1 || c == 2; };
    if (!monoOrStereo(inChannels) || !monoOrStereo(outChannels) || inRate <= 0 || outRate <= 0)
        return nullptr;
    std::unique_ptr<SampleConverter> converter(
        new (std::nothrow) SampleConverter(inChannels, outChannels, inRate, outRate));
    if (converter == nullptr || !converter->Grow(kInitialCapacity))
        return nullptr;
    return converter;
}

SampleConverter::SampleConverter(std::int32_t inChannels, std::int32_t outChannels, std::int32_t inRate,
                                 std::int32_t outRate) noexcept
    : inChannels_(inChannels), outChannels_(outChannels), inRate_(inRate), outRate_(outRate)
{
}

std::int32_t SampleConverter::Push(const std::int16_t* input, std::int32_t count) noexcept
{
    if (count <= 0 || input == nullptr)
        return fill_;
    const Block block = Measure(count);
    if (!MakeRoom(count, block))
        return fill_;
    if (block.passThrough) {
        std::memcpy(fifo_.get() + fill_, input, static_cast<std::size_t>(count) * sizeof(Sample));
        fill_ += count;
    } else {
        fill_ += Convert(input, count, block);
    }
    return fill_;
}

std::int32_t SampleConverter::Pull(std::int16_t* destination, std::int32_t count) noexcept
{
    const std::int32_t k = std::max(0, std::min(count, fill_));
    if (k == 0)
        return 0;
    std::memcpy(destination, fifo_.get(), static_cast<std::size_t>(k) * sizeof(Sample));
    std::memmove(fifo_.get(), fifo_.get() + k, static_cast<std::size_t>(fill_ - k) * sizeof(Sample));
    fill_ -= k;
    return k;
}

void SampleConverter::Reset() noexcept
{
    fill_ = 0;
    work_[0] = 0;
    work_[1] = 0;
    carry_ = 0.0;
}

SampleConverter::Block SampleConverter::Measure(std::int32_t count) const noexcept
{
    Block b{};
    b.sameRate = inRate_ == outRate_;
    b.passThrough = b.sameRate && inChannels_ == outChannels_;
    if (inChannels_ == outChannels_)
        b.converted = count;
    else if (inChannels_ == 1)
        b.converted = 2 * static_cast<std::int64_t>(count);
    else
        b.converted = count / 2;
    if (b.sameRate) {
        b.output = b.converted;
        return b;
    }
    const double r = static_cast<double>(inRate_) / static_cast<double>(outRate_);
    std::int64_t m = std::max(0, RoundHalfUp32((carry_ + static_cast<double>(b.converted)) / r));
    if (outChannels_ == 2 && (m & 1) != 0)
        --m;
    b.output = m;
    return b;
}

// The growth rule sizes the arrays by the expected output of a push; on top
// of it the queue must hold this block's exact output, and the work array
// the two carried samples, the block and the two zeros interpolation may
// read past it.
bool SampleConverter::MakeRoom(std::int32_t count, const Block& block) noexcept
{
    const std::int64_t needed =
        TruncToInt32(static_cast<double>(outRate_) / static_cast<double>(inRate_) * count * 2.0);
    std::int64_t capacity = capacity_;
    if (capacity_ - fill_ < needed)
        capacity += 2 * needed + 4096;
    capacity = std::max(capacity, fill_ + block.output);
    if (!block.sameRate)
        capacity = std::max(capacity, block.converted + 4);
    return capacity == capacity_ || Grow(capacity);
}

bool SampleConverter::Grow(std::int64_t newCapacity) noexcept
{
    if (newCapacity > std::numeric_limits<std::int32_t>::max())
        return false;
    const auto size = static_cast<std::size_t>(newCapacity);
    std::unique_ptr<Sample[]> fifo(new (std::nothrow) Sample[size]());
    std::unique_ptr<Sample[]> work(new (std::nothrow) Sample[size]());
    if (fifo == nullptr || work == nullptr)
        return false;
    if (capacity_ > 0) {
        std::memcpy(fifo.get(), fifo_.get(), static_cast<std::size_t>(capacity_) * sizeof(Sample));
        std::memcpy(work.get(), work_.get(), static_cast<std::size_t>(capacity_) * sizeof(Sample));
    }
    fifo_ = std::move(fifo);
    work_ = std::move(work);
    capacity_ = static_cast<std::int32_t>(newCapacity);
    return true;
}

std::int32_t SampleConverter::Convert(const std::int16_t* input, std::int32_t count, const Block& block) noexcept
{
    Sample* out = fifo_.get() + fill_;
    const std::int64_t n = block.converted;
    if (block.sameRate) {
        ConvertChannels(input, count, inChannels_, outChannels_, out);
        KeepLastFrame(out, n);
        return static_cast<std::int32_t>(n);
    }
    Sample* w = work_.get() + 2;
    ConvertChannels(input, count, inChannels_, outChannels_, w);
    w[n] = 0;
    w[n + 1] = 0;
    const std::int64_t m = block.output;
    if (outChannels_ == 1)
        ResampleMono(w, n, out, m);
    else
        ResampleStereo(w, n, out, m);
    const double r = static_cast<double>(inRate_) / static_cast<double>(outRate_);
    carry_ += static_cast<double>(n) - r * static_cast<double>(m);
    KeepLastFrame(w, n);
    return static_cast<std::int32_t>(m);
}

// The last two converted samples of a block carry into the next one; a
// block shorter than two samples keeps part of the previous pair.
void SampleConverter::KeepLastFrame(const std::int16_t* block, std::int64_t n) noexcept
{
    const Sample last = n >= 1 ? block[n - 1] : work_[1];
    const Sample beforeLast = n >= 2 ? block[n - 2] : (n == 1 ? work_[1] : work_[0]);
    work_[0] = beforeLast;
    work_[1] = last;
}

} // namespace qm
