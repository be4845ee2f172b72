// What FFmpeg's H.264 decoder makes of a stream's first picture, read from
// the stream's parameter sets instead of decoding it.
//
// Decoding a picture to describe a file costs more than everything else a
// description does (for 1920x1080, over ten times as much), most of it in
// allocating and zeroing the decoder's picture memory. The properties a
// description takes from the first frame (its size, pixel format, colour
// range and matrix, sample aspect ratio, and that it is no interlaced frame)
// follow from the sequence parameter set, the container's header and the
// supplemental information in the picture's access unit, by the rules of
// the decoder (libavcodec 59's h264_ps.c and h264_slice.c), which this
// reproduces. Where any of it is not certain, it answers nothing and the
// picture is decoded.
#ifndef QM_DECMGR_H264_PARAMETERSETS_H
#define QM_DECMGR_H264_PARAMETERSETS_H

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace decmgr::h264 {

// For first, the packet of an IDR picture of an H.264 stream in
// length-prefixed form whose avcC record is codec's extradata (codec also
// giving the container's size, range and matrix): sets frame's width,
// height, format, color_range, colorspace, sample_aspect_ratio and pts (the
// packet's, as best_effort_timestamp too) to what the decoder gives that
// picture's frame, and returns true. It has no pixels.
//
// Returns false, with frame as it was, where the decoder could give
// anything else or fail: an avcC record of other than one sequence
// parameter set, parameter sets in the packet, a slice whose picture
// parameter set the record lacks or names another sequence parameter set,
// fields or MBAFF, picture structure signalled in SEI, an SEI display
// orientation, cropping at the left or top, a value the decoder rejects or
// would read otherwise than the standard says.
bool FirstFrameFromParameterSets(const AVCodecParameters& codec, const AVPacket& first, AVFrame& frame) noexcept;

} // namespace decmgr::h264

#endif
