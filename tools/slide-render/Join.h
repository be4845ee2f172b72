// Joining segments rendered with --range into one file: the video copied
// packet for packet, the audio one continuous encode (the whole timeline's,
// rendered beside the segments and copied, or the segments' lossless audio
// encoded once), so that a join has no gap, click or encoder priming in its
// sound.
#ifndef SLIDE_RENDER_JOIN_H
#define SLIDE_RENDER_JOIN_H

#include "Encoding.h"

#include <filesystem>
#include <string>
#include <vector>

namespace render {

enum class JoinResult {
    Done,
    BadSegment,    // a segment cannot be read, or does not fit the others
    WriteFailed,   // the output cannot be written
};

// Joins parts, in order, into the container file at path. Every part with
// video needs the same video codec and picture, and must start where the
// one before ends. One part without video, anywhere, is the timeline's
// whole audio, copied; without it the parts' audio, lossless (FLAC or PCM)
// and of the same rate and channels, is encoded with encoding's codec.
// error set unless Done.
JoinResult JoinSegments(const std::vector<std::filesystem::path>& parts, const std::filesystem::path& path,
                        const ContainerFormat& container, const Encoding& encoding, std::string& error);

} // namespace render

#endif
