// The descriptor a media file is read through: opened only when the path
// names a regular file, then read and positioned by FFmpeg's I/O callbacks.
#ifndef DECMGR_REGULARFILE_H
#define DECMGR_REGULARFILE_H

#include <QM_SlideDecoder/QM_SlideDecoder.h>

#include <cstdint>
#include <string>

namespace decmgr {

// OpenRegularFile's answer for a path that names something else.
constexpr int kNotRegular = 1;

// Opens the file for reading into fd if it is a regular file (a symbolic
// link to one included): 0, kNotRegular, or a negative FFmpeg error. POSIX
// opens the UTF-8 path; Windows opens the UTF-16 one through the C runtime's
// wide-character functions, so that any file name opens. On failure fd is
// left closed (-1).
int OpenRegularFile(const std::string& path, const SDChar16* widePath, int& fd);

// FFmpeg's read and seek callbacks; opaque points to the descriptor.
int ReadFile(void* opaque, std::uint8_t* buffer, int size);
std::int64_t SeekFile(void* opaque, std::int64_t offset, int whence);

// Closes fd if it is open.
void CloseFile(int fd);

// What tells one version of a file from any other: a file rewritten,
// replaced, truncated, touched or given other permissions differs in at
// least one field.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0;
    std::int64_t changedNs = 0;

    bool operator==(const FileIdentity& other) const noexcept
    {
        return device == other.device && inode == other.inode && size == other.size
            && modifiedNs == other.modifiedNs && changedNs == other.changedNs;
    }
};

// The identity of the open regular file fd, or of the regular file the
// path names (a symbolic link followed). False when there is none, and
// always on Windows, whose C runtime gives no inode and whole-second times.
bool IdentifyFile(int fd, FileIdentity& identity);
bool IdentifyPath(const std::string& path, FileIdentity& identity);

} // namespace decmgr

#endif
