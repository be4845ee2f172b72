// The common base of the video objects the doubles hand out (decoders and
// processing objects): the slots the library never calls on them fail the
// running test.
#ifndef QM_TEST_FAKEVIDEOOBJECT_H
#define QM_TEST_FAKEVIDEOOBJECT_H

#include <QM_SlideDecoder/QM_Decoder.hpp>

#include <cstdio>
#include <string>

namespace fake {

class FakeVideoObject : public VideoDecoder {
public:
    void* Destroy(std::uint32_t) noexcept override
    {
        Misuse("slot 0 (it goes back to its library's release function)");
        return this;
    }
    // The one request the library makes is whether the object may be read
    // ahead on another thread: the doubles, with their shared journal, may
    // not.
    std::int32_t Control(std::int32_t a, std::int32_t, std::int32_t) noexcept override
    {
        if (a != SD_CONTROL_ANY_THREAD)
            Misuse("Control");
        return 0;
    }
    const VideoInfo* GetVideoInfo() noexcept override
    {
        Misuse("GetVideoInfo");
        return &info_;
    }
    const SDBitmapInfoHeader* CurrentFrame() noexcept override
    {
        Misuse("CurrentFrame");
        return GetFrame();
    }
    std::int32_t GetFrameIndex() noexcept override
    {
        Misuse("GetFrameIndex");
        return 0;
    }

protected:
    ~FakeVideoObject() = default;
    // Fails the test: the library made a call it must not make.
    virtual void Misuse(const std::string& call) = 0;

private:
    VideoInfo info_{};
};

// A time as the journals show it: "2.000".
inline std::string SecondsText(double t)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", t);
    return text;
}

} // namespace fake

#endif
