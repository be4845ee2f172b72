// "A clip with its sound": the audio track a video track's clips with
// sound make, mixed as the host's audio tracks are.
#ifndef QM_COMPOSE_SOUND_H
#define QM_COMPOSE_SOUND_H

#include "Model.h"

namespace qm::compose {

bool HasSound(const Track& video) noexcept;

// The sounds of a video track's clips with sound, as an audio track of
// clips placed on their sounds' spans with the clips' fades (in sample
// frames at `sampleRate`), and an equal-power crossfade wherever a video
// transition joins two of them, over its time (shortened where the sounds'
// spans, rounded on their own, leave less). May throw std::bad_alloc.
Track SoundTrack(const Track& video, double sampleRate);

} // namespace qm::compose

#endif // QM_COMPOSE_SOUND_H
