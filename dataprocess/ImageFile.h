// Loading of the overlay image: one PNG or JPEG file, decoded with
// libavformat's image2 reader and libavcodec. Only the file protocol is
// allowed and the name is taken literally (no sequence patterns), so opening
// the named file is the only thing done with the path.
#ifndef QM_DATAPROCESS_IMAGEFILE_H
#define QM_DATAPROCESS_IMAGEFILE_H

#include <memory>
#include <string>

struct AVFrame;

namespace qm::dp {

struct FrameDeleter {
    void operator()(AVFrame* frame) const noexcept;
};
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;

// Images larger than this many pixels are refused before they are decoded.
constexpr long long kMaxImagePixels = 8192LL * 8192LL;

enum class ImageError {
    None,
    Unreadable, // missing, not a file, or unreadable
    NotAnImage, // neither PNG nor JPEG (by its name)
    Undecodable,
    TooLarge,
    NoMemory,
};

// Decodes the image at utf8Path into image (any pixel format).
ImageError LoadImageFile(const std::string& utf8Path, FramePtr& image) noexcept;

} // namespace qm::dp

#endif // QM_DATAPROCESS_IMAGEFILE_H
