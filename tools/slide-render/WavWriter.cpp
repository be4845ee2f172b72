// 16-bit PCM WAV: a RIFF header whose sizes are filled in when the file is
// complete.
#include "MediaWriter.h"

#include <cerrno>
#include <fstream>
#include <limits>
#include <vector>

namespace render {

namespace {

// 12 bytes of RIFF and WAVE, 8 + 16 for the fmt chunk and 8 for the data chunk's head; it must
// match what WriteHeader puts out.
constexpr std::uint64_t kHeaderBytes = 44;

// Lowest byte first, independent of the machine's byte order: 44100 (0xAC44) in 4 bytes becomes 44
// AC 00 00.
void PutLe(std::ofstream& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.put(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// The constructor writes a header with a data size of 0, WriteAudio appends samples and counts
// their bytes, and Finish overwrites the header with the final sizes. Until Finish has run, the
// header describes an empty file.
class WavWriter final : public MediaWriter {
public:
    WavWriter(const std::filesystem::path& path, const AudioStreamFormat& format)
        : out_(path, std::ios::binary | std::ios::trunc), format_(format)
    {
        if (out_)
            WriteHeader(0);
    }

    bool Opened() const { return static_cast<bool>(out_); }

    int PictureWidth() const override { return 0; }
    int PictureHeight() const override { return 0; }

    bool WriteVideo(const AVFrame&, std::int64_t) override { return Fail("a WAV file holds no video"); }

    // count is the number of 16-bit values over all channels, not of sample frames.
    bool WriteAudio(const std::int16_t* samples, std::int32_t count) override
    {
        // Widened before the multiplication, so that a large count cannot overflow 32 bits.
        const std::uint64_t bytes = static_cast<std::uint64_t>(count) * 2;
        // Tested before anything is written. It keeps dataBytes_ small enough for the 32-bit cast
        // in Finish and for the 36 + dataBytes sum in WriteHeader.
        if (kHeaderBytes + dataBytes_ + bytes > std::numeric_limits<std::uint32_t>::max())
            return Fail("the audio is too long for a WAV file (4 GiB)");
        buffer_.resize(static_cast<std::size_t>(bytes));
        for (std::int32_t i = 0; i < count; ++i) {
            // Through uint16_t the shift below works on the plain bit pattern: -2 becomes 0xFFFE
            // and is stored as FE FF.
            const auto sample = static_cast<std::uint16_t>(samples[i]);
            buffer_[2 * static_cast<std::size_t>(i)] = static_cast<char>(sample & 0xFF);
            buffer_[2 * static_cast<std::size_t>(i) + 1] = static_cast<char>(sample >> 8);
        }
        // The stream keeps no reason of its own: the failed write's errno.
        errno = 0;
        out_.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
        dataBytes_ += bytes;
        return out_ ? true : Fail(WriteFailure("WAV", errno));
    }

    bool Finish() override
    {
        errno = 0;
        // The new header has the same length as the first one, so it replaces those bytes exactly
        // and the samples after it stay untouched.
        out_.seekp(0);
        WriteHeader(static_cast<std::uint32_t>(dataBytes_));
        // Closing flushes what is still buffered, so a full disk may show only here; the stream is
        // therefore tested afterwards.
        out_.close();
        return out_ ? true : Fail(WriteFailure("WAV", errno));
    }

private:
    void WriteHeader(std::uint32_t dataBytes)
    {
        const std::uint32_t channels = static_cast<std::uint32_t>(format_.channels);
        const std::uint32_t rate = static_cast<std::uint32_t>(format_.sampleRate);
        out_.write("RIFF", 4);
        // The RIFF size leaves out its own tag and size field, 44 - 8 = 36: with 1000 bytes of
        // samples it is 1036.
        PutLe(out_, 36 + dataBytes, 4);
        out_.write("WAVEfmt ", 8);
        PutLe(out_, 16, 4);             // size of the fmt chunk
        PutLe(out_, 1, 2);              // PCM
        PutLe(out_, channels, 2);
        PutLe(out_, rate, 4);
        // Bytes per second: 48000 Hz in stereo gives 48000 * 2 * 2 = 192000.
        PutLe(out_, rate * channels * 2, 4);
        PutLe(out_, channels * 2, 2);   // bytes per sample frame
        PutLe(out_, 16, 2);             // bits per sample
        out_.write("data", 4);
        PutLe(out_, dataBytes, 4);
    }

    std::ofstream out_;
    AudioStreamFormat format_;
    std::uint64_t dataBytes_ = 0;
    // Kept between calls so that its memory is reused.
    std::vector<char> buffer_;
};

} // namespace

std::unique_ptr<MediaWriter> OpenWavWriter(const std::filesystem::path& path, const AudioStreamFormat& audio,
                                           std::string& error)
{
    // Checked before the writer is made, because its constructor already truncates an existing
    // file.
    if (audio.channels <= 0 || audio.channels > 65535 || audio.sampleRate <= 0) {
        error = "a WAV file cannot hold " + std::to_string(audio.channels) + " channels at " +
                std::to_string(audio.sampleRate) + " Hz";
        return nullptr;
    }
    auto writer = std::make_unique<WavWriter>(path, audio);
    if (!writer->Opened()) {
        error = "cannot create '" + path.u8string() + "'";
        return nullptr;
    }
    return writer;
}

} // namespace render
