// FFmpeg's own messages, as the host decides: the tool, and the library's
// decoder manager in the same process, share one libavutil log.
#ifndef SLIDE_RENDER_FFMPEGLOG_H
#define SLIDE_RENDER_FFMPEGLOG_H

namespace render {

// Silences FFmpeg's log, or with verbose lets its warnings and errors
// through to stderr, each line as "slide-render: ffmpeg (COMPONENT): text".
void RouteFfmpegLog(bool verbose);

} // namespace render

#endif
