// OpenStreamDecoder on a stream as the header gives it (no probing, which
// may correct the container's size): a size that the container states and
// no decoder could open with gives way to the parameter sets' own.
#include "DecoderSupport.h"
#include "MediaPatch.h"
#include "StreamDecoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

using namespace dmtest;

namespace {

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> luma;
};

// The first picture of the file's first stream, decoded as the header
// describes the stream; width 0 where the decoder does not open.
Picture FirstPicture(const std::string& path, int& stated)
{
    Picture picture;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0)
        return picture;
    stated = format->streams[0]->codecpar->width;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    bool decoded = false;
    if (decmgr::OpenStreamDecoder(*format->streams[0], 1, codec) >= 0) {
        while (!decoded && av_read_frame(format, packet) >= 0) {
            if (packet->stream_index == 0)
                avcodec_send_packet(codec, packet);
            av_packet_unref(packet);
            decoded = avcodec_receive_frame(codec, frame) >= 0;
        }
        if (!decoded && avcodec_send_packet(codec, nullptr) >= 0)
            decoded = avcodec_receive_frame(codec, frame) >= 0;
    }
    if (decoded) {
        picture.width = frame->width;
        picture.height = frame->height;
        for (int row = 0; row < frame->height; ++row)
            picture.luma.insert(picture.luma.end(), frame->data[0] + row * frame->linesize[0],
                                frame->data[0] + row * frame->linesize[0] + frame->width);
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
    return picture;
}

} // namespace

TEST(StreamDecoder, ImpossibleContainerSizeGivesWayToTheParameterSets)
{
    const std::string patched = ::testing::TempDir() + "stream_decoder_entry_65535.mp4";
    ASSERT_TRUE(CopyWithSampleEntrySize(MediaUtf8("desc_gop.mp4"), patched, 65535, 65535));
    int stated = 0;
    const Picture original = FirstPicture(MediaUtf8("desc_gop.mp4"), stated);
    ASSERT_EQ(stated, 96);
    const Picture picture = FirstPicture(patched, stated);
    EXPECT_EQ(stated, 65535);
    EXPECT_EQ(picture.width, 96);
    EXPECT_EQ(picture.height, 64);
    EXPECT_TRUE(picture.luma == original.luma);
}
