// The log's entry points: format the message, stamp it and hand it to the
// sink.
#include "LogFormat.h"
#include "LogSink.h"
#include "Timestamp.h"

#include <QM_SlideDecoder/QM_Log.h>
#include <QM_SlideDecoder/QM_LogSink.h>

#include <chrono>
#include <cstdarg>
#include <string>

namespace {

// "<time> <LEVEL> <message>", the message without its trailing line end.
void WriteMessage(int level, const std::string& message) noexcept
{
    try {
        std::size_t length = message.size();
        while (length > 0 && (message[length - 1] == '\n' || message[length - 1] == '\r'))
            --length;
        std::string line = qm::UtcTimestamp(std::chrono::system_clock::now());
        line += level == QM_LOG_LEVEL_ERROR ? " ERROR " : " TRACE ";
        line.append(message, 0, length);
        qm::WriteLogLine(level, line);
    } catch (...) {
        // Out of memory: the line is lost.
    }
}

} // namespace

extern "C" {

QM_SIBLING_API void SD_CALL LogError(const SDChar16* message)
{
    try {
        std::string text;
        qm::AppendUtf8(text, message);
        WriteMessage(QM_LOG_LEVEL_ERROR, text);
    } catch (...) {
        // Out of memory: the line is lost.
    }
}

QM_SIBLING_API void QM_SIBLING_CDECL LogTrace(const SDChar16* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string text = qm::FormatLine(format, args);
    va_end(args);
    WriteMessage(QM_LOG_LEVEL_TRACE, text);
}

QM_SIBLING_API void SD_CALL QM_LogSetCallback(QM_LogCallback callback, void* user)
{
    qm::SetLogCallback(callback, user);
}

} // extern "C"
