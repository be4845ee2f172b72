/*
 * Measures loudness and true peak through one libebur128 state held by an owning handle. Each
 * AddToMeter call extends the programme and reports the peak of just its own frames, while
 * IntegratedLoudness can be read after any number of calls. Failures come back as null, -1 or NaN.
 */
#include "LoudnessMeter.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <new>

namespace qm::compose {

struct MeterState {
    ebur128_state* State;
    unsigned Channels;
};

void MeterDelete::operator()(MeterState* meter) const noexcept
{
    // The library's state goes first, since its pointer lives inside the struct deleted next.
    ebur128_destroy(&meter->State);
    delete meter;
}

bool MeterAvailable() noexcept
{
    return true;
}

Meter CreateMeter(int channels, long rate) noexcept
{
    ebur128_state* state = ebur128_init(static_cast<unsigned>(channels), static_cast<unsigned long>(rate),
                                        EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK);
    if (state == nullptr)
        return nullptr;
    auto* meter = new (std::nothrow) MeterState{state, static_cast<unsigned>(channels)};
    // No handle owns the state yet, so it must be freed here or it leaks.
    if (meter == nullptr)
        ebur128_destroy(&state);
    return Meter(meter);
}

double AddToMeter(MeterState& meter, const double* samples, std::size_t frames) noexcept
{
    if (ebur128_add_frames_double(meter.State, samples, frames) != EBUR128_SUCCESS)
        return -1.0;
    double peak = 0.0;
    for (unsigned c = 0; c < meter.Channels; ++c) {
        double channel = 0.0;
        // This covers the frames of the latest add alone, so it must follow that call.
        if (ebur128_prev_true_peak(meter.State, c, &channel) != EBUR128_SUCCESS)
            return -1.0;
        peak = std::max(peak, channel);
    }
    return peak;
}

double IntegratedLoudness(MeterState& meter) noexcept
{
    double loudness = 0.0;
    if (ebur128_loudness_global(meter.State, &loudness) != EBUR128_SUCCESS)
        return std::nan("");
    return loudness;
}

} // namespace qm::compose
