// What the slide holds, seen from inside (its sources are compiled into
// this test): the mix buffer's growth and the cost of sources not reached.
#include "AudioTestSupport.h"

#include "audio/AudioSlide.h"

#include <gtest/gtest.h>

namespace {

using namespace audiotest;

TEST(AudioSlideBuffers, MixBufferGrowsOnceToTwiceALargerRequest)
{
    qm::AudioSlide slide(Format(44100, 2));
    EXPECT_EQ(slide.MixBufferLen(), 131072);
    Samples buffer(200000);
    slide.GetNextSamples(buffer.data(), 200000);
    EXPECT_EQ(slide.MixBufferLen(), 400000);
    slide.GetNextSamples(buffer.data(), 200000);
    EXPECT_EQ(slide.MixBufferLen(), 400000);
}

TEST(AudioSlideBuffers, AMixBufferThatCannotGrowKeepsTheOldOne)
{
    qm::AudioSlide slide(Format(44100, 2));
    Samples buffer(4);
    EXPECT_EQ(slide.GetNextSamples(buffer.data(), 1 << 30), 0);
    EXPECT_EQ(slide.MixBufferLen(), 131072);
}

TEST(AudioSlideBuffers, SourcesNotYetReachedHoldNoClip)
{
    fake::AddAudioFile(u"a.wav", File(44100, 2, 1.0));
    qm::AudioSlide slide(Format(44100, 2));
    const AudioSourceParams first = Source(0.0);
    ASSERT_EQ(slide.AddAudioSource(u"a.wav", &first), 1);
    for (int i = 1; i < 1000; ++i) {
        const AudioSourceParams p = Source(i * 0.5);
        ASSERT_EQ(slide.AddAudioSource(u"a.wav", &p), 1);
    }
    // A source costs its description and its path; buffers, converters and
    // decoders exist only once its clip is reached.
    static_assert(sizeof(qm::AudioClipSource) < 512, "a source's description stays small");
    EXPECT_EQ(slide.LiveClips(), 0u);
    Samples buffer(4096);
    slide.GetNextSamples(buffer.data(), 4096);
    EXPECT_EQ(slide.LiveClips(), 1u);
    EXPECT_EQ(fake::AudioDecoders().size(), 1u);
}

} // namespace
