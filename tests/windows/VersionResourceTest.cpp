// QM_SlideDecoder.dll carries the project's version in its version
// resource, as Windows shows it in a file's properties, and the public
// header states the same version.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <QM_SlideDecoder/QM_SlideDecoder.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(VersionResource, FileVersionIsTheHeadersVersion)
{
    const wchar_t* dll = L"QM_SlideDecoder.dll";
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(dll, &handle);
    ASSERT_GT(size, 0u) << "no version resource: " << GetLastError();
    std::vector<unsigned char> block(size);
    ASSERT_TRUE(GetFileVersionInfoW(dll, 0, size, block.data()));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    ASSERT_GE(length, sizeof(VS_FIXEDFILEINFO));
    EXPECT_EQ(HIWORD(fixed->dwFileVersionMS), unsigned(SD_VERSION_MAJOR));
    EXPECT_EQ(LOWORD(fixed->dwFileVersionMS), unsigned(SD_VERSION_MINOR));
    EXPECT_EQ(HIWORD(fixed->dwFileVersionLS), unsigned(SD_VERSION_PATCH));
    EXPECT_EQ(fixed->dwFileType, DWORD(VFT_DLL));
}

} // namespace
