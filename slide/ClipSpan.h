// Where a clip sits on the timeline and which part of its source it plays,
// from the host's source record and the source's description. Audio and
// video clips follow one rule, so both call ComputeClipSpan:
//   * a negative dStart or dTrimFrom counts as 0;
//   * the timeline length is dEnd - dStart when dEnd is given;
//   * the source length played is dTrimTo - dTrimFrom when dTrimTo is
//     given; otherwise, for a source that reports no usable length
//     (SD_CAPS_NO_LENGTH), the timeline length, and when that is not given
//     either, SD_UNKNOWN_LENGTH_SECONDS for both; otherwise the source's
//     length from dTrimFrom on;
//   * a timeline length not given is the source length played (the clip
//     plays at its own speed).
// A time within 1e-6 of 0 counts as not given (IsZeroTime). Nothing is
// clamped further: a span that comes out negative or NaN is the caller's to
// refuse or to measure safely.
#ifndef QM_SLIDE_CLIPSPAN_H
#define QM_SLIDE_CLIPSPAN_H

#include <QM_SlideDecoder/QM_SlideDecoder.h>
#include <common/Numeric.h>

#include <cmath>

namespace qm {

struct ClipSpan {
    double Start = 0.0;       // on the timeline, seconds, >= 0 (or NaN as given)
    double TrimFrom = 0.0;    // in the source, seconds, >= 0 (or NaN as given)
    double OutputLen = 0.0;   // seconds on the timeline
    double OriginalLen = 0.0; // seconds of the source played, from TrimFrom
};

// params: an AudioSourceParams or a VideoSourceParams (dStart, dEnd,
// dTrimFrom and dTrimTo are read). sourceLength: the source's length in
// seconds, as its description gives it; noLength: the description's
// CapsFlag has SD_CAPS_NO_LENGTH, and sourceLength is not read.
template <class SourceParams>
ClipSpan ComputeClipSpan(const SourceParams& params, double sourceLength, bool noLength) noexcept
{
    ClipSpan span;
    span.Start = params.dStart < 0.0 ? 0.0 : params.dStart;
    span.TrimFrom = params.dTrimFrom < 0.0 ? 0.0 : params.dTrimFrom;
    if (!IsZeroTime(params.dEnd))
        span.OutputLen = params.dEnd - span.Start;
    if (!IsZeroTime(params.dTrimTo)) {
        span.OriginalLen = params.dTrimTo - span.TrimFrom;
    } else if (noLength) {
        if (IsZeroTime(span.OutputLen))
            span.OutputLen = SD_UNKNOWN_LENGTH_SECONDS;
        span.OriginalLen = span.OutputLen;
    } else {
        span.OriginalLen = sourceLength - span.TrimFrom;
    }
    if (IsZeroTime(span.OutputLen))
        span.OutputLen = span.OriginalLen;
    return span;
}

// True when a clip's span ends within half an output frame (at
// outputRate frames a second) of its played span's own end, or within 1e-6
// s: the clip then plays at its own speed. Stretching it would change its
// speed by less than a frame over its length, which shows one frame twice
// and never shows the last.
inline bool EndsWithPlayedSpan(double outputLen, double originalLen, double outputRate) noexcept
{
    const double gap = outputLen - originalLen;
    return IsZeroTime(gap) || (outputRate > 0.0 && std::fabs(gap) < 0.5 / outputRate);
}

} // namespace qm

#endif // QM_SLIDE_CLIPSPAN_H
