// Receives the log library's lines while the tool runs, so that a refused
// source can be reported with the reason the library and the decoder
// manager gave.
#ifndef SLIDE_RENDER_LOGCAPTURE_H
#define SLIDE_RENDER_LOGCAPTURE_H

#include <mutex>
#include <string>
#include <vector>

namespace render {

struct LogLine {
    bool error = false;   // written through LogError
    std::string text;     // the message, without time stamp and level
};

// Installs itself as the log's callback for its lifetime (one at a time).
// Lines are kept until Take. With echo set, each line is also copied to
// stderr as it arrives. Lines may come from any thread the siblings log
// from; Take may run meanwhile.
class LogCapture {
public:
    explicit LogCapture(bool echo);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // The lines received since the last call.
    std::vector<LogLine> Take();

    // For the log's callback only.
    void Receive(int level, const char* line);

private:
    bool echo_;
    std::mutex mutex_;
    std::vector<LogLine> lines_;
};

// The message of a log line "TIME LEVEL message".
std::string MessageOfLine(const char* line);

} // namespace render

#endif
