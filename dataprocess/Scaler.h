// Scaling of YV12 pictures through libswscale, on two of its slice threads
// from 320x180 output pixels on (on the calling thread where the process
// may run on one core only). The scaling context is made on first use and
// kept while sizes and quality stay the same, so steady state allocates
// nothing. libswscale cannot make every filter for every
// pair of sizes (strong reduction one way with enlargement the other, say);
// then area averaging, and failing that the nearest pixel, take its place.
#ifndef QM_DATAPROCESS_SCALER_H
#define QM_DATAPROCESS_SCALER_H

#include "FrameLayout.h"

#include <QM_SlideDecoder/QM_DataProcess.h>

#include <cstdint>

struct AVBufferRef;
struct AVFrame;
struct SwsContext;

namespace qm::dp {

// Scaling quality, by the ConvertMode of the format block.
enum class Quality : std::int32_t {
    Default = SD_SCALE_DEFAULT, // bicubic
    FastBilinear = SD_SCALE_FAST_BILINEAR,
    Bilinear = SD_SCALE_BILINEAR,
    Bicubic = SD_SCALE_BICUBIC,
    Lanczos = SD_SCALE_LANCZOS,
};

// The libswscale flags of a quality; known is false, and the flags those
// of Quality::Default, for a value outside the enumeration.
int ScalerFlags(std::int32_t quality, bool& known) noexcept;

class Scaler {
public:
    Scaler() noexcept = default;
    Scaler(const Scaler&) = delete;
    Scaler& operator=(const Scaler&) = delete;
    ~Scaler();

    // Scales source into target (both YUV 4:2:0; either chroma order, as
    // long as both use the same). False when no context can be made.
    // substituted tells whether another filter took the place of flags'.
    bool Scale(const ConstPicture& source, const Picture& target, int flags, bool& substituted) noexcept;

    // Releases the context.
    void Reset() noexcept;

private:
    struct Request {
        std::int32_t sourceWidth, sourceHeight, targetWidth, targetHeight;
        int flags;
        bool operator==(const Request& o) const noexcept
        {
            return sourceWidth == o.sourceWidth && sourceHeight == o.sourceHeight &&
                   targetWidth == o.targetWidth && targetHeight == o.targetHeight && flags == o.flags;
        }
    };

    void Build(const Request& request) noexcept;

    SwsContext* context_ = nullptr;
    // The pictures as libswscale's frames, reused from call to call.
    AVFrame* source_ = nullptr;
    AVFrame* target_ = nullptr;
    AVBufferRef* holder_ = nullptr;
    Request request_{};
    bool built_ = false;       // a context was attempted for request_
    bool substituted_ = false; // context_ uses another filter than request_'s

};

} // namespace qm::dp

#endif // QM_DATAPROCESS_SCALER_H
