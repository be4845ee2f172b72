#include "SeekScan.h"

#include "DecoderSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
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

// Where got first differs from whole's samples from frame on by more than
// tolerance: the frame after the seek and the two samples; empty when
// nowhere.
std::string Mismatch(const std::vector<std::int16_t>& got, const std::vector<std::int16_t>& whole,
                     std::int64_t frame, int tolerance)
{
    for (std::size_t i = 0; i < got.size(); ++i) {
        const std::int16_t due = whole[static_cast<std::size_t>(frame * kChannels) + i];
        if (std::abs(got[i] - due) > tolerance)
            return "frame " + std::to_string(i / kChannels) + " after it: " + std::to_string(got[i]) + " for "
                 + std::to_string(due);
    }
    return {};
}

} // namespace

const std::vector<ScanFile>& ScanFiles()
{
    static const std::vector<ScanFile> files{{"scan.ogg", 0}, {"scan.oga", 0}, {"scan.flac", 0},
                                             {"scan.mp3", 0}, {"scan.opus", 1}, {"scan.wav", 0}};
    return files;
}

void RunSeekScan(const ScanFile& scan, const std::function<std::unique_ptr<SeekablePlayer>()>& open)
{
    const char* file = scan.file;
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
                EXPECT_EQ(Mismatch(got, whole, target, scan.tolerance), "")
                    << file << " from " << from << " by " << move << ", seek " << attempt + 1;
            }
            // Back where the host was, playing on into the file.
            player->Seek(static_cast<double>(from) / kRate);
            ReadFrames(*player, kPlayed);
        }
    }
}

} // namespace dmtest
