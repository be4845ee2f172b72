// A processing object: a VideoDecoder that wraps another one and presents its
// frames after processing (FramePipeline), with the wrapped decoder's timing.
#ifndef QM_DATAPROCESS_VIDEOPROCESSOR_H
#define QM_DATAPROCESS_VIDEOPROCESSOR_H

#include "FramePipeline.h"
#include "Overlay.h"

#include <QM_SlideDecoder/QM_DataProcess.h>

#include <cstdint>

namespace qm::dp {

class VideoProcessor final : public VideoDecoder {
public:
    // A new processing object around decoder (not owned), or null (logged).
    static VideoProcessor* Create(VideoDecoder* decoder, const SDProcessFormat* format) noexcept;

    // Runs Close; the wrapped decoder is not touched.
    ~VideoProcessor();

    void* Destroy(std::uint32_t flags) noexcept override;
    // Releases the buffers and lets go of the wrapped decoder, which is not
    // called again. A second call does nothing.
    void Close() noexcept override;
    // SD_CONTROL_ANY_THREAD: the wrapped decoder's answer (nothing of the
    // processing is tied to a thread). SD_CONTROL_KEEP_FRAMES: 1, and from
    // then on each processed frame stays valid while the next b are
    // processed; 0 out of memory or for b out of range. 0 for every other
    // request and once closed.
    std::int32_t Control(std::int32_t a, std::int32_t b, std::int32_t c) noexcept override;
    const VideoInfo* GetVideoInfo() noexcept override;
    const SDBitmapInfoHeader* CurrentFrame() noexcept override { return GetFrame(); }
    double SeekTime(double seconds, std::int32_t flag) noexcept override;
    std::int32_t SeekFrame(std::int32_t frame, std::int32_t flag) noexcept override;
    const SDBitmapInfoHeader* GetFrame() noexcept override;
    std::int32_t GetFrameIndex() noexcept override;
    std::int32_t NextFrame() noexcept override;

    // The settings; true when taken, false when ignored (logged). A setting
    // applies from the next GetFrame on, the current position included.
    bool SetCrop(const SDRect* rect) noexcept;
    bool SetBrightness(std::int32_t value) noexcept;
    bool SetContrast(std::int32_t value) noexcept;
    bool SetSaturation(std::int32_t value) noexcept;
    bool SetExFilter(std::int32_t id) noexcept;
    bool SetFlip(std::int32_t flag) noexcept;
    bool SetOverlay(std::int32_t mode, const void* data, const std::int32_t* rect,
                    std::int32_t param) noexcept;

private:
    VideoProcessor(VideoDecoder* decoder, const ProcessSettings& settings) noexcept;

    bool SetColour(std::int32_t ColourSettings::*setting, std::int32_t value) noexcept;

    // The next GetFrame processes the decoder's frame again.
    void Invalidate() noexcept { processed_ = false; frame_ = nullptr; }
    void NoteProblems(const FramePipeline::Result& result, const SDBitmapInfoHeader& input) noexcept;

    VideoDecoder* decoder_;
    VideoInfo info_{};
    ProcessSettings settings_;
    Overlay overlay_;
    FramePipeline pipeline_;
    const SDBitmapInfoHeader* frame_ = nullptr;
    bool processed_ = false;
    // Each problem found while processing is logged once, not per frame.
    bool cropNoted_ = false;
    bool frameNoted_ = false;
    bool overlayNoted_ = false;
    bool scalerNoted_ = false;
};

} // namespace qm::dp

#endif // QM_DATAPROCESS_VIDEOPROCESSOR_H
