#include "MediaWriter.h"

extern "C" {
#include <libavutil/rational.h>
}

#include <cstring>

namespace render {

std::string WriteFailure(const char* kind, int error)
{
    std::string message = std::string("writing the ") + kind + " file failed";
    return error != 0 ? message + ": " + std::strerror(error) : message;
}

Rational FrameRateRational(double frameRate)
{
    // 65535 bounds the denominator for encoders with 16-bit time bases
    // while keeping 30000/1001 and its kin exact.
    const AVRational q = av_d2q(frameRate, 65535);
    return q.num > 0 && q.den > 0 ? Rational{q.num, q.den} : Rational{25, 1};
}

} // namespace render
