/*
 * Builds media paths, opens decoders under owning pointers and turns their output into plain
 * vectors and numbers that tests can compare. OpenAudio and OpenVideo hand the created decoder to
 * a pointer whose closer ends it, so a test never closes one itself. The file readers load a whole
 * file at once and give an empty vector when it cannot be opened.
 */
#include "DecoderSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace dmtest {

std::string MediaUtf8(const std::string& name)
{
    return std::string(QM_TEST_MEDIA_DIR) + "/" + name;
}

std::u16string Media(const std::string& name)
{
    const std::string utf8 = MediaUtf8(name);
    return std::u16string(utf8.begin(), utf8.end()); // the media directory is ASCII
}

void AudioCloser::operator()(AudioDecoder* d) const
{
    // Close comes before the destroy call, which ends the object's life. A unique_ptr skips its
    // deleter when empty, so d is never null here.
    d->Close();
    DestroyAudioDecoder(d);
}

void VideoCloser::operator()(VideoDecoder* d) const
{
    d->Close();
    DestroyVideoDecoder(d);
}

AudioPtr OpenAudio(const std::u16string& path, std::int32_t track, std::int32_t mode)
{
    std::int32_t typeAndTrack[2] = {0, track};
    return AudioPtr(CreateAudioDecoder(path.c_str(), typeAndTrack, 0, mode));
}

VideoPtr OpenVideo(const std::u16string& path, std::int32_t track, std::int32_t mode)
{
    std::int32_t typeTrackSubtitle[3] = {0, track, 0};
    return VideoPtr(CreateVideoDecoder(path.c_str(), typeTrackSubtitle, 0, mode));
}

std::vector<std::int16_t> ReadAll(AudioDecoder& decoder, std::int32_t chunk)
{
    std::vector<std::int16_t> all;
    std::vector<std::int16_t> block(static_cast<std::size_t>(chunk));
    for (;;) {
        const std::int32_t n = decoder.GetNextSamples(block.data(), chunk);
        all.insert(all.end(), block.begin(), block.begin() + n);
        // Only a short block ends the loop: 8192 samples read in blocks of 4096 take a third call,
        // which returns 0.
        if (n < chunk)
            return all;
    }
}

int FrameIdentity(const SDBitmapInfoHeader* frame)
{
    if (frame == nullptr)
        return -1;
    const int w = frame->biWidth;
    const int h = frame->biHeight;
    const std::uint8_t* y = SDFramePixels(frame);
    // The V plane comes straight after Y and before U; the chroma planes round odd sizes up.
    const std::uint8_t* v = y + w * h;
    const std::uint8_t* u = v + ((w + 1) / 2) * ((h + 1) / 2);
    const int centreY = y[(h / 2) * w + w / 2];
    const int centreU = u[(h / 4) * ((w + 1) / 2) + w / 4];
    const int centreV = v[(h / 4) * ((w + 1) / 2) + w / 4];
    if (std::abs(centreV - 128) > 3)
        return -1;
    // Luma and U each carry one base-25 digit in steps of 8 from 16: Y 40 and U 24 give low 3 and
    // high 1, so frame 28. A value 4 off, halfway between two steps, is rejected rather than
    // rounded to a neighbour.
    const long low = std::lround((centreY - 16) / 8.0);
    const long high = std::lround((centreU - 16) / 8.0);
    if (std::abs(centreY - (16 + 8 * low)) > 3 || std::abs(centreU - (16 + 8 * high)) > 3)
        return -1;
    return static_cast<int>(high * 25 + low);
}

std::vector<const char*> SeekMedia()
{
    std::vector<const char*> files{"seek_h264.ts", "seek_mpeg2.ts", "seek_vp9.webm", "seek_mpeg4.avi"};
#ifndef _WIN32
    // The Windows build's FFmpeg decodes the formats the manager documents
    // for it (scripts/build-ffmpeg-windows.sh), HEVC not among them.
    files.insert(files.begin(), {"seek_hevc.ts", "seek_hevc.mp4", "seek_hevc.mkv"});
#endif
    return files;
}

std::string FileTestName(const char* file)
{
    // GoogleTest allows only letters, digits and underscores in parameter names, so the dot must
    // go.
    std::string name = file;
    std::replace(name.begin(), name.end(), '.', '_');
    return name;
}

std::vector<std::int16_t> WavSamples(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The chunks start after the 12-byte RIFF/WAVE header.
    std::size_t at = 12;
    while (at + 8 <= bytes.size()) {
        std::uint32_t size = 0;
        std::memcpy(&size, &bytes[at + 4], 4);
        if (std::memcmp(&bytes[at], "data", 4) == 0) {
            std::vector<std::int16_t> samples(size / 2);
            std::memcpy(samples.data(), &bytes[at + 8], samples.size() * 2);
            return samples;
        }
        // Chunks are padded to an even length that their size leaves out: a size of 5 advances 14
        // bytes.
        at += 8 + size + (size & 1);
    }
    return {};
}

std::vector<std::int16_t> RawSamples(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // An odd last byte is dropped.
    std::vector<std::int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

long FirstLoud(const std::vector<std::int16_t>& interleaved, int channels, int level)
{
    for (std::size_t i = 0; i < interleaved.size(); i += static_cast<std::size_t>(channels))
        if (std::abs(interleaved[i]) >= level)
            return static_cast<long>(i / static_cast<std::size_t>(channels));
    return -1;
}

} // namespace dmtest
