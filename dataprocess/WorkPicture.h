// A YUV 4:2:0 picture with aligned, padded rows, for libswscale to write
// into: its vector code may write past the last pixel of a row, which in a
// tightly packed frame would land in the next row, the next plane or past
// the buffer.
#ifndef QM_DATAPROCESS_WORKPICTURE_H
#define QM_DATAPROCESS_WORKPICTURE_H

#include "FrameLayout.h"

#include <cstdint>
#include <vector>

namespace qm::dp {

class WorkPicture {
public:
    // Makes the picture width x height, keeping the memory when it is large
    // enough. False when it cannot be allocated.
    bool Resize(std::int32_t width, std::int32_t height) noexcept;
    void Release() noexcept;

    const Picture& picture() const noexcept { return picture_; }

private:
    std::vector<std::uint8_t> storage_;
    Picture picture_{};
};

} // namespace qm::dp

#endif // QM_DATAPROCESS_WORKPICTURE_H
