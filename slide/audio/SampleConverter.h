// Converts interleaved 16-bit samples between mono and stereo and between
// rates (linear interpolation), one block at a time, and queues the result
// until it is taken.
#ifndef QM_AUDIO_SAMPLECONVERTER_H
#define QM_AUDIO_SAMPLECONVERTER_H

#include <cstdint>
#include <memory>

namespace qm {

class SampleConverter {
public:
    // Initial capacity of the queue and of the work array, in samples.
    static constexpr std::int32_t kInitialCapacity = 0x40000;

    // A converter from inChannels at inRate to outChannels at outRate. Only
    // the ratio of the rates matters. Null when a channel count is not 1 or
    // 2, a rate is 0 or less, or the arrays cannot be allocated.
    static std::unique_ptr<SampleConverter> Create(std::int32_t inChannels, std::int32_t outChannels,
                                                   std::int32_t inRate, std::int32_t outRate) noexcept;

    // Converts count input samples and appends them to the queue. Returns
    // the number of samples queued afterwards. A count of 0 or less changes
    // nothing. When the arrays cannot grow to hold the block, the block is
    // dropped and the queue kept as it was.
    std::int32_t Push(const std::int16_t* input, std::int32_t count) noexcept;

    // Moves up to count of the oldest queued samples to destination and
    // returns how many were moved.
    std::int32_t Pull(std::int16_t* destination, std::int32_t count) noexcept;

    // Forgets the queue, the carried frame and the carry: the next block
    // starts a new stream.
    void Reset() noexcept;

    std::int32_t Fill() const noexcept { return fill_; }
    std::int32_t Capacity() const noexcept { return capacity_; }
    double Carry() const noexcept { return carry_; }

private:
    SampleConverter(std::int32_t inChannels, std::int32_t outChannels, std::int32_t inRate,
                    std::int32_t outRate) noexcept;

    // Sizes of one converted block, known before anything is written.
    struct Block {
        std::int64_t converted;  // n: samples after the channel conversion
        std::int64_t output;     // m: samples appended to the queue
        bool passThrough;        // same channels and rate: a plain copy
        bool sameRate;           // channel conversion only
    };
    Block Measure(std::int32_t count) const noexcept;
    bool MakeRoom(std::int32_t count, const Block& block) noexcept;
    bool Grow(std::int64_t newCapacity) noexcept;
    std::int32_t Convert(const std::int16_t* input, std::int32_t count, const Block& block) noexcept;
    void KeepLastFrame(const std::int16_t* block, std::int64_t n) noexcept;

    std::unique_ptr<std::int16_t[]> fifo_;
    std::unique_ptr<std::int16_t[]> work_;
    std::int32_t capacity_ = 0;
    std::int32_t fill_ = 0;
    std::int32_t inChannels_;
    std::int32_t outChannels_;
    std::int32_t inRate_;
    std::int32_t outRate_;
    double carry_ = 0.0;
};

} // namespace qm

#endif // QM_AUDIO_SAMPLECONVERTER_H
