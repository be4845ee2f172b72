/*
 * Identifies the output file once, then compares that identity with each input in turn and returns
 * a description of the first match. An empty string means no clash throughout. Paths that cannot
 * be looked up match nothing, so an output yet to be created passes without comparing any input.
 */
#include "OutputClash.h"

#include "Slides.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#include <cstdint>

namespace render {

namespace {

// A file's identity: its device and inode; on Windows its volume's serial
// number and its file index.
struct FileId {
    // Both parts have to match, as inode numbers are unique only within one device.
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
};

#ifdef _WIN32
// Opens with no access rights, which is enough to query attributes, and shares everything so as
// not to block other users of the file. The backup flag lets folders be opened too.
bool IdOf(const std::filesystem::path& path, FileId& id)
{
    const HANDLE file = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = GetFileInformationByHandle(file, &info) != 0;
    CloseHandle(file);
    if (!known)
        return false;
    // The index comes in two halves of 32 bits: high 1 and low 5 give 4294967301.
    id = FileId{info.dwVolumeSerialNumber, (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
    return true;
}
#else
// stat follows symbolic links, so a link has the identity of its target. On failure id is left
// unchanged.
bool IdOf(const std::filesystem::path& path, FileId& id)
{
    struct stat info {};
    if (stat(path.c_str(), &info) != 0)
        return false;
    id = FileId{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
    return true;
}
#endif

// id has to come from a successful IdOf. A path that cannot be looked up is never the same.
bool Same(const FileId& id, const std::filesystem::path& path)
{
    FileId other;
    return IdOf(path, other) && other.device == id.device && other.inode == id.inode;
}

// Compares the resolved path but reports the path as the timeline gives it. Source may be any type
// with those two members.
template <class Source>
std::string SourceAt(const FileId& id, const std::vector<Source>& sources, const char* section)
{
    for (std::size_t i = 0; i < sources.size(); ++i)
        if (Same(id, sources[i].resolved))
            return SourceName(section, i, sources[i].path);
    return {};
}

// A clip's file, a title's font or a luma wipe's matte.
std::string CompositionFileAt(const FileId& id, const CompositionSection& composition)
{
    for (std::size_t t = 0; t < composition.tracks.size(); ++t) {
        const CompositionTrack& track = composition.tracks[t];
        for (std::size_t c = 0; c < track.clips.size(); ++c)
            if (Same(id, track.clips[c].resolved))
                return ClipName(t, c, track.clips[c].path);
        // The font's name is tested first, so a title without one causes no lookup; mattes are
        // treated alike.
        for (const TitleClip& title : track.titles)
            if (!title.font.empty() && Same(id, title.resolvedFont))
                return "the font '" + title.font + "'";
        for (const Transition& transition : track.transitions)
            if (!transition.matteFile.empty() && Same(id, transition.resolvedMatte))
                return "the matte '" + transition.matteFile + "'";
    }
    return {};
}

} // namespace

std::string InputAtOutput(const std::filesystem::path& output, const std::filesystem::path& timelineFile,
                          const Timeline& timeline)
{
    FileId id;
    if (!IdOf(output, id))
        return {};
    if (Same(id, timelineFile))
        return "the timeline file";
    if (timeline.audio)
        if (std::string found = SourceAt(id, timeline.audio->sources, "audio"); !found.empty())
            return found;
    if (timeline.video) {
        if (std::string found = SourceAt(id, timeline.video->sources, "video"); !found.empty())
            return found;
        if (!timeline.video->overlay.empty() && Same(id, timeline.video->overlay))
            return "the overlay image '" + timeline.video->overlay.u8string() + "'";
    }
    if (timeline.composition)
        return CompositionFileAt(id, *timeline.composition);
    return {};
}

// False when either file is missing, even if both paths are spelt the same.
bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b)
{
    FileId id;
    return IdOf(a, id) && Same(id, b);
}

} // namespace render
