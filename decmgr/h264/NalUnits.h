// The NAL units of an H.264 packet in the length-prefixed form of MP4 and
// Matroska (ISO/IEC 14496-15), whose avcC record gives the prefix's size.
#ifndef QM_DECMGR_H264_NALUNITS_H
#define QM_DECMGR_H264_NALUNITS_H

#include <cstddef>
#include <cstdint>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace decmgr::h264 {

constexpr int kNalSlice = 1;
constexpr int kNalIdrSlice = 5;
constexpr int kNalSei = 6;
constexpr int kNalSps = 7;
constexpr int kNalPps = 8;

// The size of the length before each NAL unit of the stream's packets, from
// its avcC record; 0 when the extradata is not one.
inline int NalLengthSize(const AVCodecParameters& codec) noexcept
{
    if (codec.extradata == nullptr || codec.extradata_size < 7 || codec.extradata[0] != 1)
        return 0;
    return (codec.extradata[4] & 3) + 1;
}

// Walks a packet's units: Next gives them in order, then false; Whole()
// then tells whether the lengths added up to the packet.
class NalUnits {
public:
    NalUnits(const AVPacket& packet, int lengthSize) noexcept
        : data_(packet.data), size_(packet.size > 0 ? static_cast<std::size_t>(packet.size) : 0),
          lengthSize_(static_cast<std::size_t>(lengthSize))
    {
    }

    // The next unit (its header byte first) and its size; false at the end
    // or at a length that does not fit.
    bool Next(const std::uint8_t*& unit, std::size_t& size) noexcept
    {
        if (broken_ || lengthSize_ == 0 || at_ + lengthSize_ >= size_)
            return false;
        std::size_t length = 0;
        for (std::size_t i = 0; i < lengthSize_; ++i)
            length = (length << 8) | data_[at_ + i];
        at_ += lengthSize_;
        if (length == 0 || length > size_ - at_) {
            broken_ = true;
            return false;
        }
        unit = data_ + at_;
        size = length;
        at_ += length;
        return true;
    }
    bool Whole() const noexcept { return !broken_ && at_ == size_; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t lengthSize_;
    std::size_t at_ = 0;
    bool broken_ = false;
};

inline int NalType(const std::uint8_t* unit) noexcept
{
    return unit[0] & 0x1f;
}

} // namespace decmgr::h264

#endif
