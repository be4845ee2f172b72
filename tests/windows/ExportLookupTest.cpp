// A host that loads QM_SlideDecoder.dll at run time finds every function by
// name and by ordinal, and nothing at ordinals 8 and 9.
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
        SCOPED_TRACE(name);
        EXPECT_NE(ByName(name), nullptr);
        EXPECT_EQ(ByName(name), ByOrdinal(ordinal));
        // Undecorated only: no stdcall name@bytes beside the plain name.
        for (int bytes : {4, 8, 12, 16})
            EXPECT_EQ(ByName((std::string(name) + "@" + std::to_string(bytes)).c_str()), nullptr);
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
        EXPECT_EQ(reinterpret_cast<Seek>(ByOrdinal(4))(nullptr, 1.5), -1.0);
        EXPECT_EQ(reinterpret_cast<GetNextSamples>(ByOrdinal(5))(nullptr, buffer, 4), 0);
        EXPECT_EQ(reinterpret_cast<GetOffset>(ByOrdinal(6))(nullptr), -1.0);
        EXPECT_EQ(reinterpret_cast<GetAudioInfo>(ByOrdinal(7))(nullptr), nullptr);
        reinterpret_cast<Destroy>(ByOrdinal(2))(nullptr);
        reinterpret_cast<Destroy>(ByOrdinal(11))(nullptr);
    }
    EXPECT_EQ(buffer[0], 7);
    EXPECT_EQ(buffer[3], 7);
}

} // namespace
