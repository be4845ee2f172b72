#include "OutputClash.h"

#include <sys/stat.h>

namespace render {

namespace {

struct FileId {
    dev_t device = 0;
    ino_t inode = 0;
};

bool IdOf(const std::filesystem::path& path, FileId& id)
{
    struct stat info {};
    if (stat(path.c_str(), &info) != 0)
        return false;
    id = FileId{info.st_dev, info.st_ino};
    return true;
}

bool Same(const FileId& id, const std::filesystem::path& path)
{
    FileId other;
    return IdOf(path, other) && other.device == id.device && other.inode == id.inode;
}

template <class Source>
std::string SourceAt(const FileId& id, const std::vector<Source>& sources, const char* section)
{
    for (std::size_t i = 0; i < sources.size(); ++i)
        if (Same(id, sources[i].resolved))
            return std::string(section) + " source " + std::to_string(i) + " '" + sources[i].path + "'";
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
    return {};
}

} // namespace render
