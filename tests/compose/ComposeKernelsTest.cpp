// The composition's kernel table follows the processor flags' mask: each
// level this machine runs puts that level's forms in use (the reference
// for "reference"), and whole pictures made at every level have the same
// bytes.
#include "ComposeKernels.h"
#include "LumaMatte.h"

#include <QM_SlideDecoder/QM_Compose.h>
#include <common/CpuFeatures.h>

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

using qm::compose::ComposeKernels;
using qm::compose::Planes;

// Restores every flag and the table it gives when a test ends.
class ComposeKernelLevels : public testing::Test {
protected:
    // The mask goes first, because the table is then chosen anew from the flags it lets through.
    // gtest calls this after a failed ASSERT too, so a test that stops halfway does not leave its
    // level in use for the next one.
    void TearDown() override
    {
        qm::SetCpuFlagsMask(~0u);
        qm::compose::InitComposeKernels();
    }
};

TEST_F(ComposeKernelLevels, EachLevelPutsItsFormsInUse)
{
    EXPECT_FALSE(qm::compose::UseComposeCpuLevel("no such level"));
    for (const qm::CpuLevel& level : qm::kCpuLevels) {
        // A level the machine cannot run must be refused rather than put in use, since its
        // instructions would crash the process.
        if (!qm::CpuRuns(level)) {
            EXPECT_FALSE(qm::compose::UseComposeCpuLevel(level.name)) << level.name;
            continue;
        }
        ASSERT_TRUE(qm::compose::UseComposeCpuLevel(level.name));
        const qm::compose::ComposeKernelTable& table = ComposeKernels();
        // Worked out from the level's flags alone, apart from the table in use, so the comparison
        // shows that the switch took effect.
        const qm::compose::ComposeKernelTable wanted = qm::compose::ComposeKernelsFor(level.flags);
        EXPECT_EQ(table.dissolve.run, wanted.dissolve.run) << level.name;
        EXPECT_EQ(table.lumaBlend.run, wanted.lumaBlend.run) << level.name;
        // The names are checked as well, because the comparison above would also hold if both
        // tables gave the same wrong form for the reference level.
        if (std::strcmp(level.name, "reference") == 0) {
            EXPECT_STREQ(table.dissolve.name, "reference");
            EXPECT_STREQ(table.fade.name, "reference");
            EXPECT_STREQ(table.lumaBlend.name, "reference");
            EXPECT_STREQ(table.mixRows.name, "reference");
        }
    }
}

TEST_F(ComposeKernelLevels, PicturesHaveTheSameBytesAtEveryLevel)
{
    const Planes planes{97, 31}; // odd sizes: tails on every plane
    const std::size_t bytes = planes.LumaBytes() + 2 * planes.ChromaBytes();
    // A fixed seed: mt19937 gives the same sequence everywhere, so a failure can be repeated.
    std::mt19937 random(5);
    std::vector<std::uint8_t> a(bytes), b(bytes);
    for (std::size_t i = 0; i < bytes; ++i) {
        a[i] = static_cast<std::uint8_t>(random());
        b[i] = static_cast<std::uint8_t>(random());
    }
    // Made once, outside the lambda, so that every level gets the same matte and a difference can
    // come only from the picture functions.
    const qm::compose::LumaMatte matte = qm::compose::BuiltInMatte(CM_MATTE_CLOCK, false, planes);
    // Makes four pictures one after another in a single buffer, each bytes long, with whichever
    // kernels are in use at the time of the call. One comparison then covers the dissolve, the
    // fade, the luma wipe and the scaled placement.
    const auto made = [&] {
        std::vector<std::uint8_t> out(4 * bytes);
        qm::compose::DissolvePicture(planes, out.data(), a.data(), b.data(), 0.37f);
        qm::compose::FadePicture(planes, out.data() + bytes, a.data(), 23456);
        qm::compose::LumaWipePicture(planes, out.data() + 2 * bytes, a.data(), b.data(), matte,
                                     qm::compose::LumaEdgeAt(0.4f, 0.3));
        qm::compose::PlacePicture(planes, out.data() + 3 * bytes, a.data(), qm::compose::Rect{3.5, 2.0, 60.0, 20.0},
                                  qm::compose::Rect{0.0, 0.0, 97.0, 31.0}, 200);
        return out;
    };
    // The reference has to be in use before made() runs for the first time, as its bytes are what
    // every other level is held to.
    ASSERT_TRUE(qm::compose::UseComposeCpuLevel("reference"));
    const std::vector<std::uint8_t> reference = made();
    for (const qm::CpuLevel& level : qm::kCpuLevels) {
        // Levels this machine cannot run are passed over, so how much is compared depends on the
        // processor.
        if (qm::CpuRuns(level)) {
            ASSERT_TRUE(qm::compose::UseComposeCpuLevel(level.name));
            EXPECT_EQ(made(), reference) << level.name;
        }
    }
}

} // namespace
