// Shared by the fuzzers: value pickers that mix plausible and hostile
// values, and invariant checks that abort (so libFuzzer keeps the input).
#ifndef QM_FUZZ_FUZZSUPPORT_H
#define QM_FUZZ_FUZZSUPPORT_H

#include <QM_SlideDecoder/QM_SlideDecoder.h>

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <vector>

namespace fuzz {

// printf to stderr when the environment variable QM_FUZZ_TRACE is set, to
// follow what an input does when turning it into a regression test.
void Trace(const char* format, ...);

// Prints the broken invariant and aborts.
[[noreturn]] void Broken(const char* what);

inline void Require(bool holds, const char* what)
{
    if (!holds)
        Broken(what);
}

// An int32: a plausible value, a hostile one, or any.
std::int32_t PickInt(FuzzedDataProvider& in, const std::vector<std::int32_t>& plausible);

// A double: a plausible value, a hostile one (NaN, infinities, huge,
// denormal), or any bit pattern.
double PickDouble(FuzzedDataProvider& in, const std::vector<double>& plausible);

// Reads count samples through SDGetNextSamples into a buffer with guard
// samples on both sides, and checks the count returned and the guards.
void CheckedRead(SDAudioDecoder* slide, std::int32_t count);

// A frame handed out must be null or a readable frame buffer; a YV12 frame
// must hold exactly the pixels its header gives.
void CheckFrame(const SDBitmapInfoHeader* frame);

} // namespace fuzz

#endif // QM_FUZZ_FUZZSUPPORT_H
