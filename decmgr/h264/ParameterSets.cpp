#include "ParameterSets.h"

#include "NalUnits.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

namespace decmgr::h264 {
namespace {

constexpr int kSeiDisplayOrientation = 47;
constexpr int kExtendedSar = 255;
constexpr int kMaxSpsCount = 32;
constexpr int kMaxPpsCount = 256;
constexpr int kMaxDpbFrames = 16;
// A slice's first three codes, all that is read of it, lie in its first
// bytes; the slice's data, all of a picture, is not copied.
constexpr std::size_t kSliceStartBytes = 64;

// Exponential-Golomb codes are read as the decoder reads them only up to
// these many leading zeros: its short reader (get_ue_golomb_31) takes codes
// of up to 9 bits, its general one (get_ue_golomb) fails beyond 12 zeros,
// its long one (get_ue_golomb_long) takes 32-bit values.
constexpr int kShortCodeZeros = 4;
constexpr int kCodeZeros = 12;
constexpr int kLongCodeZeros = 31;

// The pixel aspect ratios of aspect_ratio_idc 0 to 16.
constexpr AVRational kPixelAspect[17] = {
    {0, 1},   {1, 1},  {12, 11}, {10, 11}, {16, 11}, {40, 33}, {24, 11}, {20, 11}, {32, 11},
    {80, 33}, {18, 11}, {15, 11}, {64, 33}, {160, 99}, {4, 3},  {3, 2},   {2, 1},
};

// A NAL unit's payload without its emulation prevention bytes, as the
// decoder reads it: size in bits up to the stop bit, the header byte
// excluded.
class Rbsp {
public:
    // False when the unit holds a start code or memory runs out.
    bool Take(const std::uint8_t* nal, std::size_t size) noexcept
    {
        if (size < 2)
            return false;
        data_.reset(new (std::nothrow) std::uint8_t[size]);
        if (!data_)
            return false;
        std::size_t out = 0;
        int zeros = 0;
        for (std::size_t i = 1; i < size; ++i) {
            const std::uint8_t byte = nal[i];
            if (zeros >= 2 && byte == 3) {
                zeros = 0;
                continue;
            }
            if (zeros >= 2 && byte < 3 && byte != 0)
                return false;
            zeros = byte == 0 ? zeros + 1 : 0;
            data_[out++] = byte;
        }
        // The stop bit and the zeros after it are not read.
        while (out > 0 && data_[out - 1] == 0)
            --out;
        bits_ = out * 8;
        if (out > 0) {
            std::uint8_t last = data_[out - 1];
            while ((last & 1) == 0) {
                last >>= 1;
                --bits_;
            }
            --bits_;
        }
        return true;
    }
    const std::uint8_t* Data() const noexcept { return data_.get(); }
    std::size_t Bits() const noexcept { return bits_; }

private:
    std::unique_ptr<std::uint8_t[]> data_;
    std::size_t bits_ = 0;
};

// Reads bits past the end as zeros, as the decoder does; Overread() tells.
class BitReader {
public:
    explicit BitReader(const Rbsp& rbsp) noexcept : data_(rbsp.Data()), size_(rbsp.Bits()) {}

    std::int64_t Left() const noexcept { return static_cast<std::int64_t>(size_) - static_cast<std::int64_t>(at_); }
    bool Overread() const noexcept { return at_ > size_; }
    std::uint32_t Peek1() const noexcept { return BitAt(at_); }
    std::uint32_t Bits(int n) noexcept
    {
        std::uint32_t value = 0;
        for (int i = 0; i < n; ++i)
            value = (value << 1) | BitAt(at_++);
        return value;
    }
    void Skip(std::size_t bits) noexcept { at_ += bits; }
    // Exponential-Golomb code of at most maxZeros leading zeros; false for
    // a longer one.
    bool Ue(std::uint32_t& value, int maxZeros = kCodeZeros) noexcept
    {
        int zeros = 0;
        while (Bits(1) == 0)
            if (++zeros > maxZeros)
                return false;
        value = (1u << zeros) - 1 + Bits(zeros);
        return true;
    }
    bool Se(std::int32_t& value, int maxZeros = kCodeZeros) noexcept
    {
        std::uint32_t code = 0;
        if (!Ue(code, maxZeros))
            return false;
        value = (code & 1) ? static_cast<std::int32_t>((code + 1) / 2) : -static_cast<std::int32_t>(code / 2);
        return true;
    }

private:
    std::uint32_t BitAt(std::size_t at) const noexcept
    {
        return at < size_ ? (data_[at / 8] >> (7 - at % 8)) & 1 : 0;
    }

    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// What of a sequence parameter set decides the first frame.
struct Sps {
    std::uint32_t id = 0;
    std::uint32_t chromaFormat = 1;
    std::uint32_t bitDepth = 8;
    std::uint32_t mbWidth = 0;
    std::uint32_t mbHeight = 0;
    std::uint32_t cropLeft = 0;
    std::uint32_t cropRight = 0;
    std::uint32_t cropTop = 0;
    std::uint32_t cropBottom = 0;
    AVRational sar{0, 0};
    bool videoSignalType = false;
    bool fullRange = false;
    bool colourDescription = false;
    AVColorSpace matrix = AVCOL_SPC_UNSPECIFIED;
    bool picStructPresent = false;
};

// The profiles (High and those built on it) whose sets state the chroma
// format, the bit depths and scaling matrices.
bool HasChromaFormat(std::uint32_t profile)
{
    switch (profile) {
    case 100: case 110: case 122: case 244: case 44: case 83: case 86: case 118: case 128: case 138: case 144:
        return true;
    default:
        return false;
    }
}

bool SkipScalingList(BitReader& bits, int size)
{
    if (!bits.Bits(1))
        return true;
    int last = 8;
    int next = 8;
    for (int i = 0; i < size; ++i) {
        if (next != 0) {
            std::int32_t delta = 0;
            if (!bits.Se(delta) || delta < -128 || delta > 127)
                return false;
            next = (last + delta) & 0xff;
        }
        if (i == 0 && next == 0)
            break;
        last = next != 0 ? next : last;
    }
    return true;
}

bool SkipScalingMatrices(BitReader& bits, std::uint32_t chromaFormat)
{
    if (!bits.Bits(1))
        return true;
    for (int i = 0; i < 6; ++i)
        if (!SkipScalingList(bits, 16))
            return false;
    const int lists8x8 = chromaFormat == 3 ? 6 : 2;
    for (int i = 0; i < lists8x8; ++i)
        if (!SkipScalingList(bits, 64))
            return false;
    return true;
}

bool SkipHrd(BitReader& bits)
{
    std::uint32_t count = 0;
    if (!bits.Ue(count, kShortCodeZeros) || count + 1 > 32)
        return false;
    bits.Skip(8); // bit_rate_scale, cpb_size_scale
    for (std::uint32_t i = 0; i <= count; ++i) {
        std::uint32_t value = 0;
        // bit_rate_value_minus1, cpb_size_value_minus1 (32-bit codes)
        for (int k = 0; k < 2; ++k)
            if (!bits.Ue(value, kLongCodeZeros))
                return false;
        bits.Skip(1); // cbr_flag
    }
    bits.Skip(20); // four delay and offset lengths
    return true;
}

// The video usability information up to pic_struct_present_flag, which is
// all that decides the first frame, and where the decoder stops reading.
bool ReadVui(BitReader& bits, Sps& sps)
{
    if (bits.Bits(1)) {
        const std::uint32_t idc = bits.Bits(8);
        if (idc == kExtendedSar) {
            sps.sar.num = static_cast<int>(bits.Bits(16));
            sps.sar.den = static_cast<int>(bits.Bits(16));
        } else if (idc < sizeof kPixelAspect / sizeof kPixelAspect[0]) {
            sps.sar = kPixelAspect[idc];
        } else {
            return false;
        }
    }
    if (bits.Bits(1))
        bits.Skip(1); // overscan_appropriate_flag
    sps.videoSignalType = bits.Bits(1) != 0;
    if (sps.videoSignalType) {
        bits.Skip(3); // video_format
        sps.fullRange = bits.Bits(1) != 0;
        sps.colourDescription = bits.Bits(1) != 0;
        if (sps.colourDescription) {
            bits.Skip(16); // colour_primaries, transfer_characteristics
            const int matrix = static_cast<int>(bits.Bits(8));
            sps.matrix = av_color_space_name(static_cast<AVColorSpace>(matrix)) != nullptr
                           ? static_cast<AVColorSpace>(matrix)
                           : AVCOL_SPC_UNSPECIFIED;
        }
    }
    if (bits.Bits(1)) {
        std::uint32_t location = 0;
        if (!bits.Ue(location, kShortCodeZeros) || !bits.Ue(location, kShortCodeZeros))
            return false;
    }
    // The decoder takes a VUI that ends here as truncated.
    if (bits.Peek1() && bits.Left() < 10)
        return true;
    if (bits.Bits(1))
        bits.Skip(65); // num_units_in_tick, time_scale, fixed_frame_rate_flag
    const bool nalHrd = bits.Bits(1) != 0;
    if (nalHrd && !SkipHrd(bits))
        return false;
    const bool vclHrd = bits.Bits(1) != 0;
    if (vclHrd && !SkipHrd(bits))
        return false;
    if (nalHrd || vclHrd)
        bits.Skip(1); // low_delay_hrd_flag
    sps.picStructPresent = bits.Bits(1) != 0;
    // The bitstream restriction that may follow decides no property of the
    // frame; the decoder rejects one whose reorder depth exceeds 16.
    if (bits.Left() <= 0 || !bits.Bits(1))
        return true;
    bits.Skip(1);
    std::uint32_t value = 0;
    for (int i = 0; i < 5; ++i)
        if (!bits.Ue(value, kShortCodeZeros))
            return false;
    const std::uint32_t reorder = value;
    return bits.Ue(value, kShortCodeZeros) && (bits.Overread() || reorder <= kMaxDpbFrames);
}

// The sequence parameter set as the decoder reads it; false where it would
// reject it or any code is read otherwise than the standard says.
bool ReadSps(const Rbsp& rbsp, Sps& sps)
{
    BitReader bits(rbsp);
    const std::uint32_t profile = bits.Bits(8);
    bits.Skip(16); // constraint flags, reserved bits, level_idc
    if (!bits.Ue(sps.id, kShortCodeZeros) || sps.id >= kMaxSpsCount)
        return false;
    if (HasChromaFormat(profile)) {
        if (!bits.Ue(sps.chromaFormat, kShortCodeZeros) || sps.chromaFormat > 3)
            return false;
        if (sps.chromaFormat == 3 && bits.Bits(1))
            return false; // separate colour planes
        std::uint32_t lumaDepth = 0;
        std::uint32_t chromaDepth = 0;
        if (!bits.Ue(lumaDepth, kShortCodeZeros) || !bits.Ue(chromaDepth, kShortCodeZeros)
            || lumaDepth != chromaDepth || lumaDepth > 6)
            return false;
        sps.bitDepth = lumaDepth + 8;
        bits.Skip(1); // qpprime_y_zero_transform_bypass_flag
        if (!SkipScalingMatrices(bits, sps.chromaFormat))
            return false;
    }
    std::uint32_t value = 0;
    if (!bits.Ue(value, kShortCodeZeros) || value > 12) // log2_max_frame_num_minus4
        return false;
    std::uint32_t pocType = 0;
    if (!bits.Ue(pocType, kShortCodeZeros))
        return false;
    if (pocType == 0) {
        if (!bits.Ue(value, kShortCodeZeros) || value > 12)
            return false;
    } else if (pocType == 1) {
        bits.Skip(1);
        std::int32_t offset = 0;
        std::uint32_t cycle = 0;
        if (!bits.Se(offset, kLongCodeZeros) || !bits.Se(offset, kLongCodeZeros) || !bits.Ue(cycle)
            || cycle >= 256)
            return false;
        for (std::uint32_t i = 0; i < cycle; ++i)
            if (!bits.Se(offset, kLongCodeZeros))
                return false;
    } else if (pocType != 2) {
        return false;
    }
    if (!bits.Ue(value, kShortCodeZeros) || value > kMaxDpbFrames) // max_num_ref_frames
        return false;
    bits.Skip(1); // gaps_in_frame_num_value_allowed_flag
    if (!bits.Ue(sps.mbWidth) || !bits.Ue(sps.mbHeight))
        return false;
    sps.mbWidth += 1;
    sps.mbHeight += 1;
    if (!bits.Bits(1)) // frame_mbs_only_flag
        return false;  // fields or MBAFF: the decoder's frame may be interlaced
    if (av_image_check_size(16 * sps.mbWidth, 16 * sps.mbHeight, 0, nullptr) < 0)
        return false;
    bits.Skip(1); // direct_8x8_inference_flag
    if (bits.Bits(1)) {
        std::uint32_t crop[4] = {};
        for (std::uint32_t& c : crop)
            if (!bits.Ue(c))
                return false;
        const std::uint32_t stepX = sps.chromaFormat == 1 || sps.chromaFormat == 2 ? 2 : 1;
        const std::uint32_t stepY = sps.chromaFormat == 1 ? 2 : 1;
        if ((crop[0] + crop[1]) * stepX >= 16 * sps.mbWidth || (crop[2] + crop[3]) * stepY >= 16 * sps.mbHeight)
            return false;
        sps.cropLeft = crop[0] * stepX;
        sps.cropRight = crop[1] * stepX;
        sps.cropTop = crop[2] * stepY;
        sps.cropBottom = crop[3] * stepY;
    }
    if (bits.Bits(1) && !ReadVui(bits, sps))
        return false;
    // An overread set is read again otherwise by the decoder.
    if (bits.Overread())
        return false;
    if (sps.sar.den == 0)
        sps.sar.den = 1;
    return true;
}

// The sequence parameter set a picture parameter set names; false where
// the decoder rejects the set in the part that every set has (the optional
// part of High profiles is not read).
bool ReadPps(const Rbsp& rbsp, std::uint32_t& ppsId, std::uint32_t& spsId)
{
    BitReader bits(rbsp);
    if (!bits.Ue(ppsId) || ppsId >= kMaxPpsCount || !bits.Ue(spsId, kShortCodeZeros) || spsId >= kMaxSpsCount)
        return false;
    bits.Skip(2); // entropy_coding_mode_flag, bottom_field_pic_order_in_frame_present_flag
    std::uint32_t value = 0;
    if (!bits.Ue(value) || value != 0) // num_slice_groups_minus1: slice groups are not decoded
        return false;
    for (int list = 0; list < 2; ++list)
        if (!bits.Ue(value) || value > 31) // num_ref_idx_default_active_minus1
            return false;
    bits.Skip(3); // weighted_pred_flag, weighted_bipred_idc
    std::int32_t offset = 0;
    if (!bits.Se(offset) || !bits.Se(offset) || !bits.Se(offset) || offset < -12 || offset > 12)
        return false; // pic_init_qp, pic_init_qs, chroma_qp_index_offset
    return !bits.Overread();
}

// Whether the slice is the first of its picture, and the picture parameter
// set it names.
bool ReadSliceStart(const Rbsp& rbsp, std::uint32_t& ppsId)
{
    BitReader bits(rbsp);
    std::uint32_t firstMb = 0;
    std::uint32_t type = 0;
    return bits.Ue(firstMb, kLongCodeZeros) && firstMb == 0 && bits.Ue(type, kShortCodeZeros) && type <= 9
        && bits.Ue(ppsId) && ppsId < kMaxPpsCount && !bits.Overread();
}

// Whether the SEI holds a display orientation message, which gives the
// frame a display matrix; true on doubt too.
bool MayOrient(const Rbsp& rbsp)
{
    BitReader bits(rbsp);
    while (bits.Left() > 16) {
        BitReader peek = bits;
        if (peek.Bits(16) == 0)
            return false;
        int type = 0;
        std::uint32_t byte = 0;
        do {
            if (bits.Left() < 8)
                return true;
            byte = bits.Bits(8);
            type += static_cast<int>(byte);
        } while (byte == 255);
        std::uint32_t size = 0;
        do {
            if (bits.Left() < 8)
                return true;
            byte = bits.Bits(8);
            size += byte;
        } while (byte == 255);
        if (type == kSeiDisplayOrientation || size > static_cast<std::uint64_t>(bits.Left()) / 8)
            return true;
        bits.Skip(std::size_t{size} * 8);
    }
    return false;
}

// The avcC record's parameter sets: one sequence parameter set, and the
// sequence parameter set each picture parameter set names.
struct Record {
    Sps sps;
    bool named[kMaxPpsCount] = {};
};

bool ReadUnit(const std::uint8_t*& at, const std::uint8_t* end, Rbsp& rbsp, int& type)
{
    if (end - at < 2)
        return false;
    const std::size_t size = (std::size_t{at[0]} << 8) | at[1];
    at += 2;
    if (size < 1 || size > static_cast<std::size_t>(end - at))
        return false;
    type = at[0] & 0x1f;
    const bool taken = rbsp.Take(at, size);
    at += size;
    return taken;
}

bool ReadRecord(const AVCodecParameters& codec, Record& record)
{
    const std::uint8_t* at = codec.extradata;
    const std::uint8_t* end = at + codec.extradata_size;
    if (at == nullptr || codec.extradata_size < 7 || at[0] != 1 || (at[5] & 0x1f) != 1)
        return false;
    at += 6;
    Rbsp rbsp;
    int type = 0;
    if (!ReadUnit(at, end, rbsp, type) || type != kNalSps || !ReadSps(rbsp, record.sps) || at >= end)
        return false;
    const int pictureSets = *at++;
    for (int i = 0; i < pictureSets; ++i) {
        std::uint32_t ppsId = 0;
        std::uint32_t spsId = 0;
        if (!ReadUnit(at, end, rbsp, type) || type != kNalPps || !ReadPps(rbsp, ppsId, spsId))
            return false;
        record.named[ppsId] = spsId == record.sps.id;
    }
    return true;
}

// Whether the packet's units leave the record's parameter sets in force,
// its first slice starts an IDR picture and names one of them, and nothing
// in it may orient the picture (an SEI message, or a display matrix the
// decoder passes on to the frame).
bool PacketKeepsRecord(const AVCodecParameters& codec, const AVPacket& packet, const Record& record)
{
    if (av_packet_get_side_data(&packet, AV_PKT_DATA_DISPLAYMATRIX, nullptr) != nullptr)
        return false;
    NalUnits units(packet, NalLengthSize(codec));
    const std::uint8_t* unit = nullptr;
    std::size_t size = 0;
    bool sliceSeen = false;
    Rbsp rbsp;
    while (units.Next(unit, size)) {
        const int type = NalType(unit);
        if (type == kNalSps || type == kNalPps)
            return false;
        if (type == kNalSei && (!rbsp.Take(unit, size) || MayOrient(rbsp)))
            return false;
        if ((type == kNalSlice || type == kNalIdrSlice) && !sliceSeen) {
            std::uint32_t ppsId = 0;
            if (type != kNalIdrSlice || !rbsp.Take(unit, std::min(size, kSliceStartBytes))
                || !ReadSliceStart(rbsp, ppsId) || !record.named[ppsId])
                return false;
            sliceSeen = true;
        }
    }
    return sliceSeen && units.Whole();
}

// The formats of the depths above 8 bits, which have no full-range forms.
struct DeepFormats {
    std::uint32_t depth;
    AVPixelFormat yuv420;
    AVPixelFormat yuv422;
    AVPixelFormat yuv444;
    AVPixelFormat gbr;
};

constexpr DeepFormats kDeepFormats[] = {
    {9, AV_PIX_FMT_YUV420P9, AV_PIX_FMT_YUV422P9, AV_PIX_FMT_YUV444P9, AV_PIX_FMT_GBRP9},
    {10, AV_PIX_FMT_YUV420P10, AV_PIX_FMT_YUV422P10, AV_PIX_FMT_YUV444P10, AV_PIX_FMT_GBRP10},
    {12, AV_PIX_FMT_YUV420P12, AV_PIX_FMT_YUV422P12, AV_PIX_FMT_YUV444P12, AV_PIX_FMT_GBRP12},
    {14, AV_PIX_FMT_YUV420P14, AV_PIX_FMT_YUV422P14, AV_PIX_FMT_YUV444P14, AV_PIX_FMT_GBRP14},
};

// The decoder's choice of pixel format (its get_pixel_format): monochrome
// pictures come as 4:2:0, 4:4:4 ones tagged RGB as planar RGB, 8-bit ones
// of full range in the full-range formats.
AVPixelFormat PixelFormatOf(const Sps& sps, AVColorSpace matrix, AVColorRange range)
{
    const bool rgb = sps.chromaFormat == 3 && matrix == AVCOL_SPC_RGB;
    if (sps.bitDepth == 8) {
        const bool full = range == AVCOL_RANGE_JPEG;
        if (rgb)
            return AV_PIX_FMT_GBRP;
        if (sps.chromaFormat == 3)
            return full ? AV_PIX_FMT_YUVJ444P : AV_PIX_FMT_YUV444P;
        if (sps.chromaFormat == 2)
            return full ? AV_PIX_FMT_YUVJ422P : AV_PIX_FMT_YUV422P;
        return full ? AV_PIX_FMT_YUVJ420P : AV_PIX_FMT_YUV420P;
    }
    for (const DeepFormats& f : kDeepFormats) {
        if (f.depth != sps.bitDepth)
            continue;
        if (rgb)
            return f.gbr;
        return sps.chromaFormat == 3 ? f.yuv444 : sps.chromaFormat == 2 ? f.yuv422 : f.yuv420;
    }
    return AV_PIX_FMT_NONE;
}

constexpr int Align16(int value)
{
    return (value + 15) & ~15;
}

} // namespace

bool FirstFrameFromParameterSets(const AVCodecParameters& codec, const AVPacket& first, AVFrame& frame) noexcept
{
    Record record;
    if (!ReadRecord(codec, record) || !PacketKeepsRecord(codec, first, record))
        return false;
    const Sps& sps = record.sps;
    // Cropping at the left or top moves the planes, which the decoder may
    // round to keep them aligned.
    if (sps.picStructPresent || sps.cropLeft != 0 || sps.cropTop != 0)
        return false;
    int width = static_cast<int>(16 * sps.mbWidth - sps.cropRight);
    int height = static_cast<int>(16 * sps.mbHeight - sps.cropBottom);
    // The container's size, where it crops the coded picture further.
    if (codec.width > 0 && codec.height > 0 && Align16(codec.width) == Align16(width)
        && Align16(codec.height) == Align16(height) && codec.width <= width && codec.height <= height) {
        width = codec.width;
        height = codec.height;
    }
    AVColorRange range = codec.color_range;
    AVColorSpace matrix = codec.color_space;
    if (sps.videoSignalType) {
        range = sps.fullRange ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
        if (sps.colourDescription)
            matrix = sps.matrix;
    }
    const AVPixelFormat format = PixelFormatOf(sps, matrix, range);
    if (format == AV_PIX_FMT_NONE)
        return false;
    AVRational sar = sps.sar;
    if (av_image_check_sar(width, height, sar) < 0)
        sar = AVRational{0, 1};
    frame.width = width;
    frame.height = height;
    frame.format = format;
    frame.color_range = range;
    frame.colorspace = matrix;
    frame.sample_aspect_ratio = sar;
    frame.pts = first.pts;
    frame.best_effort_timestamp = first.pts;
    frame.interlaced_frame = 0;
    return true;
}

} // namespace decmgr::h264
