// The division by 100 of the volume's vector forms, as a multiply and a
// shift.
#ifndef QM_AUDIO_VOLUMEDIVISION_H
#define QM_AUDIO_VOLUMEDIVISION_H

#include <cstdint>

namespace qm {

// n / 100 == (n * kDiv100Magic) >> kDiv100Shift for every n below 2^32: the
// multiply-and-shift compilers emit for an unsigned division by 100. The
// products of a 16-bit sample and a volume of at most 32767 % are at most
// 2^30 in magnitude, so this is exact for them.
constexpr std::uint32_t kDiv100Magic = 1374389535u;
constexpr int kDiv100Shift = 37;

} // namespace qm

#endif // QM_AUDIO_VOLUMEDIVISION_H
