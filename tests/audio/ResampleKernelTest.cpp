// Each of the converter's vector kernels this machine runs against the plain
// reference, for equal bytes, on random taps and samples, with exact and
// interpolated phases, one or two planes, frame counts that do and do not fill the kernels'
// groups of four, steps that keep four frames on one source frame, within
// one vector of samples or beyond it, and sums beyond 16 bits that must
// clamp. Each kernel gives a frame the same bytes wherever a run splits.
// And each kernel reads nothing outside the rows and the frames'
// windows: both end at inaccessible pages.
#include "audio/ResampleKernel.h"

#include "KernelForms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#if defined(_WIN32)
#ifndef NOMINMAX  // libstdc++'s mingw configuration defines it already
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace {

using qm::FilterRun;

void ExpectMatchesTheReference(qm::FilterFramesFn frames, const char* name)
{
    std::mt19937 rng(17);
    std::uniform_int_distribution<int> sample(-32768, 32767);
    constexpr std::int64_t kOutRate = 147;
    for (std::int64_t count : {std::int64_t {700}, std::int64_t {3}}) {
        for (std::int64_t wholeStep : {0, 1, 2, 7}) {
            for (std::int32_t rowLength : {16, 32, 144, 272}) {
                for (bool exact : {true, false}) {
                    for (float spread : {0.002f, 0.05f}) { // sums within range, and far beyond it
                        const std::int32_t phases = exact ? static_cast<std::int32_t>(kOutRate) : 64;
                        std::uniform_real_distribution<float> tap(-spread, spread);
                        std::vector<float> rows(static_cast<std::size_t>((phases + 1) * rowLength));
                        for (float& t : rows)
                            t = tap(rng);
                        std::vector<float> left(static_cast<std::size_t>((wholeStep + 1) * count + rowLength + 3));
                        std::vector<float> right(left.size());
                        for (std::size_t i = 0; i < left.size(); ++i) {
                            left[i] = static_cast<float>(sample(rng));
                            right[i] = static_cast<float>(sample(rng));
                        }
                        for (std::int32_t planes : {1, 2}) {
                            const FilterRun run {{left.data(), right.data()},
                                                 planes,
                                                 2,
                                                 rows.data(),
                                                 rowLength,
                                                 exact,
                                                 phases,
                                                 kOutRate,
                                                 wholeStep,
                                                 13};
                            std::vector<std::int16_t> fast(2 * count), ref(2 * count);
                            std::int64_t fastOffset = 3, fastFrac = 100, refOffset = 3, refFrac = 100;
                            frames(run, fastOffset, fastFrac, fast.data(), count);
                            qm::FilterFramesReference(run, refOffset, refFrac, ref.data(), count);
                            const auto what = std::string(name) + ", " + std::to_string(count) + " frames, step " +
                                std::to_string(wholeStep) + ", " + std::to_string(rowLength) + " taps, " +
                                (exact ? "exact" : "interpolated") + ", " + std::to_string(planes) + " planes";
                            EXPECT_EQ(fastOffset, refOffset) << what;
                            EXPECT_EQ(fastFrac, refFrac) << what;
                            // Every form sums in the reference's order: the bytes
                            // do not depend on the processor.
                            for (std::size_t i = 0; i < fast.size(); ++i)
                                ASSERT_EQ(fast[i], ref[i]) << what << ", sample " << i;
                            if (planes == 1) {
                                for (std::int64_t k = 0; k < count; ++k)
                                    ASSERT_EQ(fast[2 * k], fast[2 * k + 1]) << what;
                            }
                        }
                    }
                }
            }
        }
    }
}

TEST(ResampleKernel, VectorFormMatchesTheReference)
{
    ExpectMatchesTheReference(&qm::FilterFrames, qm::FilterKernelName());
}

TEST(ResampleKernel, EveryFormThisMachineRunsMatchesTheReference)
{
    const auto kernels = FormsThisMachineRuns(&qm::AudioKernelTable::filter);
    const auto n = static_cast<std::int32_t>(kernels.size());
    ASSERT_GE(n, 1);
    EXPECT_STREQ(kernels[0].name, qm::FilterKernelName());
    EXPECT_STREQ(kernels[n - 1].name, "reference");
    for (std::int32_t i = 0; i + 1 < n; ++i)
        ExpectMatchesTheReference(kernels[i].run, kernels[i].name);
}

// A form's result for a frame depends on the frame alone: the groups a
// form computes together start wherever a run starts, so a run split
// anywhere, into runs of any length, must give the bytes one run gives, or
// the converter's stream would depend on how a host splits its reads.
// Steps of 0, 1 and 2 source frames (plus the fraction) keep groups within
// one vector of samples, 7 takes them beyond it.
TEST(ResampleKernel, EveryFormGivesAFrameTheSameBytesWhereverARunSplits)
{
    const auto kernels = FormsThisMachineRuns(&qm::AudioKernelTable::filter);
    const auto n = static_cast<std::int32_t>(kernels.size());
    constexpr std::int64_t kOutRate = 147, kCount = 600;
    std::mt19937 rng(23);
    // Samples near full scale and rows that sum to 0: the partial sums are
    // far larger than the result, so that a sum in another order rounds the
    // other way often.
    std::uniform_real_distribution<float> tap(-1.0f, 1.0f);
    std::uniform_real_distribution<float> sample(27000.0f, 32767.0f);
    for (std::int64_t wholeStep : {0, 1, 2, 7}) {
        for (std::int32_t rowLength : {16, 80}) {
            for (bool exact : {true, false}) {
                const std::int32_t phases = exact ? static_cast<std::int32_t>(kOutRate) : 64;
                std::vector<float> rows(static_cast<std::size_t>((phases + 1) * rowLength));
                for (std::size_t row = 0; row < rows.size(); row += static_cast<std::size_t>(rowLength)) {
                    float sum = 0.0f;
                    for (std::int32_t i = 0; i < rowLength; ++i)
                        sum += rows[row + i] = tap(rng);
                    for (std::int32_t i = 0; i < rowLength; ++i)
                        rows[row + i] -= sum / static_cast<float>(rowLength);
                }
                std::vector<float> left(static_cast<std::size_t>((wholeStep + 1) * kCount + rowLength));
                std::vector<float> right(left.size());
                for (std::size_t i = 0; i < left.size(); ++i) {
                    left[i] = sample(rng);
                    right[i] = sample(rng);
                }
                for (std::int32_t planes : {1, 2}) {
                    const FilterRun run {{left.data(), right.data()}, planes, 2, rows.data(), rowLength, exact, phases,
                                         kOutRate, wholeStep, 13};
                    for (std::int32_t i = 0; i < n; ++i) {
                        std::vector<std::int16_t> whole(2 * kCount), split(2 * kCount);
                        std::int64_t offset = 0, frac = 100;
                        kernels[i].run(run, offset, frac, whole.data(), kCount);
                        offset = 0;
                        frac = 100;
                        std::int64_t done = 0;
                        for (std::int64_t part = 0; done < kCount; ++part) {
                            const std::int64_t length = std::min<std::int64_t>(1 + part % 6, kCount - done);
                            kernels[i].run(run, offset, frac, split.data() + 2 * done, length);
                            done += length;
                        }
                        const auto what = std::string(kernels[i].name) + ", step " + std::to_string(wholeStep) + ", " +
                            std::to_string(rowLength) + " taps, " + (exact ? "exact" : "interpolated") + ", " +
                            std::to_string(planes) + " planes";
                        for (std::size_t k = 0; k < whole.size(); ++k)
                            ASSERT_EQ(split[k], whole[k]) << what << ", sample " << k;
                    }
                }
            }
        }
    }
}

// Pages with an inaccessible page on each side; a copy of some floats is
// placed against the one before or the one after them.
class GuardedFloats {
public:
    GuardedFloats(const std::vector<float>& values, bool atEnd)
    {
        const std::size_t bytes = values.size() * sizeof(float);
        data_ = (bytes + page_ - 1) / page_ * page_;
        base_ = Map(data_ + 2 * page_);
        if (base_ == nullptr)
            return;
        Seal(base_, page_);
        Seal(base_ + page_ + data_, page_);
        values_ = reinterpret_cast<float*>(base_ + page_ + (atEnd ? data_ - bytes : 0));
        std::memcpy(values_, values.data(), bytes);
    }
    ~GuardedFloats()
    {
        if (base_ != nullptr)
            Unmap(base_, data_ + 2 * page_);
    }
    GuardedFloats(const GuardedFloats&) = delete;
    GuardedFloats& operator=(const GuardedFloats&) = delete;
    const float* values() const { return values_; }

private:
#if defined(_WIN32)
    static std::size_t PageSize()
    {
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        return info.dwPageSize;
    }
    static char* Map(std::size_t bytes)
    {
        return static_cast<char*>(VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    }
    static void Seal(char* at, std::size_t bytes)
    {
        DWORD was = 0;
        VirtualProtect(at, bytes, PAGE_NOACCESS, &was);
    }
    static void Unmap(char* at, std::size_t) { VirtualFree(at, 0, MEM_RELEASE); }
#else
    static std::size_t PageSize() { return static_cast<std::size_t>(sysconf(_SC_PAGESIZE)); }
    static char* Map(std::size_t bytes)
    {
        void* map = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        return map == MAP_FAILED ? nullptr : static_cast<char*>(map);
    }
    static void Seal(char* at, std::size_t bytes) { mprotect(at, bytes, PROT_NONE); }
    static void Unmap(char* at, std::size_t bytes) { munmap(at, bytes); }
#endif

    std::size_t page_ = PageSize();
    std::size_t data_ = 0;
    char* base_ = nullptr;
    float* values_ = nullptr;
};

// A read before the first row or the first frame's window, or after the
// last row or the last frame's window, would fault. The first frame is
// in the first row and the last in the last row, where the vector forms
// reach furthest.
TEST(ResampleKernel, EveryFormReadsOnlyTheRowsAndTheFramesWindows)
{
    const auto kernels = FormsThisMachineRuns(&qm::AudioKernelTable::filter);
    const auto n = static_cast<std::int32_t>(kernels.size());
    constexpr std::int64_t kOutRate = 147, kFracStep = 13;
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> value(-1000.0f, 1000.0f);
    for (std::int32_t i = 0; i < n; ++i) {
        for (std::int64_t count : {std::int64_t {3}, std::int64_t {4}, std::int64_t {700}}) {
            for (std::int64_t wholeStep : {0, 1, 2, 7}) {
                for (std::int32_t rowLength : {16, 80}) {
                    for (bool exact : {true, false}) {
                        for (bool atEnd : {false, true}) {
                            const std::int32_t phases = exact ? static_cast<std::int32_t>(kOutRate) : 64;
                            const std::int32_t rowCount = exact ? phases : phases + 1;
                            // The last frame lands on frac 0 (row 0) or on
                            // the last phase, whichever the placement tests.
                            const std::int64_t last = atEnd ? kOutRate - 1 : 0;
                            const std::int64_t startFrac = ((last - kFracStep * (count - 1)) % kOutRate + kOutRate) % kOutRate;
                            std::int64_t endOffset = 0, endFrac = startFrac;
                            for (std::int64_t k = 0; k + 1 < count; ++k) {
                                endFrac += kFracStep;
                                endOffset += wholeStep + (endFrac >= kOutRate ? 1 : 0);
                                endFrac %= kOutRate;
                            }
                            std::vector<float> rows(static_cast<std::size_t>(rowCount) * rowLength);
                            std::vector<float> samples(static_cast<std::size_t>(endOffset + rowLength));
                            for (float& v : rows)
                                v = value(rng) / 1e5f;
                            for (float& v : samples)
                                v = value(rng);
                            // Rows stay 64-byte aligned, as the filter
                            // keeps them, whichever end they meet.
                            const GuardedFloats guardedRows(rows, atEnd);
                            const GuardedFloats left(samples, atEnd), right(samples, atEnd);
                            ASSERT_NE(guardedRows.values(), nullptr);
                            const FilterRun run {{left.values(), right.values()}, 2, 2, guardedRows.values(), rowLength,
                                                 exact, phases, kOutRate, wholeStep, kFracStep};
                            std::vector<std::int16_t> fast(2 * count), ref(2 * count);
                            std::int64_t fastOffset = 0, fastFrac = startFrac, refOffset = 0, refFrac = startFrac;
                            kernels[i].run(run, fastOffset, fastFrac, fast.data(), count);
                            qm::FilterFramesReference(run, refOffset, refFrac, ref.data(), count);
                            for (std::size_t k = 0; k < fast.size(); ++k)
                                ASSERT_EQ(fast[k], ref[k]) << kernels[i].name << ", sample " << k;
                        }
                    }
                }
            }
        }
    }
}

TEST(ResampleKernel, NamesTheFormInUse)
{
    const std::string name = qm::FilterKernelName();
    EXPECT_TRUE(name == "avx512" || name == "avx2" || name == "sse2" || name == "neon" || name == "reference") << name;
}

} // namespace
