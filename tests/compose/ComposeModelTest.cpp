// The composition's model through its C functions: what each refuses, what
// it reports, how tracks stack, and that a seek to any frame shows what
// stepping shows there.
#include "ComposeTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

// Starts from one good format and spoils it one case at a time, so a refusal can only come from
// the value the case changed. The good format itself must still be accepted at the end, which
// shows that the refusals are not blanket ones.
TEST(Create, RefusesFormatsItCannotRender)
{
    const CMOutputFormat good = ct::Format();
    struct Case {
        const char* Name;
        // A plain function pointer is enough because none of the lambdas captures anything.
        void (*Spoil)(CMOutputFormat&);
    } const cases[] = {
        {"width 0", [](CMOutputFormat& f) { f.Width = 0; }},
        {"negative height", [](CMOutputFormat& f) { f.Height = -2; }},
        {"rate 0", [](CMOutputFormat& f) { f.FrameRate = 0.0; }},
        {"rate NaN", [](CMOutputFormat& f) { f.FrameRate = std::nan(""); }},
        {"sample rate 0", [](CMOutputFormat& f) { f.SampleRate = 0; }},
        {"six channels", [](CMOutputFormat& f) { f.Channels = 6; }},
        {"picture too large", [](CMOutputFormat& f) { f.Width = f.Height = 60000; }},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, since a spoilt value carried over would let a later case
        // pass for the wrong reason.
        CMOutputFormat format = good;
        c.Spoil(format);
        // The pointer starts as a non-null dummy that is never dereferenced. Had it started as
        // null, the check below could not tell whether a failing CMCreate clears its output.
        CMComposition* composition = reinterpret_cast<CMComposition*>(&format);
        EXPECT_EQ(CMCreate(&format, &composition), CM_ERROR_ARGUMENT) << c.Name;
        EXPECT_EQ(composition, nullptr) << c.Name;
    }
    CMComposition* composition = nullptr;
    EXPECT_EQ(CMCreate(nullptr, &composition), CM_ERROR_ARGUMENT);
    EXPECT_EQ(CMCreate(&good, nullptr), CM_ERROR_ARGUMENT);
    ASSERT_EQ(CMCreate(&good, &composition), CM_OK);
    CMDestroy(composition);
    // Destroying null must be harmless, so a caller can clean up after a failed create without a
    // test of its own.
    CMDestroy(nullptr);
}

// Builds one composition step by step, with refused calls between the accepted ones. The indices,
// counts and lengths checked along the way therefore also show that a refused call leaves nothing
// behind. The order matters: the first successful read ends the building, so each check on
// building has to come before it, apart from those that expect CM_ERROR_FIXED.
TEST(Build, AnswersEachRefusalWithItsError)
{
    const ct::CompositionPtr owned = ct::Create();
    CMComposition* c = owned.get();
    EXPECT_EQ(CMAddTrack(c, 0), CM_ERROR_ARGUMENT);
    EXPECT_EQ(CMAddTrack(c, 4), CM_ERROR_ARGUMENT);
    EXPECT_EQ(CMAddTrack(nullptr, CM_TRACK_VIDEO), CM_ERROR_ARGUMENT);
    // Tracks of both kinds share one numbering in the order they are added: the audio track gets
    // 1, not 0.
    const int video = CMAddTrack(c, CM_TRACK_VIDEO);
    const int audio = CMAddTrack(c, CM_TRACK_AUDIO);
    EXPECT_EQ(video, 0);
    EXPECT_EQ(audio, 1);

    // The fades sum to 3.5 s, more than the 3 s of a.mp4 (75 frames at 25 a second). Either fade
    // alone would fit.
    CMClipParams fadesTooLong = ct::Placed(0.0);
    fadesTooLong.dFadeIn = 2.0;
    fadesTooLong.dFadeOut = 1.5;
    CMClipParams negativeFade = ct::Placed(0.0);
    negativeFade.dFadeIn = -1.0;
    const std::u16string missing = ct::Path16(ct::Media("missing.mp4"));
    // Both the file and the fade are bad here; the argument error shows that the parameters are
    // judged before the file is.
    EXPECT_EQ(CMAddClip(c, video, missing.c_str(), &negativeFade), CM_ERROR_ARGUMENT);
    EXPECT_EQ(ct::AddClip(c, 7, "a.mp4", ct::Placed(0.0)), CM_ERROR_TRACK);
    EXPECT_EQ(ct::AddClip(c, -1, "a.mp4", ct::Placed(0.0)), CM_ERROR_TRACK);
    EXPECT_EQ(ct::AddClip(c, video, "missing.mp4", ct::Placed(0.0)), CM_ERROR_SOURCE);
    EXPECT_EQ(ct::AddClip(c, video, "a.mp4", fadesTooLong), CM_ERROR_ARGUMENT);
    EXPECT_EQ(CMAddClip(c, video, nullptr, &negativeFade), CM_ERROR_ARGUMENT);

    // Clips a and b share frames 50 to 74, that is 25 frames or 1 s, the room a transition between
    // them has. Clip late shares none with either.
    const int a = ct::AddClip(c, video, "a.mp4", ct::Placed(0.0));       // frames 0 to 74
    const int b = ct::AddClip(c, video, "b.mp4", ct::Placed(2.0));       // 50 to 124
    const int late = ct::AddClip(c, video, "b.mp4", ct::Placed(10.0));   // 250 to 324
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(late, 2);
    // A dissolve of 1.0 s fills the shared second exactly and is accepted, 1.1 s exceeds it, and
    // 0.01 s is only a quarter of a frame.
    const CMTransitionParams dissolve = ct::Through(CM_TRANSITION_DISSOLVE, 1.0);
    const CMTransitionParams crossfade = ct::Through(CM_CROSSFADE_LINEAR, 0.5);
    const CMTransitionParams tooLong = ct::Through(CM_TRANSITION_DISSOLVE, 1.1);
    const CMTransitionParams tooShort = ct::Through(CM_TRANSITION_DISSOLVE, 0.01);
    EXPECT_EQ(CMAddTransition(c, video, a, b, &crossfade), CM_ERROR_ARGUMENT);
    EXPECT_EQ(CMAddTransition(c, audio, a, b, &dissolve), CM_ERROR_ARGUMENT);
    EXPECT_EQ(CMAddTransition(c, 9, a, b, &dissolve), CM_ERROR_TRACK);
    EXPECT_EQ(CMAddTransition(c, video, a, 3, &dissolve), CM_ERROR_CLIP);
    EXPECT_EQ(CMAddTransition(c, video, a, a, &dissolve), CM_ERROR_CLIP);
    EXPECT_EQ(CMAddTransition(c, video, b, a, &dissolve), CM_ERROR_TRANSITION);
    EXPECT_EQ(CMAddTransition(c, video, a, b, &tooLong), CM_ERROR_TRANSITION);
    EXPECT_EQ(CMAddTransition(c, video, a, b, &tooShort), CM_ERROR_TRANSITION);
    EXPECT_EQ(CMAddTransition(c, video, a, late, &dissolve), CM_ERROR_TRANSITION);
    EXPECT_EQ(CMAddTransition(c, video, a, b, nullptr), CM_ERROR_ARGUMENT);
    EXPECT_EQ(CMAddTransition(c, video, a, b, &dissolve), CM_OK);
    // The same call that has just succeeded is refused, as the pair already has its transition.
    EXPECT_EQ(CMAddTransition(c, video, a, b, &dissolve), CM_ERROR_TRANSITION);
    // Clips are numbered within their track, so this one is 0 although the video track already
    // holds three.
    EXPECT_EQ(ct::AddClip(c, audio, "a.wav", ct::Placed(0.5)), 0);

    CMInfo info{};
    EXPECT_EQ(CMGetInfo(c, nullptr), CM_ERROR_ARGUMENT);
    ASSERT_EQ(CMGetInfo(c, &info), CM_OK);
    // The last clip ends the picture: 250 + 75 = 325 frames. The sound is counted apart, 0.5 s
    // before a.wav and its 2 s: 2.5 x 48000 = 120000 samples per channel.
    EXPECT_EQ(info.TotalFrames, 325);
    EXPECT_EQ(info.TotalSamples, 120000);
    EXPECT_EQ(info.VideoTracks, 1);
    EXPECT_EQ(info.AudioTracks, 1);

    const SDBitmapInfoHeader* picture = nullptr;
    EXPECT_EQ(CMReadVideoFrame(c, 325, &picture), CM_ERROR_ARGUMENT);
    EXPECT_EQ(picture, nullptr);
    EXPECT_EQ(CMReadVideoFrame(c, -1, &picture), CM_ERROR_ARGUMENT);
    EXPECT_EQ(CMReadVideoFrame(c, 0, nullptr), CM_ERROR_ARGUMENT);
    EXPECT_EQ(CMReadVideoFrame(c, 200, &picture), 200);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->biWidth, ct::kWidth);
    EXPECT_EQ(picture->biSizeImage, SDYV12ImageBytes(ct::kWidth, ct::kHeight));
    // Frame 200 lies in a gap: black.
    EXPECT_EQ(SDFramePixels(picture)[0], 16);

    // The first read fixed the composition.
    EXPECT_EQ(CMAddTrack(c, CM_TRACK_VIDEO), CM_ERROR_FIXED);
    EXPECT_EQ(ct::AddClip(c, video, "a.mp4", ct::Placed(0.0)), CM_ERROR_FIXED);
    // Clips b and late share no frames, which earlier meant CM_ERROR_TRANSITION for a and late;
    // once the composition is fixed, that error comes first.
    EXPECT_EQ(CMAddTransition(c, video, b, late, &dissolve), CM_ERROR_FIXED);

    std::int16_t samples[8] = {};
    EXPECT_EQ(CMReadAudio(c, samples, -1), CM_ERROR_ARGUMENT);
    EXPECT_EQ(CMReadAudio(c, nullptr, 4), CM_ERROR_ARGUMENT);
    EXPECT_EQ(CMSeekAudio(c, 120001), CM_ERROR_ARGUMENT);
    EXPECT_EQ(CMSeekAudio(c, -1), CM_ERROR_ARGUMENT);
    // Two samples per channel remain from here, so a request for 4 gives 2, and the next gives 0
    // as the end and not an error.
    EXPECT_EQ(CMSeekAudio(c, 119998), CM_OK);
    EXPECT_EQ(CMReadAudio(c, samples, 4), 2);
    EXPECT_EQ(CMReadAudio(c, samples, 4), 0);
}

// Reads one frame and copies its pixels out, so that pictures from different reads can be
// compared. A failed read gives an empty vector.
std::vector<std::uint8_t> Pixels(CMComposition* composition, int frame)
{
    const SDBitmapInfoHeader* picture = nullptr;
    if (CMReadVideoFrame(composition, frame, &picture) != frame)
        return {};
    return std::vector<std::uint8_t>(SDFramePixels(picture), SDFramePixels(picture) + picture->biSizeImage);
}

// A higher track covers the lower where it has a clip, lets it show through
// its gaps, and black shows where neither has one.
TEST(Tracks, HigherTracksCoverLowerOnes)
{
    const ct::CompositionPtr stacked = ct::Create();
    const int lower = CMAddTrack(stacked.get(), CM_TRACK_VIDEO);
    const int upper = CMAddTrack(stacked.get(), CM_TRACK_VIDEO);
    ct::AddClip(stacked.get(), lower, "a.mp4", ct::Placed(0.0));          // frames 0 to 74
    ct::AddClip(stacked.get(), upper, "b.mp4", ct::Placed(1.0, 2.0));     // 25 to 49
    // Each clip alone, at the same place as in the stack, serves as the reference picture.
    const ct::CompositionPtr lowerAlone = ct::Create();
    ct::AddClip(lowerAlone.get(), CMAddTrack(lowerAlone.get(), CM_TRACK_VIDEO), "a.mp4", ct::Placed(0.0));
    const ct::CompositionPtr upperAlone = ct::Create();
    ct::AddClip(upperAlone.get(), CMAddTrack(upperAlone.get(), CM_TRACK_VIDEO), "b.mp4", ct::Placed(1.0, 2.0));
    // The frames lie on both sides of each edge of the upper clip, 24 and 25, 49 and 50, plus the
    // first and last of the lower one.
    for (const int frame : {0, 24, 25, 49, 50, 74}) {
        const bool covered = frame >= 25 && frame < 50;
        EXPECT_EQ(Pixels(stacked.get(), frame), Pixels(covered ? upperAlone.get() : lowerAlone.get(), frame))
            << "frame " << frame;
    }
    const std::vector<std::uint8_t> gap = Pixels(upperAlone.get(), 10);
    // The check below walks a whole luma plane, so an empty result has to stop the test first.
    ASSERT_FALSE(gap.empty());
    // Only the luma plane is checked, the first width x height bytes, where 16 is black in video
    // range.
    EXPECT_TRUE(std::all_of(gap.begin(), gap.begin() + ct::kWidth * ct::kHeight, [](std::uint8_t y) { return y == 16; }));
}

// Two tracks with a dissolve, a wipe, fades, overlapping clips without a
// transition and gaps: every frame read in a random order, and after
// seeks, is the frame that reading from 0 gave.
TEST(Seek, AnyFrameShowsWhatSteppingShows)
{
    const ct::CompositionPtr composition = ct::Create();
    const int lower = CMAddTrack(composition.get(), CM_TRACK_VIDEO);
    const int upper = CMAddTrack(composition.get(), CM_TRACK_VIDEO);
    CMClipParams faded = ct::Placed(0.0);
    faded.dFadeIn = 0.4;
    const int a = ct::AddClip(composition.get(), lower, "a.mp4", faded);
    // 2.2 s is frame 55, so b overlaps the last 20 frames of a; the 0.6 s dissolve takes 15 of
    // them and leaves some overlap without a transition.
    CMClipParams trimmed = ct::Placed(2.2);
    trimmed.dTrimFrom = 0.52;
    trimmed.dFadeOut = 0.5;
    const int b = ct::AddClip(composition.get(), lower, "b.mp4", trimmed);
    const int c = ct::AddClip(composition.get(), lower, "a.mp4", ct::Placed(4.0, 5.5));
    const CMTransitionParams dissolve = ct::Through(CM_TRANSITION_DISSOLVE, 0.6);
    const CMTransitionParams wipe = ct::Through(CM_TRANSITION_WIPE_DOWN, 0.3);
    ASSERT_EQ(CMAddTransition(composition.get(), lower, a, b, &dissolve), CM_OK);
    ASSERT_EQ(CMAddTransition(composition.get(), lower, b, c, &wipe), CM_OK);
    ct::AddClip(composition.get(), upper, "b.mp4", ct::Placed(1.0, 1.6));
    // Begins after the lower track has ended at 5.5 s, which leaves a gap of black and makes this
    // clip set the total length.
    ct::AddClip(composition.get(), upper, "a.mp4", ct::Placed(6.5, 7.0));
    const auto stepped = ct::ReadAllFrames(composition.get());
    ASSERT_EQ(stepped.size(), 176u);
    std::vector<int> order(stepped.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = int(i);
    // The fixed seed repeats the same order on each run, so a failure can be reproduced.
    std::shuffle(order.begin(), order.end(), std::mt19937(5));
    for (const int frame : order)
        ASSERT_EQ(Pixels(composition.get(), frame), stepped[std::size_t(frame)]) << "frame " << frame;
    // Stepping on after a seek continues the same frames.
    for (int frame = 60; frame < 120; ++frame)
        ASSERT_EQ(Pixels(composition.get(), frame), stepped[std::size_t(frame)]) << "frame " << frame;
}

} // namespace
