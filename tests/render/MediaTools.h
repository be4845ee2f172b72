// Helpers of the slide-render tests: running commands, making media with
// the ffmpeg tool, probing and decoding what the tool wrote.
#ifndef RENDER_TEST_MEDIATOOLS_H
#define RENDER_TEST_MEDIATOOLS_H

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace rt {

struct CommandResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Quotes text for /bin/sh.
std::string Quote(const std::string& text);
inline std::string Quote(const std::filesystem::path& path)
{
    return Quote(path.string());
}

// Runs command through /bin/sh, capturing stdout and stderr.
CommandResult Run(const std::string& command);

// A fresh folder for the current test, under the build tree.
std::filesystem::path TestFolder();

// Runs the ffmpeg tool quietly with args; true on success.
bool Ffmpeg(const std::string& args);

// ffprobe's view of a file: streams (with counted frames) and format.
nlohmann::json Probe(const std::filesystem::path& file);

// Mean Y, U and V of one decoded picture.
struct PlaneMeans {
    double y = 0, u = 0, v = 0;
};

// Every frame of file decoded to YUV 4:2:0 of width x height.
std::vector<PlaneMeans> DecodeFrameMeans(const std::filesystem::path& file, int width, int height);

// The audio of file decoded to interleaved 16-bit samples at rate and
// channels.
std::vector<std::int16_t> DecodeAudio(const std::filesystem::path& file, int rate, int channels);

// Root mean square of samples [from, to) seconds, in dB relative to full
// scale; -200 for digital silence.
double LevelDb(const std::vector<std::int16_t>& samples, int rate, int channels, double from, double to);

void WriteText(const std::filesystem::path& file, const std::string& text);
std::string ReadBytes(const std::filesystem::path& file);

// Video 64x48 at 25 fps: clip A (20 frames, Y = 20 + 8n, grey) at 0 s and
// clip B (20 frames, Y = 30 + 8n, U 100, V 160) at 1 s, so 45 frames in
// all. Audio 48 kHz stereo: a 0.5 s tone of amplitude 0.5 at 0 s, and again
// at half volume at 1 s; 1.5 s in all.
extern const char* const kTwoClipTimeline;

// Makes the media of kTwoClipTimeline under dir/media and writes the
// timeline to dir/timeline.json; true on success.
bool MakeTwoClipTimeline(const std::filesystem::path& dir);

// The slide-render command line with args.
std::string Tool(const std::string& args);

} // namespace rt

#endif
