#include "LogCapture.h"

#include <QM_SlideDecoder/QM_LogSink.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace render {

namespace {

void QM_SIBLING_CDECL OnLogLine(int level, const char* line, void* user)
{
    static_cast<LogCapture*>(user)->Receive(level, line);
}

} // namespace

std::string MessageOfLine(const char* line)
{
    // Skip the time stamp and the level, each followed by one space.
    const char* text = line;
    for (int field = 0; field < 2; ++field) {
        const char* space = std::strchr(text, ' ');
        if (space == nullptr)
            return line;
        text = space + 1;
    }
    return text;
}

LogCapture::LogCapture(bool echo) : echo_(echo)
{
    QM_LogSetCallback(&OnLogLine, this);
}

LogCapture::~LogCapture()
{
    QM_LogSetCallback(nullptr, nullptr);
}

std::vector<LogLine> LogCapture::Take()
{
    std::vector<LogLine> taken;
    const std::lock_guard<std::mutex> lock(mutex_);
    taken.swap(lines_);
    return taken;
}

void LogCapture::Receive(int level, const char* line)
{
    if (line == nullptr)
        return;
    if (echo_) {
        // Every line of a message carries the prefix, continuations too.
        std::string text = line;
        for (std::size_t at = 0; (at = text.find('\n', at)) != std::string::npos; at += 1)
            text.insert(at + 1, "slide-render: log: ");
        std::fprintf(stderr, "slide-render: log: %s\n", text.c_str());
    }
    try {
        const std::lock_guard<std::mutex> lock(mutex_);
        lines_.push_back(LogLine{level == QM_LOG_LEVEL_ERROR, MessageOfLine(line)});
    } catch (...) {
        // A line lost for want of memory only shortens a diagnostic.
    }
}

} // namespace render
