/*
 * Runs shell commands for the tests and turns media files into numbers they can compare. Commands
 * go through Run, which sends both output streams to scratch files and reads them back. Ffmpeg
 * adds a recorded test failure to that, and the decoders use it to write raw data beside the input
 * file, which they then load whole and measure. Paths have to pass through Quote before they enter
 * a command, since the shell parses the whole string. TestFolder needs a running gtest test, and
 * the failures recorded here are not fatal, so callers still have to look at what comes back.
 */
#include "MediaTools.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <sstream>

namespace rt {

// Inside single quotes the shell takes every character literally except the quote itself, so each
// one closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'. Empty
// text becomes '', which is still one argument.
std::string Quote(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string ReadBytes(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void WriteText(const std::filesystem::path& file, const std::string& text)
{
    // The temporary stream is closed at the end of the statement, so the text is on disk before a
    // command that reads it can start.
    std::ofstream(file, std::ios::binary) << text;
}

std::filesystem::path TestFolder()
{
    // current_test_info is null outside a running test, so this must be called from SetUp or a
    // test body. Parameterised tests have slashes in their suite and test names, which simply
    // become deeper folders.
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::filesystem::path folder = std::filesystem::path(RENDER_TEST_WORK) / test->test_suite_name() / test->name();
    // Removing the old folder keeps files of an earlier run from satisfying checks on what exists
    // now.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

CommandResult Run(const std::string& command)
{
    const std::filesystem::path scratch = std::filesystem::path(RENDER_TEST_WORK) / "commands";
    std::filesystem::create_directories(scratch);
    // The process id keeps test processes that run at the same time apart. Within one process the
    // next call overwrites both files, so they are read before returning.
    const std::string stem = (scratch / std::to_string(::getpid())).string();
    // The redirections are added at the end of the text, so in a list such as a; b they would
    // catch b alone.
    const int status = std::system((command + " >" + Quote(stem + ".out") + " 2>" + Quote(stem + ".err")).c_str());
    CommandResult result;
    // -1 means that the shell could not be started or did not end by exiting.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = ReadBytes(stem + ".out");
    result.err = ReadBytes(stem + ".err");
    return result;
}

bool Ffmpeg(const std::string& args)
{
    // -y overwrites an existing output and -nostdin keeps ffmpeg from reading the keyboard, so it
    // cannot stop to ask a question.
    const CommandResult r = Run("ffmpeg -hide_banner -loglevel error -nostdin -y " + args);
    if (r.exitCode != 0)
        ADD_FAILURE() << "ffmpeg " << args << "\n" << r.err;
    return r.exitCode == 0;
}

// Tests edit this text as a string: one inserts a section right after the opening brace at index
// 0, others search for the second tone's path with its dStart. Changing the layout or spacing
// breaks those edits.
const char* const kTwoClipTimeline = R"({
  "audio": {
    "SampleRate": 48000, "Channels": 2, "BitsPerSample": 16,
    "sources": [
      { "path": "media/tone.wav", "dStart": 0 },
      { "path": "media/tone.wav", "dStart": 1.0, "Volum": 50 }
    ]
  },
  "video": {
    "Width": 64, "Height": 48, "FrameRate": 25,
    "sources": [
      { "path": "media/a.mkv", "dStart": 0 },
      { "path": "media/b.mkv", "dStart": 1.0 }
    ]
  }
})";

bool MakeTwoClipTimeline(const std::filesystem::path& dir)
{
    std::filesystem::create_directories(dir / "media");
    // 0.8 s at 25 fps is 20 frames, so luma ends at 20 + 8 * 19 = 172 in a.mkv and 182 in b.mkv,
    // inside the limited range of 16 to 235. FFV1 keeps these values exactly. The && chain stops
    // at the first failure, and then no timeline is written.
    const bool made =
        Ffmpeg("-f lavfi -i \"color=c=black:s=64x48:r=25:d=0.8,format=yuv420p,"
               "geq=lum='20+8*N':cb=128:cr=128\" -c:v ffv1 " + Quote(dir / "media/a.mkv")) &&
        Ffmpeg("-f lavfi -i \"color=c=black:s=64x48:r=25:d=0.8,format=yuv420p,"
               "geq=lum='30+8*N':cb=100:cr=160\" -c:v ffv1 " + Quote(dir / "media/b.mkv")) &&
        Ffmpeg("-f lavfi -i \"aevalsrc=0.5*sin(2*PI*1000*t)|0.5*sin(2*PI*1000*t):s=48000:d=0.5\" "
               "-c:a pcm_s16le " + Quote(dir / "media/tone.wav"));
    if (made)
        WriteText(dir / "timeline.json", kTwoClipTimeline);
    return made;
}

nlohmann::json Probe(const std::filesystem::path& file)
{
    // -count_frames makes ffprobe read the streams through and report nb_read_frames, a real count
    // rather than the container's claim. ffprobe gives that number and the durations as JSON
    // strings.
    const CommandResult r =
        Run("ffprobe -v error -count_frames -show_streams -show_format -of json " + Quote(file));
    if (r.exitCode != 0) {
        ADD_FAILURE() << "ffprobe " << file << "\n" << r.err;
        return nlohmann::json::object();
    }
    return nlohmann::json::parse(r.out);
}

std::vector<PlaneMeans> DecodeFrameMeans(const std::filesystem::path& file, int width, int height)
{
    const std::filesystem::path raw = file.string() + ".yuv";
    std::vector<PlaneMeans> frames;
    // Frames as stored: no frame is doubled or dropped to fill a rate.
    if (!Ffmpeg("-i " + Quote(file) + " -fps_mode passthrough -f rawvideo -pix_fmt yuv420p -s " + std::to_string(width) + "x" +
                std::to_string(height) + " " + Quote(raw)))
        return frames;
    const std::string bytes = ReadBytes(raw);
    const std::size_t luma = static_cast<std::size_t>(width) * height;
    // Chroma planes round up for odd sizes. For 64x48, luma is 3072 bytes and each chroma plane 32
    // * 24 = 768, so a frame takes 4608 bytes.
    const std::size_t chroma = static_cast<std::size_t>((width + 1) / 2) * ((height + 1) / 2);
    const std::size_t size = luma + 2 * chroma;
    // A last, incomplete frame is left out. Width and height must be positive, since a frame size
    // of 0 would never advance the loop.
    for (std::size_t at = 0; at + size <= bytes.size(); at += size) {
        auto mean = [&](std::size_t from, std::size_t n) {
            double sum = 0;
            // Without the cast, bytes above 127 would count as negative where char is signed.
            for (std::size_t i = 0; i < n; ++i)
                sum += static_cast<unsigned char>(bytes[at + from + i]);
            return sum / static_cast<double>(n);
        };
        frames.push_back(PlaneMeans{mean(0, luma), mean(luma, chroma), mean(luma + chroma, chroma)});
    }
    return frames;
}

std::vector<std::int16_t> DecodeAudio(const std::filesystem::path& file, int rate, int channels)
{
    const std::filesystem::path raw = file.string() + ".pcm";
    std::vector<std::int16_t> samples;
    if (!Ffmpeg("-i " + Quote(file) + " -f s16le -ac " + std::to_string(channels) + " -ar " + std::to_string(rate) +
                " " + Quote(raw)))
        return samples;
    const std::string bytes = ReadBytes(raw);
    samples.resize(bytes.size() / 2);
    // Samples are put together from low and high byte, so the result does not depend on the
    // machine's byte order. Bytes 00 80 give 0x8000, which is -32768.
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::int16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                               (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
    return samples;
}

double LevelDb(const std::vector<std::int16_t>& samples, int rate, int channels, double from, double to)
{
    // The time is cut to a whole sample frame before it is multiplied by the channels, so the
    // window starts on the first channel: 0.1 s at 48000 Hz stereo is index 4800 * 2 = 9600.
    const auto begin = static_cast<std::size_t>(from * rate) * channels;
    const auto end = std::min(samples.size(), static_cast<std::size_t>(to * rate) * channels);
    double sum = 0;
    for (std::size_t i = begin; i < end; ++i)
        sum += static_cast<double>(samples[i]) * samples[i];
    // An empty window gets the same value as silence, which also avoids dividing by zero and
    // taking the logarithm of 0.
    if (end <= begin || sum == 0)
        return -200.0;
    return 20.0 * std::log10(std::sqrt(sum / static_cast<double>(end - begin)) / 32768.0);
}

std::string Tool(const std::string& args)
{
    // The arguments are added as they are, so callers quote the paths in them.
    return Quote(std::string(RENDER_TOOL)) + " " + args;
}

} // namespace rt
