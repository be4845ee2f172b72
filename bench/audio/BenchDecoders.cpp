// A decoder manager for the benchmarks: every path is a long 44100 Hz
// stereo file whose decoders copy from one precomputed block, so the
// figures measure the slide, not the source. These definitions take the
// place of the real manager's (the executable exports them).
#include <QM_SlideDecoder/QM_DecMgr.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

const std::vector<std::int16_t>& Pattern()
{
    static const std::vector<std::int16_t> pattern = [] {
        std::vector<std::int16_t> p(1 << 16);
        for (std::size_t i = 0; i < p.size(); ++i)
            p[i] = static_cast<std::int16_t>((i * 131) % 20001 - 10000);
        return p;
    }();
    return pattern;
}

class PatternDecoder final : public AudioDecoder {
public:
    void* Destroy(std::uint32_t flags) noexcept override { return DestroyObject(this, flags); }
    void Close() noexcept override {}
    std::int32_t Control(std::int32_t, std::int32_t, std::int32_t) noexcept override { return 0; }
    double Seek(double seconds) noexcept override { return seconds; }
    std::int32_t GetNextSamples(std::int16_t* buffer, std::int32_t count) noexcept override
    {
        const std::vector<std::int16_t>& p = Pattern();
        for (std::int32_t done = 0; done < count;) {
            const std::int32_t n = std::min<std::int32_t>(count - done, static_cast<std::int32_t>(p.size()));
            std::memcpy(buffer + done, p.data(), static_cast<std::size_t>(n) * sizeof(std::int16_t));
            done += n;
        }
        return count;
    }
    double GetOffset() noexcept override { return 0.0; }
    const AudioInfo* GetAudioInfo() noexcept override { return &info_; }

private:
    AudioInfo info_{44100, 2, 16, 176400, 36000.0, 0, 0};
};

} // namespace

extern "C" {

QM_SIBLING_API std::int32_t SD_CALL GetAudioFileInfo(const SDChar16*, AudioInfo* info, std::int32_t)
{
    *info = AudioInfo{44100, 2, 16, 176400, 36000.0, 0, 0};
    return 0;
}

QM_SIBLING_API AudioDecoder* SD_CALL CreateAudioDecoder(const SDChar16*, std::int32_t*, std::int32_t, std::int32_t)
{
    return new PatternDecoder;
}

QM_SIBLING_API void SD_CALL DestroyAudioDecoder(AudioDecoder* decoder)
{
    decoder->Destroy(1);
}

} // extern "C"
