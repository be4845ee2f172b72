// The decoder manager keeps what scanning an audio file taught it, for the
// next description or opening of the same file. A file rewritten in place
// (the same path and inode) must be scanned again, and what is kept must
// describe and play exactly as a fresh scan does, from any thread.
#include "DecoderSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <ostream>
#include <thread>

using namespace dmtest;

namespace {

struct Rewrite {
    const char* first;
    const char* second;
};

// Each path the manager finds its length by: a declared length that
// lossless audio fills (WAV), a decoded tail against the declared end (MP3
// info tag, Ogg), and every packet read when nothing is declared (ADTS),
// against an MP4 edit list.
const Rewrite kRewrites[] = {
    {"tone.mp3", "gapless_vbr.mp3"},
    {"tone.ogg", "gapless.ogg"},
    {"tone.aac", "gapless.m4a"},
    {"tone.wav", "mono.wav"},
};

void PrintTo(const Rewrite& r, std::ostream* os)
{
    *os << r.first << " then " << r.second;
}

std::string Bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes over the file's contents, keeping its inode.
void Overwrite(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

ino_t Inode(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

AudioInfo Described(const std::u16string& path)
{
    AudioInfo info{};
    EXPECT_EQ(GetAudioFileInfo(path.c_str(), &info, 0), SD_FILE_INFO_OK);
    return info;
}

bool SameInfo(const AudioInfo& a, const AudioInfo& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

struct Played {
    AudioInfo info{};
    std::vector<std::int16_t> samples;
};

Played Play(const std::u16string& path)
{
    Played played;
    AudioPtr decoder = OpenAudio(path);
    EXPECT_TRUE(decoder);
    if (decoder) {
        played.info = *decoder->GetAudioInfo();
        played.samples = ReadAll(*decoder);
    }
    return played;
}

class RewrittenFile : public testing::TestWithParam<Rewrite> {};

TEST_P(RewrittenFile, IsScannedAgainWhenDescribedOrPlayed)
{
    const Rewrite& r = GetParam();
    const std::string path = testing::TempDir() + "rewritten_" + r.second;
    const std::u16string wide(path.begin(), path.end());
    const std::string firstBytes = Bytes(MediaUtf8(r.first));
    const std::string secondBytes = Bytes(MediaUtf8(r.second));
    const Played first = Play(Media(r.first));
    const Played second = Play(Media(r.second));
    ASSERT_NE(first.info.Duration, second.info.Duration);

    Overwrite(path, firstBytes);
    const ino_t inode = Inode(path);
    EXPECT_TRUE(SameInfo(Described(wide), first.info));
    // Described, then changed before it plays.
    Overwrite(path, secondBytes);
    ASSERT_EQ(Inode(path), inode);
    const Played played = Play(wide);
    EXPECT_TRUE(SameInfo(played.info, second.info)) << played.info.Duration;
    EXPECT_EQ(played.samples, second.samples);
    EXPECT_TRUE(SameInfo(Described(wide), second.info));
    // Played, then changed back before it is described and played again.
    Overwrite(path, firstBytes);
    ASSERT_EQ(Inode(path), inode);
    EXPECT_TRUE(SameInfo(Described(wide), first.info));
    const Played again = Play(wide);
    EXPECT_TRUE(SameInfo(again.info, first.info));
    EXPECT_EQ(again.samples, first.samples);
    std::remove(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(Formats, RewrittenFile, testing::ValuesIn(kRewrites),
                         [](const testing::TestParamInfo<Rewrite>& info) {
                             std::string name = info.param.first;
                             std::replace(name.begin(), name.end(), '.', '_');
                             return name;
                         });

// Clips open their decoders on worker threads while adds describe files on
// the host's: every answer is the one a lone thread gets.
TEST(AudioScanCache, ThreadsDescribingAndOpeningAtOnceGetTheSameAnswers)
{
    const char* files[] = {"tone.mp3", "tone.ogg", "tone.aac", "gapless.m4a", "noise.flac", "tone.webm"};
    std::vector<AudioInfo> expected;
    for (const char* f : files)
        expected.push_back(Described(Media(f)));
    std::vector<int> wrong(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 6; ++round)
                for (std::size_t i = 0; i < std::size(files); ++i) {
                    const std::size_t k = (i + static_cast<std::size_t>(t)) % std::size(files);
                    AudioInfo info{};
                    if (GetAudioFileInfo(Media(files[k]).c_str(), &info, 0) != SD_FILE_INFO_OK
                        || !SameInfo(info, expected[k]))
                        ++wrong[t];
                    AudioPtr decoder = OpenAudio(Media(files[k]), 0, 1);
                    if (!decoder || !SameInfo(*decoder->GetAudioInfo(), expected[k]))
                        ++wrong[t];
                }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

} // namespace
