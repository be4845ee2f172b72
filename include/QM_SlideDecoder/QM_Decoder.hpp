// The two decoder interfaces as C++ classes, for the library, its sibling
// libraries and C++ hosts. Their tables are the same as the C view in
// QM_SlideDecoder.h, slot for slot:
//
//   * Slot 0 is Destroy(flags), an ordinary virtual operation that runs the
//     object's destructor and, when flags & 1, frees its storage (the form of
//     a deleting destructor). There is deliberately no virtual destructor:
//     gcc and mingw would lay one out as two slots and shift every other
//     operation, so a separately compiled host calling slot 1 would destroy
//     the object instead of closing it.
//   * The destructors are protected: an interface pointer is never deleted,
//     it is destroyed through slot 0 (or handed back to the library that
//     made it).
//   * Every operation is noexcept. An implementation reports failures as the
//     documented values, never by throwing.
#ifndef QM_DECODER_HPP
#define QM_DECODER_HPP

#include <QM_SlideDecoder/QM_SlideDecoder.h>

#include <cstdint>

class AudioDecoder {
public:
    // Slot 0: destroys the object; frees its storage when flags & 1.
    // Returns the object's address.
    virtual void* Destroy(std::uint32_t flags) noexcept = 0;
    // Releases the source, decoders and buffers. A second call does nothing.
    virtual void Close() noexcept = 0;
    // Reserved, but for the audio slide's choice of converter
    // (SD_AUDIO_CONTROL_CONVERTER); otherwise the library's own classes
    // answer 0 and change nothing.
    virtual std::int32_t Control(std::int32_t a, std::int32_t b, std::int32_t c) noexcept = 0;
    // Moves to t seconds from the start of the object's stream and returns
    // the position reached; less than t means the stream ends before t.
    virtual double Seek(double seconds) noexcept = 0;
    // Writes up to count samples (16-bit, interleaved; count counts samples)
    // and returns how many; fewer than count only at the end of the stream.
    virtual std::int32_t GetNextSamples(std::int16_t* buffer, std::int32_t count) noexcept = 0;
    // The read position in seconds.
    virtual double GetOffset() noexcept = 0;
    // The stream description, owned by the object, never null, valid for
    // the object's life.
    virtual const AudioInfo* GetAudioInfo() noexcept = 0;

protected:
    ~AudioDecoder() = default;
};

class VideoDecoder {
public:
    // Slot 0: destroys the object; frees its storage when flags & 1.
    virtual void* Destroy(std::uint32_t flags) noexcept = 0;
    virtual void Close() noexcept = 0;
    virtual std::int32_t Control(std::int32_t a, std::int32_t b, std::int32_t c) noexcept = 0;
    // The stream description, owned by the object, never null.
    virtual const VideoInfo* GetVideoInfo() noexcept = 0;
    // The same as GetFrame.
    virtual const SDBitmapInfoHeader* CurrentFrame() noexcept = 0;
    // Moves to the frame at t seconds; returns the time reached.
    virtual double SeekTime(double seconds, std::int32_t flag) noexcept = 0;
    // Moves to frame n; returns the index reached.
    virtual std::int32_t SeekFrame(std::int32_t frame, std::int32_t flag) noexcept = 0;
    // The frame of the current position, owned by the object; valid until
    // the next SeekTime, SeekFrame, NextFrame or Close. Null when there is
    // no frame.
    virtual const SDBitmapInfoHeader* GetFrame() noexcept = 0;
    virtual std::int32_t GetFrameIndex() noexcept = 0;
    // Steps one frame and returns the new index, or -1 without moving.
    virtual std::int32_t NextFrame() noexcept = 0;

protected:
    ~VideoDecoder() = default;
};

// The body of every implementation's slot 0.
template <class T>
void* DestroyObject(T* self, std::uint32_t flags) noexcept
{
    if (flags & 1u)
        delete self;
    else
        self->~T();
    return self;
}

// The C view and the C++ class of a handle are the same object.
inline AudioDecoder* AsAudioDecoder(SDAudioDecoder* handle) noexcept
{
    return reinterpret_cast<AudioDecoder*>(handle);
}
inline VideoDecoder* AsVideoDecoder(SDVideoDecoder* handle) noexcept
{
    return reinterpret_cast<VideoDecoder*>(handle);
}

#endif // QM_DECODER_HPP
