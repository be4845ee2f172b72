// The first frame as FirstFrameFromParameterSets reads it from the
// parameter sets, against the frame FFmpeg's H.264 decoder gives for the
// same packet, opened as the decoder manager opens a file to describe it
// (the header read, no probing).
#include "DecoderSupport.h"
#include "h264/ParameterSets.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
}

using namespace dmtest;

namespace {

// FFmpeg's complaints about the corrupted sets below are expected.
class QuietFfmpeg : public ::testing::Environment {
    void SetUp() override { av_log_set_level(AV_LOG_QUIET); }
};
[[maybe_unused]] ::testing::Environment* const kQuiet = ::testing::AddGlobalTestEnvironment(new QuietFfmpeg);

// The decoder gives pictures up to this size; larger ones, which a
// corrupted set may announce, are not decoded.
constexpr int kMaxPixels = 1 << 22;

// A file's H.264 stream as the header gives it, and its first packet.
class FirstPacket {
public:
    explicit FirstPacket(const std::string& path)
    {
        if (avformat_open_input(&format_, path.c_str(), nullptr, nullptr) < 0)
            return;
        packet_ = av_packet_alloc();
        while (packet_ != nullptr && av_read_frame(format_, packet_) >= 0) {
            if (packet_->stream_index == 0)
                return;
            av_packet_unref(packet_);
        }
        av_packet_free(&packet_);
    }
    ~FirstPacket()
    {
        av_packet_free(&packet_);
        avformat_close_input(&format_);
    }
    FirstPacket(const FirstPacket&) = delete;
    FirstPacket& operator=(const FirstPacket&) = delete;

    bool Read() const { return packet_ != nullptr; }
    AVCodecParameters& Codec() const { return *format_->streams[0]->codecpar; }
    const AVPacket& Packet() const { return *packet_; }

private:
    AVFormatContext* format_ = nullptr;
    AVPacket* packet_ = nullptr;
};

// The frame the decoder gives for the packet alone, or null.
AVFrame* Decode(const AVCodecParameters& codec, const AVPacket& packet)
{
    const AVCodec* decoder = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecContext* context = avcodec_alloc_context3(decoder);
    AVFrame* frame = av_frame_alloc();
    bool decoded = context != nullptr && frame != nullptr && avcodec_parameters_to_context(context, &codec) >= 0;
    if (decoded) {
        context->thread_count = 1;
        context->max_pixels = kMaxPixels;
        decoded = avcodec_open2(context, decoder, nullptr) >= 0 && avcodec_send_packet(context, &packet) >= 0
               && avcodec_send_packet(context, nullptr) >= 0 && avcodec_receive_frame(context, frame) >= 0;
    }
    avcodec_free_context(&context);
    if (!decoded)
        av_frame_free(&frame);
    return frame;
}

std::string Describe(const AVFrame& f)
{
    const char* format = av_get_pix_fmt_name(static_cast<AVPixelFormat>(f.format));
    const char* matrix = av_color_space_name(f.colorspace);
    const char* range = av_color_range_name(f.color_range);
    return std::to_string(f.width) + "x" + std::to_string(f.height) + " " + (format ? format : "none") + " "
         + (range ? range : "?") + " " + (matrix ? matrix : "?") + " sar " + std::to_string(f.sample_aspect_ratio.num)
         + "/" + std::to_string(f.sample_aspect_ratio.den) + " pts " + std::to_string(f.pts)
         + (f.interlaced_frame ? " interlaced" : "");
}

// What a description reads of the frame, as text for the failure message.
void ExpectSameFrame(const AVFrame& described, const AVFrame& decoded)
{
    EXPECT_EQ(Describe(described), Describe(decoded));
    EXPECT_EQ(described.best_effort_timestamp, decoded.best_effort_timestamp);
    EXPECT_EQ(av_frame_get_side_data(&decoded, AV_FRAME_DATA_DISPLAYMATRIX), nullptr);
}

// Reads the first frame both ways; described tells whether the parameter
// sets gave it.
void Compare(const AVCodecParameters& codec, const AVPacket& packet, bool& described, bool& decoded)
{
    AVFrame* fromSets = av_frame_alloc();
    ASSERT_NE(fromSets, nullptr);
    described = decmgr::h264::FirstFrameFromParameterSets(codec, packet, *fromSets);
    AVFrame* fromDecoder = Decode(codec, packet);
    decoded = fromDecoder != nullptr;
    if (described && decoded)
        ExpectSameFrame(*fromSets, *fromDecoder);
    av_frame_free(&fromSets);
    av_frame_free(&fromDecoder);
}

struct FileCase {
    const char* file;
    bool described;
};

const FileCase kFiles[] = {
    {"frames25.mp4", true},
    {"frames25.mkv", true},
    {"desc_gop.mp4", true},
    {"desc_sar.mp4", true},
    {"desc_dar.mkv", true},
    {"ps_crop.mp4", true},
    {"ps_sar.mkv", true},
    {"ps_full.mp4", true},
    {"ps_709.mp4", true},
    {"ps_tagged.mp4", true},
    {"ps_10bit.mp4", true},
    {"ps_422.mkv", true},
    {"ps_444_10bit.mkv", true},
    {"ps_rgb.mkv", true},
    {"ps_gray.mp4", true},
    {"ps_cqm.mp4", true},
    {"ps_cqm444.mkv", true},
    {"ps_hrd.mp4", true},
    {"ps_baseline.mp4", true},
    // Left to the decoder: fields, an SEI display orientation, picture
    // structure in SEI, parameter sets in the packet.
    {"desc_interlaced.mp4", false},
    {"ps_orient.mp4", false},
    {"ps_picstruct.mp4", false},
    {"ps_inband.mp4", false},
};

// What the container may say beside the parameter sets: the decoder takes
// its range and matrix where the stream gives none, and its size where it
// crops the coded picture further.
struct HeaderChange {
    const char* name;
    void (*apply)(AVCodecParameters&);
};

const HeaderChange kHeaderChanges[] = {
    {"as written", [](AVCodecParameters&) {}},
    {"full range", [](AVCodecParameters& c) { c.color_range = AVCOL_RANGE_JPEG; }},
    {"limited range", [](AVCodecParameters& c) { c.color_range = AVCOL_RANGE_MPEG; }},
    {"BT.709", [](AVCodecParameters& c) { c.color_space = AVCOL_SPC_BT709; }},
    {"RGB", [](AVCodecParameters& c) { c.color_space = AVCOL_SPC_RGB; }},
    {"2 columns fewer", [](AVCodecParameters& c) { c.width -= 2; }},
    {"2 rows fewer", [](AVCodecParameters& c) { c.height -= 2; }},
    {"20 columns fewer", [](AVCodecParameters& c) { c.width -= 20; }},
    {"2 columns more", [](AVCodecParameters& c) { c.width += 2; }},
};

} // namespace

TEST(ParameterSets, GiveTheFrameTheDecoderGives)
{
    for (const FileCase& c : kFiles) {
        for (const HeaderChange& change : kHeaderChanges) {
            SCOPED_TRACE(std::string(c.file) + ", container: " + change.name);
            FirstPacket first(MediaUtf8(c.file));
            ASSERT_TRUE(first.Read());
            change.apply(first.Codec());
            bool described = false;
            bool decoded = false;
            Compare(first.Codec(), first.Packet(), described, decoded);
            EXPECT_TRUE(decoded);
            EXPECT_EQ(described, c.described);
        }
    }
}

TEST(ParameterSets, TheOrientedPictureIsOrientedByTheDecoder)
{
    // What the case above leaves to the decoder is what it would miss.
    FirstPacket first(MediaUtf8("ps_orient.mp4"));
    ASSERT_TRUE(first.Read());
    AVFrame* frame = Decode(first.Codec(), first.Packet());
    ASSERT_NE(frame, nullptr);
    EXPECT_NE(av_frame_get_side_data(frame, AV_FRAME_DATA_DISPLAYMATRIX), nullptr);
    av_frame_free(&frame);
}

// Parameter sets with bits flipped at random: whatever they say, a frame
// the parameter sets give is the one the decoder gives, where it decodes
// one. (A set the decoder takes may still leave the picture undecodable,
// when the slices no longer parse under it: the description does not
// decode them.)
TEST(ParameterSets, CorruptedSetsGiveTheDecodersFrameOrNothing)
{
    std::mt19937 random(20261225);
    int both = 0;
    for (const char* file : {"ps_crop.mp4", "ps_sar.mkv", "ps_hrd.mp4", "ps_cqm444.mkv", "ps_709.mp4"}) {
        FirstPacket first(MediaUtf8(file));
        ASSERT_TRUE(first.Read());
        AVCodecParameters& codec = first.Codec();
        const std::vector<std::uint8_t> original(codec.extradata, codec.extradata + codec.extradata_size);
        for (int round = 0; round < 300; ++round) {
            std::copy(original.begin(), original.end(), codec.extradata);
            // The record's header and the length of its first set stay as
            // they are.
            const int flips = 1 + static_cast<int>(random() % 3);
            for (int i = 0; i < flips; ++i) {
                const std::size_t at = 8 + random() % (original.size() - 8);
                codec.extradata[at] ^= static_cast<std::uint8_t>(1u << (random() % 8));
            }
            SCOPED_TRACE(std::string(file) + ", round " + std::to_string(round));
            bool described = false;
            bool decoded = false;
            Compare(codec, first.Packet(), described, decoded);
            both += described && decoded;
        }
        std::copy(original.begin(), original.end(), codec.extradata);
    }
    // Enough of the corrupted sets were read both ways for the comparison
    // to mean something.
    EXPECT_GT(both, 100);
}
