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
#include <cstring>
#include <vector>

// CallOnMisalignedStack(function, arguments, count, ecx): calls function
// with the count 32-bit arguments pushed, ECX set to ecx (the object of a
// thiscall slot; ignored by stdcall), and the stack pointer at 4 mod 16 at
// the call, where GCC's own code keeps it at 0 mod 16. The stack pointer is
// restored from the frame afterwards, so the callee may remove its
// arguments (stdcall, thiscall) or not. Returns EAX.
//
// StackAtCall(): the stack pointer at its call site (before the return
// address was pushed), for the control.
asm(R"(
    .text
    .globl _CallOnMisalignedStack
_CallOnMisalignedStack:
    pushl %ebp
    movl %esp, %ebp
    pushl %esi
    pushl %edi
    movl 12(%ebp), %esi
    movl 16(%ebp), %ecx
    leal (,%ecx,4), %edi
    subl %edi, %esp
    andl $-16, %esp
    subl $12, %esp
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

extern "C" std::uint32_t CallOnMisalignedStack(const void* function, const std::uint32_t* arguments,
                                               std::uint32_t count, std::uint32_t ecx);
extern "C" std::uint32_t StackAtCall();

namespace {

static_assert(sizeof(void*) == 4, "the 32-bit build alone lets a host misalign the stack");

template <class T>
std::uint32_t Word(T* pointer)
{
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(pointer));
}

// An export's or a table slot's entry point.
template <class Function>
const void* Address(Function* function)
{
    return reinterpret_cast<const void*>(function);
}

template <class T>
T* Pointer(std::uint32_t word)
{
    return reinterpret_cast<T*>(static_cast<std::uintptr_t>(word));
}

TEST(MisalignedStack, TheCallsBelowRunAt4Mod16)
{
    EXPECT_EQ(CallOnMisalignedStack(Address(&StackAtCall), nullptr, 0, 0) % 16, 4u);
}

// 44.1 kHz read at 48 kHz: every sample goes through the SSE resampler.
std::vector<std::int16_t> ReadResampledTone(bool misaligned)
{
    const AudioOutputFormat format{48000, 2, 16, 0};
    const std::u16string path = dmtest::Media("sine_1000_44100.wav");
    AudioSourceParams params{};
    params.Volum = 100;
    std::vector<std::int16_t> samples(48000 * 2);
    std::int32_t read = 0;
    SDAudioDecoder* audio = nullptr;
    if (misaligned) {
        const std::uint32_t create[] = {Word(&format)};
        audio = Pointer<SDAudioDecoder>(CallOnMisalignedStack(Address(&SDAudioCreate), create, 1, 0));
        const std::uint32_t add[] = {Word(audio), Word(path.c_str()), Word(&params)};
        EXPECT_EQ(static_cast<std::int32_t>(CallOnMisalignedStack(Address(&SDAddAudioSource), add, 3, 0)),
                  SD_SOURCE_ADDED);
        const std::uint32_t next[] = {Word(audio), Word(samples.data()), static_cast<std::uint32_t>(samples.size())};
        read = static_cast<std::int32_t>(CallOnMisalignedStack(Address(&SDGetNextSamples), next, 3, 0));
    } else {
        audio = SDAudioCreate(&format);
        EXPECT_EQ(SDAddAudioSource(audio, path.c_str(), &params), SD_SOURCE_ADDED);
        read = SDGetNextSamples(audio, samples.data(), static_cast<std::int32_t>(samples.size()));
    }
    SDAudioDestroy(audio);
    samples.resize(static_cast<std::size_t>(read > 0 ? read : 0));
    return samples;
}

TEST(MisalignedStack, AnAudioReadThatResamplesGivesTheAlignedCallsSamples)
{
    const std::vector<std::int16_t> aligned = ReadResampledTone(false);
    const std::vector<std::int16_t> misaligned = ReadResampledTone(true);
    ASSERT_EQ(aligned.size(), 96000u);
    EXPECT_NE(aligned, std::vector<std::int16_t>(aligned.size(), 0)) << "the tone came out silent";
    EXPECT_EQ(misaligned, aligned);
}

// A 64x48 clip shown at 320x240: every frame is scaled; the frames are
// reached through the table's slots.
std::vector<std::uint8_t> ReadScaledFrames(bool misaligned)
{
    VideoOutputFormat format{};
    format.Width = 320;
    format.Height = 240;
    format.FrameRate = 25.0;
    const std::u16string path = dmtest::Media("frames25.mp4");
    VideoSourceParams params{};
    std::vector<std::uint8_t> pictures;
    SDVideoDecoder* video = nullptr;
    if (misaligned) {
        const std::uint32_t create[] = {Word(&format)};
        video = Pointer<SDVideoDecoder>(CallOnMisalignedStack(Address(&SDVideoCreate), create, 1, 0));
        const std::uint32_t add[] = {Word(video), Word(path.c_str()), Word(&params)};
        EXPECT_EQ(static_cast<std::int32_t>(CallOnMisalignedStack(Address(&SDAddVideoSource), add, 3, 0)),
                  SD_SOURCE_ADDED);
    } else {
        video = SDVideoCreate(&format);
        EXPECT_EQ(SDAddVideoSource(video, path.c_str(), &params), SD_SOURCE_ADDED);
    }
    const std::uint32_t self = Word(video);
    const std::uint32_t first[] = {0, 1};
    const std::int32_t at = misaligned ? static_cast<std::int32_t>(CallOnMisalignedStack(
                                             Address(video->lpVtbl->SeekFrame), first, 2, self))
                                       : video->lpVtbl->SeekFrame(video, 0, 1);
    EXPECT_EQ(at, 0);
    for (int frame = 0; frame < 10; ++frame) {
        const SDBitmapInfoHeader* header =
            misaligned ? Pointer<const SDBitmapInfoHeader>(
                             CallOnMisalignedStack(Address(video->lpVtbl->GetFrame), nullptr, 0, self))
                       : video->lpVtbl->GetFrame(video);
        if (header == nullptr)
            break;
        const std::uint8_t* pixels = SDFramePixels(header);
        pictures.insert(pictures.end(), pixels, pixels + header->biSizeImage);
        if (misaligned)
            CallOnMisalignedStack(Address(video->lpVtbl->NextFrame), nullptr, 0, self);
        else
            video->lpVtbl->NextFrame(video);
    }
    SDVideoDestroy(video);
    return pictures;
}

TEST(MisalignedStack, AVideoReadThatScalesGivesTheAlignedCallsPictures)
{
    const std::vector<std::uint8_t> aligned = ReadScaledFrames(false);
    const std::vector<std::uint8_t> misaligned = ReadScaledFrames(true);
    ASSERT_EQ(aligned.size(), 10u * 320 * 240 * 3 / 2);
    EXPECT_TRUE(misaligned == aligned) << "the pictures differ";
}

} // namespace
