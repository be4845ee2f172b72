#include "audio/SampleConverter.h"

#include "audio/ResampleKernel.h"
#include "audio/UnpackKernel.h"

#include <common/Numeric.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <numeric>

namespace qm {
namespace {

using Sample = std::int16_t;

constexpr std::int64_t kInitialHistoryFrames = 8192;
// Frames a history plane may hold: far more than the 1024 source frames per
// output frame a clip allows, over any block a host reads.
constexpr std::int64_t kMaxHistoryFrames = std::int64_t{1} << 31;

// Stereo to mono halves each side before the sum, so the sum cannot
// overflow.
inline Sample MonoOf(Sample left, Sample right) noexcept
{
    return static_cast<Sample>(left / 2 + right / 2);
}

} // namespace

std::unique_ptr<SampleConverter> SampleConverter::Create(std::int32_t inChannels, std::int32_t outChannels,
                                                         std::int32_t inRate, std::int32_t outRate,
                                                         ConverterMode mode, FilterCache* filters) noexcept
{
    const auto monoOrStereo = [](std::int32_t c) { return c == 1 || c == 2; };
    if (!monoOrStereo(inChannels) || !monoOrStereo(outChannels) || inRate <= 0 || outRate <= 0)
        return nullptr;
    const std::int32_t d = std::gcd(inRate, outRate);
    std::unique_ptr<SampleConverter> c(
        new (std::nothrow) SampleConverter(inChannels, outChannels, inRate / d, outRate / d));
    if (c == nullptr)
        return nullptr;
    if (!c->ConvertsRate())
        return c;
    if (mode == ConverterMode::BandLimited) {
        c->filter_ = filters != nullptr ? filters->Get(c->inRate_, c->outRate_)
                                        : MakeSharedFilter(c->inRate_, c->outRate_);
        if (c->filter_ == nullptr)
            return nullptr;
        c->halfLength_ = c->filter_->HalfLength();
        c->rowLength_ = c->filter_->RowLength();
    }
    // Room for the silence before frame 0 that a restart puts under the
    // first taps, so that Restart never allocates.
    if (!c->MakeRoom(std::max(kInitialHistoryFrames, std::int64_t{c->halfLength_} + c->rowLength_)))
        return nullptr;
    c->Restart(0);
    return c;
}

SampleConverter::SampleConverter(std::int32_t inChannels, std::int32_t outChannels, std::int32_t inRate,
                                 std::int32_t outRate) noexcept
    : inChannels_(inChannels), outChannels_(outChannels), planes_(std::min(inChannels, outChannels)),
      inRate_(inRate), outRate_(outRate)
{
}

// floor(frame * inRate / outRate), split so that no product leaves 64 bits
// before the result would.
std::int64_t SampleConverter::WholePosition(std::int64_t frame) const noexcept
{
    return SaturatingAdd(SaturatingMul(frame / outRate_, inRate_), frame % outRate_ * inRate_ / outRate_);
}

// The end (exclusive) of the source frames output frame `frame` reads.
// Linear interpolation reads the frame after the position only when the
// position lies between two frames.
std::int64_t SampleConverter::EndOfTaps(std::int64_t frame) const noexcept
{
    const std::int64_t whole = WholePosition(frame);
    if (filter_ != nullptr)
        return SaturatingAdd(whole, halfLength_ + 1);
    const bool between = frame % outRate_ * inRate_ % outRate_ != 0;
    return SaturatingAdd(whole, between ? 2 : 1);
}

// The number of output frames, from frame 0, that read only source frames
// before sourceEnd. With the filter: WholePosition(K) + halfLength_ <
// sourceEnd, that is K * inRate < (sourceEnd - halfLength_) * outRate.
// Linearly: K * inRate <= (sourceEnd - 1) * outRate.
std::int64_t SampleConverter::FramesBefore(std::int64_t sourceEnd) const noexcept
{
    if (filter_ == nullptr) {
        const std::int64_t last = sourceEnd - 1;
        if (last < 0)
            return 0;
        return SaturatingAdd(SaturatingAdd(SaturatingMul(last / inRate_, outRate_), last % inRate_ * outRate_ / inRate_), 1);
    }
    const std::int64_t m = SaturatingSub(sourceEnd, halfLength_);
    if (m <= 0)
        return 0;
    return SaturatingAdd(SaturatingMul(m / inRate_, outRate_), (m % inRate_ * outRate_ + inRate_ - 1) / inRate_);
}

std::int64_t SampleConverter::FramesAvailable() const noexcept
{
    return std::max<std::int64_t>(0, SaturatingSub(FramesBefore(base_ + frames_), next_));
}

void SampleConverter::Restart(std::int64_t frame) noexcept
{
    pendingCount_ = 0;
    queueFill_ = 0;
    ended_ = false;
    if (!ConvertsRate()) {
        base_ = std::max<std::int64_t>(0, frame);
        return;
    }
    next_ = std::max<std::int64_t>(0, frame);
    whole_ = WholePosition(next_);
    frac_ = next_ % outRate_ * inRate_ % outRate_;
    base_ = SaturatingSub(whole_, halfLength_ - 1);
    frames_ = 0;
    if (base_ < 0) {
        // Create made room for these frames; capacity never shrinks.
        frames_ = -base_;
        for (std::int32_t c = 0; c < planes_; ++c)
            std::fill_n(history_.get() + c * capacity_, frames_, 0.0f);
    }
}

std::int64_t SampleConverter::NextInputFrame() const noexcept
{
    return base_ + frames_;
}

std::int64_t SampleConverter::InputNeeded(std::int32_t count) const noexcept
{
    const std::int64_t wanted = std::int64_t{count} - pendingCount_;
    if (ended_ || wanted <= 0)
        return 0;
    if (!ConvertsRate()) {
        const std::int64_t missing = wanted - queueFill_;
        return missing <= 0 ? 0 : (missing + outChannels_ - 1) / outChannels_ * inChannels_;
    }
    const std::int64_t frames = (wanted + outChannels_ - 1) / outChannels_;
    const std::int64_t end = EndOfTaps(SaturatingAdd(next_, frames - 1));
    return SaturatingMul(std::max<std::int64_t>(0, end - (base_ + frames_)), inChannels_);
}

std::int32_t SampleConverter::Fill() const noexcept
{
    if (!ConvertsRate())
        return pendingCount_ + queueFill_;
    const std::int64_t samples = SaturatingMul(FramesAvailable(), outChannels_);
    return ClampToInt32(SaturatingAdd(samples, pendingCount_));
}

// Drops the frames no output from next_ on reads, then makes sure the
// planes hold `frames` more and, past them, a row of taps that the
// padding of the last row may read.
bool SampleConverter::MakeRoom(std::int64_t frames) noexcept
{
    const std::int64_t firstNeeded = SaturatingSub(whole_, halfLength_ - 1);
    const std::int64_t drop = std::clamp<std::int64_t>(firstNeeded - base_, 0, frames_);
    if (drop > 0) {
        for (std::int32_t c = 0; c < planes_; ++c) {
            float* plane = history_.get() + c * capacity_;
            std::memmove(plane, plane + drop, static_cast<std::size_t>(frames_ - drop) * sizeof(float));
        }
        base_ += drop;
        frames_ -= drop;
    }
    const std::int64_t needed = SaturatingAdd(frames_ + rowLength_, frames);
    if (needed <= capacity_)
        return true;
    const std::int64_t capacity = std::max(needed, 2 * capacity_);
    if (capacity > kMaxHistoryFrames)
        return false;
    std::unique_ptr<float[]> grown(new (std::nothrow) float[static_cast<std::size_t>(capacity * planes_)]());
    if (grown == nullptr)
        return false;
    for (std::int32_t c = 0; c < planes_ && frames_ > 0; ++c)
        std::memcpy(grown.get() + c * capacity, history_.get() + c * capacity_,
                    static_cast<std::size_t>(frames_) * sizeof(float));
    history_ = std::move(grown);
    capacity_ = capacity;
    return true;
}

void SampleConverter::WriteFrames(const std::int16_t* in, std::int64_t frames) noexcept
{
    float* first = history_.get() + frames_;
    UnpackToPlanes(in, frames, inChannels_, planes_, first, first + capacity_);
    frames_ += frames;
}

// Silence after the end of the source, as far as the taps of the next
// outputFrames frames reach.
bool SampleConverter::AppendSilence(std::int64_t outputFrames) noexcept
{
    const std::int64_t end = EndOfTaps(SaturatingAdd(next_, outputFrames - 1));
    const std::int64_t missing = end - (base_ + frames_);
    if (missing <= 0)
        return true;
    if (!MakeRoom(missing))
        return false;
    for (std::int32_t c = 0; c < planes_; ++c)
        std::fill_n(history_.get() + c * capacity_ + frames_, missing, 0.0f);
    frames_ += missing;
    return true;
}

std::int32_t SampleConverter::Push(const std::int16_t* input, std::int32_t count) noexcept
{
    if (count <= 0 || input == nullptr || ended_)
        return Fill();
    if (!ConvertsRate())
        return PushQueue(input, count);
    const std::int64_t frames = count / inChannels_;
    if (frames > 0 && MakeRoom(frames))
        WriteFrames(input, frames);
    return Fill();
}

void SampleConverter::EndInput() noexcept
{
    ended_ = true;
}

void SampleConverter::Produce(std::int16_t* out, std::int64_t frames) noexcept
{
    const std::int64_t wholeStep = inRate_ / outRate_;
    const std::int64_t fracStep = inRate_ % outRate_;
    const float* history = history_.get();
    std::int64_t offset = whole_ - (halfLength_ - 1) - base_;
    if (filter_ != nullptr) {
        const FilterRun run{{history, history + (planes_ - 1) * capacity_},
                            planes_,
                            outChannels_,
                            filter_->Row(0),
                            rowLength_,
                            filter_->ExactPhases(),
                            filter_->Phases(),
                            outRate_,
                            wholeStep,
                            fracStep,
                            filter_->GroupRows(),
                            filter_->GroupRowsPerPhase(),
                            next_ % 4};
        const std::int64_t start = offset;
        FilterFrames(run, offset, frac_, out, frames);
        whole_ += offset - start;
        next_ += frames;
        return;
    }
    // trunc((b - a) * frac / outRate) in doubles, about 1.5 times as fast
    // as the 64-bit division and the same: the product is below 2^47, so
    // exact, and the rounded quotient (below 2^16) lies within 2^-37 of
    // the true one, while a quotient that is not whole lies at least
    // 1 / outRate > 2^-31 from every whole number.
    const auto rate = static_cast<double>(outRate_);
    std::int64_t frac = frac_;
    for (std::int64_t k = 0; k < frames; ++k, out += outChannels_) {
        for (std::int32_t c = 0; c < planes_; ++c) {
            const float* p = history + c * capacity_ + offset;
            const auto a = static_cast<std::int32_t>(p[0]);
            const auto b = static_cast<std::int32_t>(p[1]);
            const double n = static_cast<double>(b - a) * static_cast<double>(frac);
            out[c] = static_cast<Sample>(a + static_cast<std::int32_t>(n / rate));
        }
        if (outChannels_ > planes_)
            out[1] = out[0];
        offset += wholeStep;
        frac += fracStep;
        if (frac >= outRate_) {
            frac -= outRate_;
            ++offset;
        }
    }
    frac_ = frac;
    whole_ = offset + (halfLength_ - 1) + base_;
    next_ += frames;
}

std::int32_t SampleConverter::Pull(std::int16_t* destination, std::int32_t count) noexcept
{
    if (count <= 0 || destination == nullptr)
        return 0;
    std::int32_t taken = std::min(count, pendingCount_);
    std::copy_n(pending_, taken, destination);
    std::copy(pending_ + taken, pending_ + pendingCount_, pending_);
    pendingCount_ -= taken;
    if (!ConvertsRate())
        return taken + PullQueue(destination + taken, count - taken);
    const std::int32_t left = count - taken;
    if (ended_)
        AppendSilence((left + outChannels_ - 1) / outChannels_);
    std::int64_t available = FramesAvailable();
    const std::int64_t whole = std::min<std::int64_t>(left / outChannels_, available);
    Produce(destination + taken, whole);
    taken += static_cast<std::int32_t>(whole * outChannels_);
    available -= whole;
    if (taken < count && available > 0) {
        // A frame split between this Pull and the next.
        Sample frame[2];
        Produce(frame, 1);
        const std::int32_t part = count - taken;
        std::copy_n(frame, part, destination + taken);
        std::copy(frame + part, frame + outChannels_, pending_);
        pendingCount_ = outChannels_ - part;
        taken = count;
    }
    return taken;
}

// At equal rates only the channels change, and the converted samples wait
// in a queue that grows to the largest block pushed.
std::int32_t SampleConverter::PushQueue(const std::int16_t* input, std::int32_t count) noexcept
{
    std::int64_t n = count;
    if (inChannels_ != outChannels_)
        n = inChannels_ == 1 ? 2 * std::int64_t{count} : count / 2;
    const std::int64_t needed = queueFill_ + n;
    if (needed > queueCapacity_) {
        const std::int64_t capacity = std::max<std::int64_t>(needed, 2 * std::int64_t{queueCapacity_});
        if (capacity > std::numeric_limits<std::int32_t>::max())
            return Fill();
        std::unique_ptr<Sample[]> grown(new (std::nothrow) Sample[static_cast<std::size_t>(capacity)]);
        if (grown == nullptr)
            return Fill();
        std::copy_n(queue_.get(), queueFill_, grown.get());
        queue_ = std::move(grown);
        queueCapacity_ = static_cast<std::int32_t>(capacity);
    }
    Sample* out = queue_.get() + queueFill_;
    if (inChannels_ == outChannels_) {
        std::copy_n(input, count, out);
    } else if (inChannels_ == 1) {
        for (std::int32_t i = 0; i < count; ++i)
            out[2 * i] = out[2 * i + 1] = input[i];
    } else {
        for (std::int64_t i = 0; i < n; ++i)
            out[i] = MonoOf(input[2 * i], input[2 * i + 1]);
    }
    queueFill_ += static_cast<std::int32_t>(n);
    base_ = SaturatingAdd(base_, count / inChannels_);
    return Fill();
}

std::int32_t SampleConverter::PullQueue(std::int16_t* destination, std::int32_t count) noexcept
{
    const std::int32_t k = std::max(0, std::min(count, queueFill_));
    std::copy_n(queue_.get(), k, destination);
    std::copy(queue_.get() + k, queue_.get() + queueFill_, queue_.get());
    queueFill_ -= k;
    return k;
}

} // namespace qm
