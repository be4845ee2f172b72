// What the manager reports for a source that does not say how long it is.
#ifndef QM_DECMGR_UNKNOWNLENGTH_H
#define QM_DECMGR_UNKNOWNLENGTH_H

namespace decmgr {

// Ten hours: the length the slide library gives such a clip itself.
constexpr double kUnknownLengthSeconds = 36000.0;

} // namespace decmgr

#endif
