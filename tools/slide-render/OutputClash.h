// An output must not be one of the files the render reads: writing it would
// destroy the input (the timeline, a source, the overlay image), through
// any spelling of its path, a hard link or a symbolic link.
#ifndef SLIDE_RENDER_OUTPUTCLASH_H
#define SLIDE_RENDER_OUTPUTCLASH_H

#include "Timeline.h"

#include <filesystem>
#include <string>

namespace render {

// Which input output is, compared by device and inode, e.g. "audio source 0
// 'media/tone.wav'"; empty when it is none (or does not exist yet).
std::string InputAtOutput(const std::filesystem::path& output, const std::filesystem::path& timelineFile,
                          const Timeline& timeline);

// Whether a and b are the same existing file, by device and inode.
bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b);

} // namespace render

#endif
