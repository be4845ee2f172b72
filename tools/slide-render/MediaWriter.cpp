#include "MediaWriter.h"

extern "C" {
#include <libavutil/rational.h>
}

namespace render {

Rational FrameRateRational(double frameRate)
{
    // 65535 bounds the denominator for encoders with 16-bit time bases
    // while keeping 30000/1001 and its kin exact.
    const AVRational q = av_d2q(frameRate, 65535);
    return q.num > 0 && q.den > 0 ? Rational{q.num, q.den} : Rational{25, 1};
}

} // namespace render
