#include "OutputFile.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace render {

namespace {

// The named file a signal handler must remove; null when there is none
// (an unnamed file vanishes with the process by itself). The text lives in
// g_pendingText.
std::atomic<const char*> g_pending{nullptr};
std::string g_pendingText;

extern "C" void RemovePendingAndExit(int signo)
{
    if (const char* path = g_pending.load())
        unlink(path);
    _exit(128 + signo);
}

void SetPending(const std::string& path)
{
    g_pending.store(nullptr);
    g_pendingText = path;
    g_pending.store(g_pendingText.c_str());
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

std::filesystem::path FolderOf(const std::filesystem::path& path)
{
    return path.has_parent_path() ? path.parent_path() : ".";
}

// The file the user's name stands for: symbolic links followed one by one,
// also to a target that does not exist yet (which the render creates, so
// that the link stays a link). The name itself when it is no link.
std::filesystem::path FollowLinks(const std::filesystem::path& name)
{
    // As many links as the kernel follows in one path (Linux's MAXSYMLINKS).
    constexpr int kMaxLinks = 40;
    std::filesystem::path path = name;
    std::error_code ec;
    for (int i = 0; i < kMaxLinks && std::filesystem::is_symlink(path, ec); ++i) {
        const std::filesystem::path to = std::filesystem::read_symlink(path, ec);
        if (ec)
            break;
        path = to.is_absolute() ? to : FolderOf(path) / to;
    }
    return path;
}

// <folder>/.<stem>.partial-XXXXXX<extension>: hidden, and with the target's
// extension, so that a file left by a crash says what it was.
std::string TemporaryTemplate(const std::filesystem::path& target)
{
    const std::string name = "." + target.stem().string() + ".partial-XXXXXX" + target.extension().string();
    return (FolderOf(target) / name).string();
}

// A name for the finished file until it replaces the target: the template
// with six random characters.
std::string FreshName(const std::filesystem::path& target)
{
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static std::mt19937 random{std::random_device{}()};
    std::string name = TemporaryTemplate(target);
    const std::size_t at = name.rfind("XXXXXX");
    for (std::size_t i = 0; i < 6; ++i)
        name[at + i] = kLetters[random() % (sizeof(kLetters) - 1)];
    return name;
}

std::string DescriptorPath(int fd)
{
    return "/proc/self/fd/" + std::to_string(fd);
}

// An unnamed file in folder (O_TMPFILE), which a killed render leaves no
// trace of: its descriptor, or -1 where the filesystem or the system has
// none. The writers open it again by its descriptor's name in /proc.
int OpenUnnamed(const std::filesystem::path& folder, mode_t mode)
{
#ifdef O_TMPFILE
    const int fd = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    if (access(DescriptorPath(fd).c_str(), W_OK) != 0) {
        close(fd);
        return -1;
    }
    fchmod(fd, mode);
    return fd;
#else
    (void)folder;
    (void)mode;
    return -1;
#endif
}

// The named file of a filesystem without unnamed files, beside target.
// Empty with error set when it cannot be made.
std::string OpenNamed(const std::filesystem::path& target, mode_t mode, std::string& error)
{
    std::string name = TemporaryTemplate(target);
    std::vector<char> buffer(name.begin(), name.end());
    buffer.push_back('\0');
    const int fd = mkstemps(buffer.data(), static_cast<int>(target.extension().string().size()));
    if (fd < 0) {
        error = "cannot create: " + Describe(errno);
        return {};
    }
    fchmod(fd, mode);
    close(fd);
    return buffer.data();
}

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
    target_ = FollowLinks(target);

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
    // The finished file gets the mode the target had, or a new file's.
    const mode_t mode = exists ? existing.st_mode & 07777 : NewFileMode();
    unnamed_ = OpenUnnamed(FolderOf(target_), mode);
    if (unnamed_ >= 0) {
        writePath_ = DescriptorPath(unnamed_);
    } else {
        writePath_ = OpenNamed(target_, mode, error);
        if (writePath_.empty())
            return false;
        SetPending(writePath_.string());
    }
    temporary_ = true;
    return true;
}

bool OutputFile::Commit(std::string& error)
{
    if (!temporary_)
        return true;
    if (unnamed_ >= 0 && !LinkUnnamed(error))
        return false;
    if (std::rename(writePath_.c_str(), target_.c_str()) != 0) {
        error = "cannot replace: " + Describe(errno);
        return false;
    }
    // A signal from here on finds no file to remove.
    g_pending.store(nullptr);
    temporary_ = false;
    return true;
}

bool OutputFile::LinkUnnamed(std::string& error)
{
    // linkat cannot replace a file: the finished file gets a fresh hidden
    // name beside the target, which the rename then moves over it.
    for (int attempt = 0;; ++attempt) {
        const std::string name = FreshName(target_);
        SetPending(name);
        if (linkat(AT_FDCWD, writePath_.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            close(unnamed_);
            unnamed_ = -1;
            writePath_ = name;
            return true;
        }
        const int failure = errno;
        g_pending.store(nullptr);
        if (failure != EEXIST || attempt == 100) {
            error = "cannot create: " + Describe(failure);
            return false;
        }
    }
}

void OutputFile::Discard()
{
    if (!temporary_)
        return;
    if (unnamed_ >= 0) {
        close(unnamed_);
        unnamed_ = -1;
    } else {
        // Removed before it is forgotten: a signal in between removes it
        // again, which is harmless.
        unlink(writePath_.c_str());
    }
    g_pending.store(nullptr);
    temporary_ = false;
}

} // namespace render
