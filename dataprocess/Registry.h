// The processing objects alive in the process. The exported setters and
// DestroyVideoProcessor look their argument up here, so a pointer that is
// not a live processing object (null, foreign, already released) is refused
// instead of being used. Safe to call from several threads.
#ifndef QM_DATAPROCESS_REGISTRY_H
#define QM_DATAPROCESS_REGISTRY_H

namespace qm::dp {

class VideoProcessor;

// False when the registry cannot grow (no memory).
bool Register(VideoProcessor* processor) noexcept;
void Unregister(const VideoProcessor* processor) noexcept;
// The live processing object at p, or null.
VideoProcessor* FindLive(const void* p) noexcept;

} // namespace qm::dp

#endif // QM_DATAPROCESS_REGISTRY_H
