/*
 * Fills the caller's records from an opened decoder or audio source; nothing is kept between
 * calls. Each record is first reset to its defaults, then numbers are copied across, flags become
 * 0 or 1, and FFmpeg's names go through CopyName, which copes with missing ones. The bit depth and
 * the RGB test both rest on FFmpeg's descriptor of the pixel format, so without one the depth is 0
 * and the matrix names the colour space.
 */
#include "SourceFormat.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/pixdesc.h>
}

namespace decmgr {
namespace {

template <std::size_t N>
void CopyName(char (&to)[N], const char* from) noexcept
{
    const char* name = from != nullptr ? from : "";
    // Zeroing first ends the text and clears the bytes after it. Longer names are cut to N - 1
    // characters: with N = 8, yuv420p10le becomes yuv420p.
    std::memset(to, 0, N);
    std::memcpy(to, name, std::min(std::strlen(name), N - 1));
}

std::int32_t FieldOrderOf(AVFieldOrder order, bool deinterlaced) noexcept
{
    // The constants' first letter is the field coded first, the second the one shown first.
    // Display order decides, so BT counts as top first.
    switch (order) {
    case AV_FIELD_TT:
    case AV_FIELD_BT:
        return SD_FIELDS_TOP_FIRST;
    case AV_FIELD_BB:
    case AV_FIELD_TB:
        return SD_FIELDS_BOTTOM_FIRST;
    default:
        return deinterlaced ? SD_FIELDS_FLAGGED : SD_FIELDS_PROGRESSIVE;
    }
}

} // namespace

void DescribeVideoSource(const FileVideoDecoder& decoder, SDVideoSourceFormat& format) noexcept
{
    const PictureFacts& facts = decoder.Picture();
    const VideoInfo& info = decoder.Info();
    format = SDVideoSourceFormat{};
    format.StoredWidth = facts.storedWidth;
    format.StoredHeight = facts.storedHeight;
    format.Width = info.Width;
    format.Height = info.Height;
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(facts.format);
    format.BitDepth = d != nullptr ? d->comp[0].depth : 0;
    format.Rotation = facts.orientation.Degrees();
    format.Mirrored = facts.orientation.Mirrored() ? 1 : 0;
    format.SampleAspectNum = facts.sampleAspect.num;
    format.SampleAspectDen = facts.sampleAspect.den;
    format.FullRange = facts.fullRange ? 1 : 0;
    format.FieldOrder = FieldOrderOf(decoder.FieldOrder(), decoder.Deinterlacing());
    format.Deinterlaced = decoder.Deinterlacing() ? 1 : 0;
    format.Alpha = facts.alpha ? 1 : 0;
    format.Still = decoder.Still() ? 1 : 0;
    CopyName(format.Codec, decoder.CodecName());
    CopyName(format.PixelFormat, av_get_pix_fmt_name(facts.format));
    const bool rgb = d != nullptr && (d->flags & AV_PIX_FMT_FLAG_RGB);
    CopyName(format.ColourSpace, rgb ? "gbr" : av_color_space_name(facts.matrix));
}

void DescribeAudioSource(const MediaSource& source, SDAudioSourceFormat& format) noexcept
{
    const AVCodecContext* codec = source.Codec();
    format = SDAudioSourceFormat{};
    format.SampleRate = codec->sample_rate;
    format.Channels = codec->ch_layout.nb_channels;
    // The raw size wins where stated: 24-bit FLAC decodes into 32-bit samples but reports 24.
    // Otherwise the codec's fixed size serves, 16 for pcm_s16le and 0 for AAC.
    format.BitsPerSample = codec->bits_per_raw_sample > 0 ? codec->bits_per_raw_sample
                                                           : av_get_bits_per_sample(codec->codec_id);
    CopyName(format.Codec, avcodec_get_name(codec->codec_id));
    CopyName(format.SampleFormat, av_get_sample_fmt_name(codec->sample_fmt));
    char layout[sizeof format.ChannelLayout] = "";
    if (av_channel_layout_describe(&codec->ch_layout, layout, sizeof layout) < 0)
        layout[0] = '\0';
    CopyName(format.ChannelLayout, layout);
}

} // namespace decmgr
