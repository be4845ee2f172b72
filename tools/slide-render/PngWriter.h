// One picture as a PNG file.
#ifndef SLIDE_RENDER_PNGWRITER_H
#define SLIDE_RENDER_PNGWRITER_H

#include "Canvas.h"

#include <filesystem>
#include <string>

struct AVFrame;

namespace render {

// Converts a YUV420P picture to RGB and writes it to path. False on
// failure, with error set.
bool WritePng(const std::filesystem::path& path, const AVFrame& picture, std::string& error);

// Writes an RGB canvas to path.
bool WritePng(const std::filesystem::path& path, const Canvas& canvas, std::string& error);

} // namespace render

#endif
