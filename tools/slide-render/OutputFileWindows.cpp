// OutputFile on Windows: the same temporary file beside the target, made
// and moved through the wide-character API (a file name may hold any
// character); MoveFileExW replaces the target, which rename() will not.
// Ctrl+C and termination remove the pending file as on POSIX; Windows has
// no SIGHUP or SIGXFSZ.
#include "OutputFile.h"

#include <windows.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <string>

namespace render {

namespace {

std::atomic<const wchar_t*> g_pending{nullptr};
std::wstring g_pendingText;   // owns the text g_pending points at

extern "C" void RemovePendingAndExit(int signo)
{
    if (const wchar_t* path = g_pending.load())
        DeleteFileW(path);
    std::_Exit(128 + signo);
}

std::string Describe(DWORD error)
{
    wchar_t* text = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message = text != nullptr ? std::filesystem::path(text).u8string() : "error " + std::to_string(error);
    LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.'))
        message.pop_back();
    return message;
}

// <folder>/.<stem>.partial-<process>-<n><extension>: hidden by its name as
// on POSIX, with the target's extension, by which libavformat chooses the
// container.
std::filesystem::path TemporaryName(const std::filesystem::path& target, unsigned n)
{
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    std::wstring name = L"." + target.stem().wstring() + L".partial-" + std::to_wstring(GetCurrentProcessId()) +
                        L"-" + std::to_wstring(n) + target.extension().wstring();
    return folder / name;
}

} // namespace

void InstallInterruptCleanup()
{
    for (int signo : {SIGINT, SIGTERM})
        std::signal(signo, RemovePendingAndExit);
}

OutputFile::~OutputFile()
{
    Discard();
}

bool OutputFile::Open(const std::filesystem::path& target, std::string& error)
{
    target_ = target;
    std::error_code ec;
    if (std::filesystem::is_symlink(target, ec) && std::filesystem::exists(target, ec))
        target_ = std::filesystem::canonical(target, ec);

    const DWORD attributes = GetFileAttributesW(target_.c_str());
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    if (exists && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        error = "is a folder";
        return false;
    }
    if (exists && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        error = "cannot write: the file is read-only";
        return false;
    }
    for (unsigned n = 0;; ++n) {
        const std::filesystem::path name = TemporaryName(target_, n);
        const HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            CloseHandle(file);
            writePath_ = name;
            break;
        }
        const DWORD failure = GetLastError();
        if (failure != ERROR_FILE_EXISTS || n == 1000) {
            error = "cannot create: " + Describe(failure);
            return false;
        }
    }
    temporary_ = true;
    g_pendingText = writePath_.wstring();
    g_pending.store(g_pendingText.c_str());
    return true;
}

bool OutputFile::Commit(std::string& error)
{
    if (!temporary_)
        return true;
    if (!MoveFileExW(writePath_.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        error = "cannot replace: " + Describe(GetLastError());
        return false;
    }
    // A signal from here on finds no file to remove.
    g_pending.store(nullptr);
    temporary_ = false;
    return true;
}

void OutputFile::Discard()
{
    if (!temporary_)
        return;
    DeleteFileW(writePath_.c_str());
    g_pending.store(nullptr);
    temporary_ = false;
}

} // namespace render
