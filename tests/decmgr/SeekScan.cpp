#include "SeekScan.h"

#include "DecoderSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace dmtest {
namespace {

constexpr int kRate = 48000;
constexpr int kChannels = 2;
// Sample frames compared after each seek.
constexpr std::int64_t kCompared = 2048;
// What a host plays between two seeks.
constexpr std::int64_t kPlayed = 4800;

// Reads frames sample frames (fewer at the end) and returns them.
std::vector<std::int16_t> ReadFrames(SeekablePlayer& player, std::int64_t frames)
{
    std::vector<std::int16_t> out(static_cast<std::size_t>(frames * kChannels));
    std::size_t got = 0;
    while (got < out.size()) {
        const std::int32_t n = player.Read(out.data() + got, static_cast<std::int32_t>(std::min<std::size_t>(out.size() - got, 4096)));
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    out.resize(got);
    return out;
}

// The first sample frame of got that differs from whole's from frame on,
// or -1.
std::int64_t FirstMismatch(const std::vector<std::int16_t>& got, const std::vector<std::int16_t>& whole,
                           std::int64_t frame)
{
    for (std::size_t i = 0; i < got.size(); ++i)
        if (got[i] != whole[static_cast<std::size_t>(frame * kChannels) + i])
            return static_cast<std::int64_t>(i) / kChannels;
    return -1;
}

} // namespace

const std::vector<const char*>& ScanFiles()
{
    static const std::vector<const char*> files{"scan.ogg", "scan.flac", "scan.mp3", "scan.opus", "scan.wav", "scan.oga"};
    return files;
}

void RunSeekScan(const char* file, const std::function<std::unique_ptr<SeekablePlayer>()>& open)
{
    const std::vector<std::int16_t> whole = RawSamples(MediaUtf8(std::string(file) + ".s16"));
    const std::int64_t total = static_cast<std::int64_t>(whole.size()) / kChannels;
    ASSERT_GT(total, 3 * kRate);
    const std::int64_t starts[] = {total - kRate / 10, total / 2, kRate / 10, total};
    const std::int64_t moves[] = {4800, -1, -100, -1024, -4096, -9216, -20000};
    for (const std::int64_t from : starts) {
        std::unique_ptr<SeekablePlayer> player = open();
        ASSERT_TRUE(player) << file;
        // Played from the start up to the position, as a host plays.
        ASSERT_EQ(ReadFrames(*player, from).size(), static_cast<std::size_t>(from * kChannels)) << file;
        for (const std::int64_t move : moves) {
            const std::int64_t target = std::clamp<std::int64_t>(from + move, 0, total);
            for (int attempt = 0; attempt < 2; ++attempt) {
                EXPECT_DOUBLE_EQ(player->Seek(static_cast<double>(target) / kRate), static_cast<double>(target) / kRate)
                    << file << " from " << from << " by " << move;
                const std::vector<std::int16_t> got = ReadFrames(*player, kCompared);
                EXPECT_EQ(static_cast<std::int64_t>(got.size()), std::min(kCompared, total - target) * kChannels)
                    << file << " from " << from << " by " << move;
                EXPECT_EQ(FirstMismatch(got, whole, target), -1)
                    << file << " from " << from << " by " << move << ", seek " << attempt + 1;
            }
            // Back where the host was, playing on into the file.
            player->Seek(static_cast<double>(from) / kRate);
            ReadFrames(*player, kPlayed);
        }
    }
}

} // namespace dmtest
