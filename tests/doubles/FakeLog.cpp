// The log double: LogError and LogTrace keep every formatted line, in
// order, until the end of the running test.
#include "FakeLog.h"

#include "Lifecycle.h"
#include "LogFormat.h"

#include <QM_SlideDecoder/QM_Log.h>

#include <cstdarg>
#include <mutex>
#include <utility>

namespace fake {
namespace {

std::mutex& LinesMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::vector<LogLine>& Lines()
{
    static std::vector<LogLine> lines;
    return lines;
}

void Keep(bool error, std::string text) noexcept
{
    try {
        std::lock_guard<std::mutex> lock(LinesMutex());
        Lines().push_back(LogLine{error, std::move(text)});
    } catch (...) {
        // Out of memory: the line is lost, as it would be in a real log.
    }
}

const bool kClearedAfterEachTest = RegisterEndOfTestCheck(&ClearLog);

} // namespace

const std::vector<LogLine>& LogLines() { return Lines(); }

std::vector<std::string> LogTexts()
{
    std::lock_guard<std::mutex> lock(LinesMutex());
    std::vector<std::string> texts;
    texts.reserve(Lines().size());
    for (const LogLine& line : Lines())
        texts.push_back(line.text);
    return texts;
}

void ClearLog()
{
    std::lock_guard<std::mutex> lock(LinesMutex());
    Lines().clear();
}

} // namespace fake

extern "C" {

QM_SIBLING_API void SD_CALL LogError(const SDChar16* message)
{
    std::string text;
    try {
        qm::AppendUtf8(text, message);
    } catch (...) {
        return;
    }
    fake::Keep(true, std::move(text));
}

QM_SIBLING_API void QM_SIBLING_CDECL LogTrace(const SDChar16* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = qm::FormatLine(format, args);
    va_end(args);
    fake::Keep(false, std::move(text));
}

} // extern "C"
