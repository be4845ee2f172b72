// Joining segments rendered with --range into one file: the video copied
// packet for packet, the audio decoded and encoded once, so that a join has
// no gap, click or encoder priming in its sound.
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

// Joins parts, in order, into the container file at path (the audio with
// encoding's codec). Every part needs the same video codec and picture and,
// when it has audio, lossless audio (FLAC or PCM) of the same rate and
// channels; each must start where the one before ends. error set unless
// Done.
JoinResult JoinSegments(const std::vector<std::filesystem::path>& parts, const std::filesystem::path& path,
                        const ContainerFormat& container, const Encoding& encoding, std::string& error);

} // namespace render

#endif
