// The font file through Windows' wide API, so that a path in any script
// opens (a narrow name holds only the code page's characters). The default
// font is DejaVuSans.ttf in the folder of QM_Compose.dll itself, wherever
// the host put the DLL, not the host program's folder.
#include "TitleFontFile.h"

#include <windows.h>

#include <cstdio>
#include <memory>
#include <string>

namespace qm::compose {

namespace {

// An object of this DLL, whose address names the module that holds it.
const char kInThisModule = 0;

// The full path of the DLL holding this code, empty when Windows
// gives none.
std::wstring ThisModulePath()
{
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&kInThisModule), &module))
        return {};
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(module, &path[0], static_cast<DWORD>(path.size()));
        if (length == 0)
            return {};
        // A name that fills the buffer may have been cut short.
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

std::wstring DefaultFontPath()
{
    std::wstring path = ThisModulePath();
    const std::size_t folderEnd = path.find_last_of(L"\\/");
    if (folderEnd == std::wstring::npos)
        return {};
    path.resize(folderEnd + 1);
    return path + L"DejaVuSans.ttf";
}

} // namespace

std::vector<std::uint8_t> ReadTitleFontFile(const char16_t* path)
{
    // wchar_t is UTF-16 on Windows: the host's path is the wide name as it is.
    const std::wstring name = path != nullptr ? std::wstring(reinterpret_cast<const wchar_t*>(path)) : DefaultFontPath();
    if (name.empty())
        return {};
    const std::unique_ptr<FILE, int (*)(FILE*)> file(_wfopen(name.c_str(), L"rb"), &std::fclose);
    if (file == nullptr)
        return {};
    std::vector<std::uint8_t> bytes;
    std::uint8_t block[65536];
    for (std::size_t n; (n = std::fread(block, 1, sizeof(block), file.get())) > 0;)
        bytes.insert(bytes.end(), block, block + n);
    if (std::ferror(file.get()) != 0)
        return {};
    return bytes;
}

} // namespace qm::compose
