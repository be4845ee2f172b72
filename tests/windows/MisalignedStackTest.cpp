// 32-bit Windows: a host may call the exports with the stack aligned to 4
// bytes only (MSVC keeps no more, nor do threads some libraries start). The
// library is built assuming that (-mincoming-stack-boundary=2), so a read
// that resamples audio or scales video, whose SSE code spills to 16-byte
// stack slots, must give the same result from a stack at 4 mod 16 as from
// an aligned one, and not fault.
#include "DecoderSupport.h"

#include <QM_SlideDecoder/QM_SlideDecoder.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

// CallOnStack(function, arguments, count, ecx, misalignment): calls
// function with the count 32-bit arguments pushed, ECX set to ecx (the
// object of a thiscall slot; ignored by stdcall), and the stack pointer at
// misalignment mod 16 at the call (GCC's own code keeps it at 0). The stack
// pointer is restored from the frame afterwards, so the callee may remove
// its arguments (stdcall, thiscall) or not. Returns EAX.
//
// StackAtCall(): the stack pointer at its call site (before the return
// address was pushed), for the control.
asm(R"(
    .text
    .globl _CallOnStack
_CallOnStack:
    pushl %ebp
    movl %esp, %ebp
    pushl %esi
    pushl %edi
    movl 12(%ebp), %esi
    movl 16(%ebp), %ecx
    leal (,%ecx,4), %edi
    subl %edi, %esp
    andl $-16, %esp
    movl 24(%ebp), %edx
    negl %edx
    andl $15, %edx
    subl %edx, %esp
    movl %esp, %edi
    cld
    rep movsl
    movl 20(%ebp), %ecx
    call *8(%ebp)
    leal -8(%ebp), %esp
    popl %edi
    popl %esi
    popl %ebp
    ret

    .globl _StackAtCall
_StackAtCall:
    leal 4(%esp), %eax
    ret
)");

extern "C" std::uint32_t CallOnStack(const void* function, const std::uint32_t* arguments, std::uint32_t count,
                                     std::uint32_t ecx, std::uint32_t misalignment);
extern "C" std::uint32_t StackAtCall();

namespace {

static_assert(sizeof(void*) == 4, "the 32-bit build alone lets a host misalign the stack");

template <class T>
std::uint32_t Word(T* pointer)
{
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(pointer));
}

template <class T>
T* Pointer(std::uint32_t word)
{
    return reinterpret_cast<T*>(static_cast<std::uintptr_t>(word));
}

// Calls an export or a table slot with the stack at a given alignment, as
// a host built by another compiler may.
class Caller {
public:
    explicit Caller(std::uint32_t misalignment) : misalignment_(misalignment) {}

    template <class Function>
    std::uint32_t operator()(Function* function, std::initializer_list<std::uint32_t> arguments,
                             const void* self = nullptr) const
    {
        const std::vector<std::uint32_t> words(arguments);
        return CallOnStack(reinterpret_cast<const void*>(function), words.data(),
                           static_cast<std::uint32_t>(words.size()), Word(self), misalignment_);
    }

private:
    std::uint32_t misalignment_;
};

constexpr std::uint32_t kAligned = 0;
constexpr std::uint32_t kMisaligned = 4;

TEST(MisalignedStack, TheCallsBelowRunAtTheAlignmentAskedFor)
{
    EXPECT_EQ(Caller(kAligned)(&StackAtCall, {}) % 16, kAligned);
    EXPECT_EQ(Caller(kMisaligned)(&StackAtCall, {}) % 16, kMisaligned);
}

// 44.1 kHz read at 48 kHz: every sample goes through the SSE resampler.
std::vector<std::int16_t> ReadResampledTone(const Caller& call)
{
    const AudioOutputFormat format{48000, 2, 16, 0};
    const std::u16string path = dmtest::Media("sine_1000_44100.wav");
    AudioSourceParams params{};
    params.Volum = 100;
    std::vector<std::int16_t> samples(48000 * 2);
    auto* audio = Pointer<SDAudioDecoder>(call(&SDAudioCreate, {Word(&format)}));
    EXPECT_EQ(static_cast<std::int32_t>(call(&SDAddAudioSource, {Word(audio), Word(path.c_str()), Word(&params)})),
              SD_SOURCE_ADDED);
    const auto read = static_cast<std::int32_t>(
        call(&SDGetNextSamples, {Word(audio), Word(samples.data()), static_cast<std::uint32_t>(samples.size())}));
    SDAudioDestroy(audio);
    samples.resize(static_cast<std::size_t>(read > 0 ? read : 0));
    return samples;
}

TEST(MisalignedStack, AnAudioReadThatResamplesGivesTheAlignedCallsSamples)
{
    const std::vector<std::int16_t> aligned = ReadResampledTone(Caller(kAligned));
    const std::vector<std::int16_t> misaligned = ReadResampledTone(Caller(kMisaligned));
    ASSERT_EQ(aligned.size(), 96000u);
    EXPECT_NE(aligned, std::vector<std::int16_t>(aligned.size(), 0)) << "the tone came out silent";
    EXPECT_EQ(misaligned, aligned);
}

// A 64x48 clip shown at 320x240: every frame is scaled; the frames are
// reached through the table's slots.
std::vector<std::uint8_t> ReadScaledFrames(const Caller& call)
{
    VideoOutputFormat format{};
    format.Width = 320;
    format.Height = 240;
    format.FrameRate = 25.0;
    const std::u16string path = dmtest::Media("frames25.mp4");
    VideoSourceParams params{};
    auto* video = Pointer<SDVideoDecoder>(call(&SDVideoCreate, {Word(&format)}));
    EXPECT_EQ(static_cast<std::int32_t>(call(&SDAddVideoSource, {Word(video), Word(path.c_str()), Word(&params)})),
              SD_SOURCE_ADDED);
    EXPECT_EQ(call(video->lpVtbl->SeekFrame, {0, 1}, video), 0u);
    std::vector<std::uint8_t> pictures;
    for (int frame = 0; frame < 10; ++frame) {
        const auto* header = Pointer<const SDBitmapInfoHeader>(call(video->lpVtbl->GetFrame, {}, video));
        if (header == nullptr)
            break;
        const std::uint8_t* pixels = SDFramePixels(header);
        pictures.insert(pictures.end(), pixels, pixels + header->biSizeImage);
        call(video->lpVtbl->NextFrame, {}, video);
    }
    SDVideoDestroy(video);
    return pictures;
}

TEST(MisalignedStack, AVideoReadThatScalesGivesTheAlignedCallsPictures)
{
    const std::vector<std::uint8_t> aligned = ReadScaledFrames(Caller(kAligned));
    const std::vector<std::uint8_t> misaligned = ReadScaledFrames(Caller(kMisaligned));
    ASSERT_EQ(aligned.size(), 10u * 320 * 240 * 3 / 2);
    EXPECT_TRUE(misaligned == aligned) << "the pictures differ";
}

} // namespace
