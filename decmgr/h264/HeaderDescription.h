// Describing the H.264 video of an MP4/MOV or Matroska file from its
// header and first picture: the one entry to this folder's shortcut.
//
// A description needs a video stream's size, rate, length and start, which
// these headers hold, and its first shown frame, which the parameter sets
// or that picture decoded alone give (FirstPicture.h, ParameterSets.h). It
// saves FFmpeg's stream probing and decoding up to the first frame the
// decoder lets out, which cost more than the rest of a description. The
// answer is certain or it is "probe instead": the frame described is the
// one FFmpeg's probing and decoding would give.
//
// Other codecs' shortcuts follow this shape: a folder of their own and one
// entry that answers "described" or "probe instead".
#ifndef QM_DECMGR_H264_HEADERDESCRIPTION_H
#define QM_DECMGR_H264_HEADERDESCRIPTION_H

extern "C" {
#include <libavformat/avformat.h>
}

namespace decmgr::h264 {

enum class HeaderAnswer {
    // The description holds the stream and its first frame.
    kDescribed,
    // The header does not settle it; nothing was read past the header, so
    // the format can be probed as it is.
    kProbeInstead,
    // Doubt arose once packets were read: the file is to be opened again
    // and probed.
    kProbeAfresh,
};

struct HeaderDescription {
    // The file's one video stream; the other streams are discarded, as a
    // source discards the streams it does not play.
    int stream = -1;
    // Its first frame, as FFmpeg's decoder gives it; with no pixels where
    // the parameter sets described it. The caller frees it.
    AVFrame* first = nullptr;
};

// Describes the file's video stream from format, opened and not probed;
// threads as for OpenStreamDecoder, should the picture be decoded.
// Anything but kDescribed leaves description empty.
HeaderAnswer DescribeFromHeader(AVFormatContext& format, int threads, HeaderDescription& description) noexcept;

} // namespace decmgr::h264

#endif
