// The file a render writes. The writers write into a temporary file in the
// target's folder (on Linux an unnamed one, which not even a killed render
// leaves behind), which replaces the target only once the render succeeded:
// a failed or interrupted render leaves an existing file as it was and no
// partial file behind.
#ifndef SLIDE_RENDER_OUTPUTFILE_H
#define SLIDE_RENDER_OUTPUTFILE_H

#include <filesystem>
#include <string>

namespace render {

// Installs the handlers that remove the pending temporary file on SIGINT,
// SIGTERM and SIGHUP and exit with 128 + the signal's number (130, 143,
// 129). SIGXFSZ is ignored, so a file size limit fails a write like a full
// disk instead of killing the process with its file left behind.
void InstallInterruptCleanup();

class OutputFile {
public:
    // Removes the temporary file unless Commit succeeded.
    ~OutputFile();

    // Prepares to write target (a symbolic link is followed, also to a file
    // that does not exist yet, so the link stays). An existing target must
    // be a file we may write; an existing device or FIFO is written
    // directly, as there is nothing in it to keep. False with error set
    // when the output cannot be made.
    bool Open(const std::filesystem::path& target, std::string& error);

    // Where the writers write: the temporary file (a name without the
    // target's extension: the format comes from the name the user gave),
    // or a device itself.
    const std::filesystem::path& WritePath() const { return writePath_; }

    // Moves the finished file over the target. False with error set.
    bool Commit(std::string& error);

    // message with the temporary file's name replaced by the target's, for
    // the writers' messages, which name the file they write.
    std::string Explain(std::string message) const
    {
        const std::string from = writePath_.u8string();
        const std::string to = target_.u8string();
        if (!from.empty() && from != to)
            for (std::size_t at = 0; (at = message.find(from, at)) != std::string::npos; at += to.size())
                message.replace(at, from.size(), to);
        return message;
    }

private:
    void Discard();
    bool LinkUnnamed(std::string& error);

    std::filesystem::path target_;
    std::filesystem::path writePath_;
    bool temporary_ = false;
    int unnamed_ = -1;   // the unnamed temporary file's descriptor, where there is one
};

} // namespace render

#endif
