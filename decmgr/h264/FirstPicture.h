// Describing an H.264 video stream of an MP4/MOV or Matroska file from its
// container header and its first picture, without FFmpeg's stream probing
// (avformat_find_stream_info) and without decoding up to the first frame
// the decoder lets out (it holds back its reorder delay, 2 to 16 pictures).
//
// A description needs the stream's size, rate, length and start, which
// these headers hold, and its first shown frame. Where the file's first
// packet is an IDR picture whose picture order count is below that of every
// picture the decoder could hold back with it, that picture is the first
// one shown; decoding it alone and draining the decoder gives that very
// frame. Everything else, and every file where any of this is not known
// for certain, is described the usual way.
#ifndef QM_DECMGR_H264_FIRSTPICTURE_H
#define QM_DECMGR_H264_FIRSTPICTURE_H

extern "C" {
#include <libavformat/avformat.h>
}

namespace decmgr::h264 {

// The index of the stream whose description the header gives just as
// FFmpeg's probing would leave it, or -1: one H.264 stream, the file's only
// video stream, with a frame size, an average rate and a nominal one
// (r_frame_rate, which probing keeps once the header sets it: one MP4 sample
// duration, Matroska's default duration) in the header and a length the
// probe would not change (an MP4 track's start and duration; Matroska's
// segment duration, with a first packet at 0, checked by
// FirstPacketShowsFirst). Beside it an MP4 file may hold audio, whose
// starts FirstPacketShowsFirst checks, and streams of other kinds; a
// Matroska file nothing.
int HeaderDescribedStream(const AVFormatContext& format) noexcept;

// Reads the stream's first packet into first and its packets after it (read
// and dropped, with those of the other streams between them). True when the
// first packet's picture is the first one an H.264 decoder shows and the
// pictures after it change nothing a description reports: the first packet
// is an IDR picture with a timestamp, kept by the file's edit list, a
// progressive frame; every picture the decoder could hold back with it (the
// next 16, up to the next IDR) is a frame that comes after it in display
// order; and the start of every audio stream, which could move the file's,
// is known as probing would leave it (from its edit list or its first
// packet). False on any doubt, with first unreferenced.
bool FirstPacketShowsFirst(AVFormatContext& format, int stream, AVPacket* first) noexcept;

} // namespace decmgr::h264

#endif
