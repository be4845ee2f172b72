/*
 * Keeps the pointers of live VideoProcessor objects in one process-wide list, with a mutex held
 * around each change and search. It does not own the objects: Unregister drops the pointer and
 * deletes nothing.
 */
#include "Registry.h"

#include "VideoProcessor.h"

#include <algorithm>
#include <mutex>
#include <new>
#include <vector>

namespace qm::dp {
namespace {

struct Live {
    std::mutex lock;
    std::vector<VideoProcessor*> objects;
};

Live& TheLive() noexcept
{
    static Live live;
    return live;
}

} // namespace

bool Register(VideoProcessor* processor) noexcept
{
    Live& live = TheLive();
    std::lock_guard<std::mutex> guard(live.lock);
    try {
        live.objects.push_back(processor);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void Unregister(const VideoProcessor* processor) noexcept
{
    Live& live = TheLive();
    std::lock_guard<std::mutex> guard(live.lock);
    auto& v = live.objects;
    v.erase(std::remove(v.begin(), v.end(), processor), v.end());
}

VideoProcessor* FindLive(const void* p) noexcept
{
    if (p == nullptr)
        return nullptr;
    Live& live = TheLive();
    std::lock_guard<std::mutex> guard(live.lock);
    // p is compared as the address of the VideoDecoder base, which may differ from that of the
    // whole object. It is never dereferenced, so a stale or foreign pointer can be looked up.
    for (VideoProcessor* object : live.objects)
        if (static_cast<const void*>(static_cast<VideoDecoder*>(object)) == p)
            return object;
    return nullptr;
}

} // namespace qm::dp
