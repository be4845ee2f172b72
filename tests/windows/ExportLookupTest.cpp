// A host that loads QM_SlideDecoder.dll at run time finds every function by
// name and by ordinal, and nothing at ordinals 8 and 9.
//
// Failure messages name what they check with <<, never with SCOPED_TRACE.
// On Windows GoogleTest keeps the trace in a per-thread value, and the first
// such value of a thread starts a thread of its own that waits for that
// thread to end. Started near the end of a short test, that thread may
// still be starting when the process exits; 32-bit Wine 8.0 then kills the
// whole process with SIGSEGV after "PASSED" (exit 139, 1 to 3 runs in 100
// when 80 run at once). The core dump shows the half-made thread inside
// Wine's signal handler, called as the process terminates, faulting on the
// thread's TEB before the thread ever ran. It is Wine's alone: a C program
// that starts a thread and returns at once crashes the same way without any
// DLL of ours, and never once it waits until the thread runs. (A failing
// expectation starts the helper thread too, but then the test has failed.)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

class ExportLookup : public ::testing::Test {
protected:
    void SetUp() override
    {
        module_ = LoadLibraryA("QM_SlideDecoder.dll");
        ASSERT_NE(module_, nullptr) << "LoadLibrary failed: " << GetLastError();
    }
    void TearDown() override
    {
        if (module_ != nullptr)
            FreeLibrary(module_);
    }

    FARPROC ByOrdinal(unsigned ordinal) const
    {
        return GetProcAddress(module_, MAKEINTRESOURCEA(ordinal));
    }
    FARPROC ByName(const char* name) const { return GetProcAddress(module_, name); }
    // The export at an ordinal as the function type a host declares for it;
    // going through void (*)() says that the type is meant to change.
    template <typename Function>
    Function AtOrdinal(unsigned ordinal) const
    {
        return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(ByOrdinal(ordinal)));
    }

    HMODULE module_ = nullptr;
};

TEST_F(ExportLookup, NameAndOrdinalFindTheSameFunction)
{
    const std::pair<unsigned, const char*> exports[] = {
        {1, "SDAudioCreate"},  {2, "SDAudioDestroy"},   {3, "SDAddAudioSource"},
        {4, "SDSeek"},         {5, "SDGetNextSamples"}, {6, "SDGetOffset"},
        {7, "SDGetAudioInfo"}, {10, "SDVideoCreate"},   {11, "SDVideoDestroy"},
        {12, "SDAddVideoSource"},
    };
    for (const auto& [ordinal, name] : exports) {
        EXPECT_NE(ByName(name), nullptr) << name;
        EXPECT_EQ(ByName(name), ByOrdinal(ordinal)) << name;
        // Undecorated only: no stdcall name@bytes beside the plain name.
        for (int bytes : {4, 8, 12, 16}) {
            const std::string decorated = std::string(name) + "@" + std::to_string(bytes);
            EXPECT_EQ(ByName(decorated.c_str()), nullptr) << decorated;
        }
    }
}

TEST_F(ExportLookup, OrdinalsEightAndNineResolveToNothing)
{
    EXPECT_EQ(ByOrdinal(8), nullptr);
    EXPECT_EQ(ByOrdinal(9), nullptr);
    EXPECT_EQ(ByOrdinal(13), nullptr);
}

TEST_F(ExportLookup, LoadsAgainAndSeesThreadsComeAndGo)
{
    // The entry point succeeds for thread attach and detach and for a
    // second process attach after the DLL was unloaded.
    std::thread([] {}).join();
    FreeLibrary(module_);
    module_ = LoadLibraryA("QM_SlideDecoder.dll");
    ASSERT_NE(module_, nullptr);
    std::thread([this] { EXPECT_NE(ByName("SDAudioCreate"), nullptr); }).join();
}

TEST_F(ExportLookup, BothDestroyNamesAreOneFunction)
{
    EXPECT_NE(ByName("SDAudioDestroy"), nullptr);
    EXPECT_EQ(ByName("SDAudioDestroy"), ByName("SDVideoDestroy"));
}

TEST_F(ExportLookup, NullHandlesThroughOrdinals)
{
    // The functions as a host declares them after GetProcAddress: stdcall on
    // 32-bit, so a mismatch in who pops the arguments would show here.
    using Seek = double(WINAPI*)(void*, double);
    using GetOffset = double(WINAPI*)(void*);
    using GetNextSamples = int(WINAPI*)(void*, short*, int);
    using GetAudioInfo = const void*(WINAPI*)(void*);
    using Destroy = void(WINAPI*)(void*);
    short buffer[4] = {7, 7, 7, 7};
    for (int repeat = 0; repeat < 1000; ++repeat) {
        EXPECT_EQ(AtOrdinal<Seek>(4)(nullptr, 1.5), -1.0);
        EXPECT_EQ(AtOrdinal<GetNextSamples>(5)(nullptr, buffer, 4), 0);
        EXPECT_EQ(AtOrdinal<GetOffset>(6)(nullptr), -1.0);
        EXPECT_EQ(AtOrdinal<GetAudioInfo>(7)(nullptr), nullptr);
        AtOrdinal<Destroy>(2)(nullptr);
        AtOrdinal<Destroy>(11)(nullptr);
    }
    EXPECT_EQ(buffer[0], 7);
    EXPECT_EQ(buffer[3], 7);
}

} // namespace
