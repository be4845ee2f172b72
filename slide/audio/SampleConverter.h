// Converts a stream of interleaved 16-bit samples between mono and stereo
// and between rates, on one continuous grid: output frame K sits at source
// frame K * inRate / outRate exactly (the ratio in lowest terms, 64-bit
// integer arithmetic), whatever the sizes of the blocks pushed and pulled.
// So the stream does not depend on how it is read, and a converter
// restarted at output frame K delivers what a converter that ran from 0
// delivers from K on, once it is fed the source from NextInputFrame().
//
// Rates are converted band-limited by default (a Kaiser-windowed sinc whose
// cutoff follows the lower rate, see ResampleFilter), or by linear
// interpolation between the two source frames around each position, the
// cheapest conversion. Source frames before frame 0 count as silence, and
// so do frames after EndInput().
#ifndef QM_AUDIO_SAMPLECONVERTER_H
#define QM_AUDIO_SAMPLECONVERTER_H

#include "audio/FilterCache.h"
#include "audio/ResampleFilter.h"

#include <cstdint>
#include <memory>

namespace qm {

enum class ConverterMode : std::int32_t {
    BandLimited,
    Linear,
};

class SampleConverter {
public:
    // A converter from inChannels at inRate to outChannels at outRate. Only
    // the ratio of the rates matters. The filter's table is taken from
    // `filters` when given (the converter holds on to it, so the cache may
    // go first). Null when a channel count is not 1 or 2, a rate is 0 or
    // less, or the filter cannot be allocated.
    static std::unique_ptr<SampleConverter> Create(std::int32_t inChannels, std::int32_t outChannels,
                                                   std::int32_t inRate, std::int32_t outRate,
                                                   ConverterMode mode = ConverterMode::BandLimited,
                                                   FilterCache* filters = nullptr) noexcept;

    // Forgets everything held and places the grid at output frame `frame`
    // (a new converter is at 0). The source is pushed from NextInputFrame()
    // on.
    void Restart(std::int64_t frame) noexcept;
    // The source frame the next Push continues from.
    std::int64_t NextInputFrame() const noexcept;
    // Source samples still to be pushed so that a Pull of count samples
    // delivers them all; 0 after EndInput().
    std::int64_t InputNeeded(std::int32_t count) const noexcept;

    // Appends count source samples (a trailing part of a frame is dropped)
    // and returns Fill(). A count of 0 or less, a push after EndInput(), or
    // a block the arrays cannot grow to hold changes nothing.
    std::int32_t Push(const std::int16_t* input, std::int32_t count) noexcept;
    // The source has ended: every frame not pushed is silence.
    void EndInput() noexcept;
    // Moves up to count converted samples to destination and returns how
    // many were moved. After EndInput() a rate conversion delivers count.
    std::int32_t Pull(std::int16_t* destination, std::int32_t count) noexcept;

    // Samples a Pull delivers from what has been pushed.
    std::int32_t Fill() const noexcept;
    bool ConvertsRate() const noexcept { return inRate_ != outRate_; }
    const ResampleFilter* Filter() const noexcept { return filter_.get(); }

private:
    SampleConverter(std::int32_t inChannels, std::int32_t outChannels, std::int32_t inRate,
                    std::int32_t outRate) noexcept;

    std::int64_t WholePosition(std::int64_t frame) const noexcept;
    std::int64_t EndOfTaps(std::int64_t frame) const noexcept;
    std::int64_t FramesBefore(std::int64_t sourceEnd) const noexcept;
    std::int64_t FramesAvailable() const noexcept;
    bool MakeRoom(std::int64_t frames) noexcept;
    bool AppendSilence(std::int64_t outputFrames) noexcept;
    void WriteFrames(const std::int16_t* input, std::int64_t frames) noexcept;
    void Produce(std::int16_t* out, std::int64_t frames) noexcept;
    std::int32_t PushQueue(const std::int16_t* input, std::int32_t count) noexcept;
    std::int32_t PullQueue(std::int16_t* destination, std::int32_t count) noexcept;

    std::int32_t inChannels_;
    std::int32_t outChannels_;
    std::int32_t planes_;  // channels filtered: the fewer of the two
    std::int32_t inRate_;
    std::int32_t outRate_;
    std::shared_ptr<const ResampleFilter> filter_;  // null: linear interpolation
    std::int32_t halfLength_ = 1;  // taps reach this far past the position
    std::int32_t rowLength_ = 2;   // and start halfLength_ - 1 before it

    // Source frames [base_, base_ + frames_), one float plane per filtered
    // channel, each `capacity_` long. At equal rates frames_ stays 0 and
    // base_ counts the frames pushed.
    std::unique_ptr<float[]> history_;
    std::int64_t capacity_ = 0;
    std::int64_t base_ = 0;
    std::int64_t frames_ = 0;
    bool ended_ = false;

    // The next output frame and its source position: whole_ + frac_ / outRate_.
    std::int64_t next_ = 0;
    std::int64_t whole_ = 0;
    std::int64_t frac_ = 0;

    // The samples of a frame a Pull split, waiting for the next Pull.
    std::int16_t pending_[2] = {0, 0};
    std::int32_t pendingCount_ = 0;

    // At equal rates: channel-converted samples waiting to be taken.
    std::unique_ptr<std::int16_t[]> queue_;
    std::int32_t queueCapacity_ = 0;
    std::int32_t queueFill_ = 0;
};

} // namespace qm

#endif // QM_AUDIO_SAMPLECONVERTER_H
