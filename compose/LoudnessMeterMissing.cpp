// The meter where the library is built without libebur128: none can be
// made, and a loudness target is refused.
#include "LoudnessMeter.h"

#include <cmath>

namespace qm::compose {

struct MeterState {};

void MeterDelete::operator()(MeterState* meter) const noexcept
{
    delete meter;
}

bool MeterAvailable() noexcept
{
    return false;
}

Meter CreateMeter(int, long) noexcept
{
    return nullptr;
}

double AddToMeter(MeterState&, const double*, std::size_t) noexcept
{
    return -1.0;
}

double IntegratedLoudness(MeterState&) noexcept
{
    return std::nan("");
}

} // namespace qm::compose
