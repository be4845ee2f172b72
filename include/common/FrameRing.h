// The buffers an object writes its frames into, in turn, so that a frame it
// handed out stays valid while the next ones are written: with Keep(n),
// each frame stays where it is until n more have been written. Without
// Keep, one buffer is written again and again, as a frame valid until the
// next one needs.
//
// Each buffer is sized when it is written: it is the oldest then, and no
// frame it held is still promised, so a frame of another size needs no
// more than its own buffer. Nothing is allocated while sizes stay the same.
#ifndef QM_COMMON_FRAMERING_H
#define QM_COMMON_FRAMERING_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qm {

class FrameRing {
public:
    // Keeps each frame valid while the next `frames` are written (0: only
    // until the next is written, one buffer). The buffers added go after
    // the one written last, so the frames already held stay where they are.
    // Never shrinks; false when memory runs out (the promise then stays as
    // it was).
    bool Keep(std::size_t frames) noexcept
    {
        const std::size_t wanted = frames + 1;
        if (wanted <= buffers_.size())
            return true;
        try {
            const std::size_t at = buffers_.empty() ? 0 : last_ + 1;
            buffers_.insert(buffers_.begin() + static_cast<std::ptrdiff_t>(at), wanted - buffers_.size(),
                            std::vector<std::uint8_t>());
        } catch (...) {
            return false;
        }
        return true;
    }

    // The buffer for the next frame: `bytes` long, its byte at `offset` on
    // an `align` boundary (a power of two). Null when it cannot be
    // allocated; the frames held stay valid.
    std::uint8_t* Next(std::size_t bytes, std::size_t offset, std::size_t align) noexcept
    {
        if (buffers_.empty() && !Keep(0))
            return nullptr;
        const std::size_t at = (last_ + 1) % buffers_.size();
        std::vector<std::uint8_t>& buffer = buffers_[at];
        if (buffer.size() < bytes + align) {
            try {
                buffer.resize(bytes + align);
            } catch (...) {
                return nullptr;
            }
        }
        last_ = at;
        const auto base = reinterpret_cast<std::uintptr_t>(buffer.data()) + offset;
        return buffer.data() + ((align - base % align) % align);
    }

    // Frees the memory of every buffer (the frames in them are gone); the
    // frames written after are kept as Keep asked.
    void Release() noexcept
    {
        for (std::vector<std::uint8_t>& buffer : buffers_)
            std::vector<std::uint8_t>().swap(buffer);
    }

private:
    std::vector<std::vector<std::uint8_t>> buffers_;
    std::size_t last_ = 0; // the buffer written last
};

} // namespace qm

#endif // QM_COMMON_FRAMERING_H
