#include "RegularFile.h"

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
}

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace decmgr {

namespace {

int Refuse(int answer, int& fd)
{
    CloseFile(fd);
    fd = -1;
    return answer;
}

} // namespace

#ifdef _WIN32
static_assert(sizeof(wchar_t) == sizeof(SDChar16), "UTF-16 paths are the wide-character API's strings");

// No FIFOs to wait on here: a device or pipe name is not a regular file and
// is refused by its description before it is opened; the opened descriptor
// is checked again, so that a file replaced in between is refused too.
int OpenRegularFile(const std::string&, const SDChar16* widePath, int& fd)
{
    const wchar_t* name = reinterpret_cast<const wchar_t*>(widePath);
    struct _stat64 named {};
    if (_wstat64(name, &named) != 0)
        return AVERROR(errno);
    if ((named.st_mode & _S_IFMT) != _S_IFREG)
        return kNotRegular;
    fd = _wopen(name, _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    if (fd < 0)
        return AVERROR(errno);
    struct _stat64 opened {};
    if (_fstat64(fd, &opened) != 0)
        return Refuse(AVERROR(errno), fd);
    if ((opened.st_mode & _S_IFMT) != _S_IFREG)
        return Refuse(kNotRegular, fd);
    return 0;
}

int ReadFile(void* opaque, std::uint8_t* buffer, int size)
{
    const int n = _read(*static_cast<const int*>(opaque), buffer, static_cast<unsigned>(size));
    if (n > 0)
        return n;
    return n == 0 ? AVERROR_EOF : AVERROR(errno);
}

std::int64_t SeekFile(void* opaque, std::int64_t offset, int whence)
{
    const int fd = *static_cast<const int*>(opaque);
    whence &= ~AVSEEK_FORCE;
    if (whence == AVSEEK_SIZE) {
        struct _stat64 st {};
        return _fstat64(fd, &st) == 0 ? static_cast<std::int64_t>(st.st_size) : AVERROR(errno);
    }
    const __int64 at = _lseeki64(fd, offset, whence);
    return at < 0 ? AVERROR(errno) : static_cast<std::int64_t>(at);
}

void CloseFile(int fd)
{
    if (fd >= 0)
        _close(fd);
}

bool IdentifyFile(int, FileIdentity&)
{
    return false;
}

bool IdentifyPath(const std::string&, FileIdentity&)
{
    return false;
}
#else
// Nothing here can wait: a FIFO, a device or a socket is recognised by stat
// before it is opened, and the descriptor is opened without blocking and
// checked again, so that a file replaced in between is refused too.
int OpenRegularFile(const std::string& path, const SDChar16*, int& fd)
{
    struct stat named {};
    if (stat(path.c_str(), &named) != 0)
        return AVERROR(errno);
    if (!S_ISREG(named.st_mode))
        return kNotRegular;
    fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return AVERROR(errno);
    struct stat opened {};
    if (fstat(fd, &opened) != 0)
        return Refuse(AVERROR(errno), fd);
    if (!S_ISREG(opened.st_mode))
        return Refuse(kNotRegular, fd);
    // Reading a regular file never blocks in the FIFO sense; the flag has
    // done its work.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return 0;
}

int ReadFile(void* opaque, std::uint8_t* buffer, int size)
{
    const int fd = *static_cast<const int*>(opaque);
    for (;;) {
        const ssize_t n = read(fd, buffer, static_cast<std::size_t>(size));
        if (n > 0)
            return static_cast<int>(n);
        if (n == 0)
            return AVERROR_EOF;
        if (errno != EINTR)
            return AVERROR(errno);
    }
}

std::int64_t SeekFile(void* opaque, std::int64_t offset, int whence)
{
    const int fd = *static_cast<const int*>(opaque);
    whence &= ~AVSEEK_FORCE;
    if (whence == AVSEEK_SIZE) {
        struct stat st {};
        return fstat(fd, &st) == 0 ? static_cast<std::int64_t>(st.st_size) : AVERROR(errno);
    }
    const off_t at = lseek(fd, static_cast<off_t>(offset), whence);
    return at < 0 ? AVERROR(errno) : static_cast<std::int64_t>(at);
}

void CloseFile(int fd)
{
    if (fd >= 0)
        close(fd);
}

namespace {

bool IdentityOf(const struct stat& st, FileIdentity& identity)
{
    if (!S_ISREG(st.st_mode))
        return false;
    constexpr std::int64_t kNsPerSecond = 1000000000;
    identity.device = static_cast<std::uint64_t>(st.st_dev);
    identity.inode = static_cast<std::uint64_t>(st.st_ino);
    identity.size = static_cast<std::int64_t>(st.st_size);
    identity.modifiedNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * kNsPerSecond + st.st_mtim.tv_nsec;
    identity.changedNs = static_cast<std::int64_t>(st.st_ctim.tv_sec) * kNsPerSecond + st.st_ctim.tv_nsec;
    return true;
}

} // namespace

bool IdentifyFile(int fd, FileIdentity& identity)
{
    struct stat st {};
    return fd >= 0 && fstat(fd, &st) == 0 && IdentityOf(st, identity);
}

bool IdentifyPath(const std::string& path, FileIdentity& identity)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && IdentityOf(st, identity);
}
#endif

} // namespace decmgr
