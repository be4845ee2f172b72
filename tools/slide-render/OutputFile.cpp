#include "OutputFile.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace render {

namespace {

// The temporary file a signal handler must remove; null when there is
// none. The text lives in the OutputFile that set it.
std::atomic<const char*> g_pending{nullptr};

extern "C" void RemovePendingAndExit(int signo)
{
    if (const char* path = g_pending.load())
        unlink(path);
    _exit(128 + signo);
}

std::string Describe(int error)
{
    return std::strerror(error);
}

// The mode a new file gets: what the umask leaves of rw-rw-rw-.
mode_t NewFileMode()
{
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// <folder>/.<stem>.partial-XXXXXX<extension>: hidden, and with the target's
// extension, by which libavformat chooses the container.
std::string TemporaryTemplate(const std::filesystem::path& target)
{
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    const std::string name = "." + target.stem().string() + ".partial-XXXXXX" + target.extension().string();
    return (folder / name).string();
}

std::string g_pendingText;   // owns the text g_pending points at

} // namespace

void InstallInterruptCleanup()
{
    struct sigaction action {};
    action.sa_handler = RemovePendingAndExit;
    sigemptyset(&action.sa_mask);
    for (int signo : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signo, &action, nullptr);
    std::signal(SIGXFSZ, SIG_IGN);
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

    struct stat existing {};
    const bool exists = stat(target_.c_str(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode)) {
        error = "is a folder";
        return false;
    }
    if (exists && !S_ISREG(existing.st_mode)) {
        writePath_ = target_;
        return true;
    }
    if (exists && access(target_.c_str(), W_OK) != 0) {
        error = "cannot write: " + Describe(errno);
        return false;
    }

    std::string name = TemporaryTemplate(target_);
    std::vector<char> buffer(name.begin(), name.end());
    buffer.push_back('\0');
    const int fd = mkstemps(buffer.data(), static_cast<int>(target_.extension().string().size()));
    if (fd < 0) {
        error = "cannot create: " + Describe(errno);
        return false;
    }
    // The finished file gets the mode the target had, or a new file's.
    fchmod(fd, exists ? existing.st_mode & 07777 : NewFileMode());
    close(fd);
    writePath_ = buffer.data();
    temporary_ = true;
    g_pendingText = writePath_.string();
    g_pending.store(g_pendingText.c_str());
    return true;
}

bool OutputFile::Commit(std::string& error)
{
    if (!temporary_)
        return true;
    if (std::rename(writePath_.c_str(), target_.c_str()) != 0) {
        error = "cannot replace: " + Describe(errno);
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
    // Removed before it is forgotten: a signal in between removes it again,
    // which is harmless.
    unlink(writePath_.c_str());
    g_pending.store(nullptr);
    temporary_ = false;
}

} // namespace render
