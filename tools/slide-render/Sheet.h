// --sheet: one picture of a timeline. Thumbnails of the video at regular
// times, each labelled with its time and the source it shows; under them
// the clips as bars on a time axis; under that the audio's waveform, the
// lowest and highest sample of every pixel column.
#ifndef SLIDE_RENDER_SHEET_H
#define SLIDE_RENDER_SHEET_H

#include "Slides.h"
#include "Timeline.h"

#include <filesystem>
#include <string>
#include <vector>

namespace render {

struct SheetBox {
    int x = 0, y = 0, width = 0, height = 0;
};

// Where everything is drawn; the tests read the picture by it.
struct SheetLayout {
    int width = 0, height = 0;
    std::vector<SheetBox> thumbnails;
    std::vector<double> thumbnailTimes;   // seconds, one per thumbnail
    SheetBox bars;                        // one row per accepted source
    SheetBox waveform;                    // its middle row is sample 0
    double seconds = 0.0;                 // the time axis runs from 0 to this, across bars and waveform
};

// The layout for a video of videoWidth x videoHeight and totalFrames frames
// (0 when the timeline has none), clipRows clips and seconds in all.
SheetLayout LayOutSheet(int videoWidth, int videoHeight, int totalFrames, double frameRate, int clipRows,
                        double seconds, bool audio);

// Draws the sheet of the timeline's slides and writes it as a PNG.
bool RenderSheet(const Timeline& timeline, const Slides& slides, const std::filesystem::path& path,
                 std::string& error);

} // namespace render

#endif
