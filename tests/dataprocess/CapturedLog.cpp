/*
 * Catches log lines through the log's callback and hands tests a copy of their texts. A listener
 * registered during static initialisation sets the callback and empties the list before each test.
 * One mutex guards the list at every access.
 */
#include "CapturedLog.h"

#include <QM_SlideDecoder/QM_LogSink.h>

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>

namespace dptest {
namespace {

std::mutex linesLock;
std::vector<std::string> lines;

void QM_SIBLING_CDECL Catch(int, const char* line, void*)
{
    // "YYYY-MM-DDTHH:MM:SS.mmmZ LEVEL text"
    const char* text = std::strchr(line, ' ');
    // A line with fewer than two spaces leaves this null and is then kept whole.
    text = text != nullptr ? std::strchr(text + 1, ' ') : nullptr;
    std::lock_guard<std::mutex> guard(linesLock);
    lines.emplace_back(text != nullptr ? text + 1 : line);
}

class ClearAtTestStart : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override
    {
        QM_LogSetCallback(&Catch, nullptr);
        std::lock_guard<std::mutex> guard(linesLock);
        lines.clear();
    }
};

const bool kInstalled = [] {
    // The listener list takes ownership of the object.
    testing::UnitTest::GetInstance()->listeners().Append(new ClearAtTestStart);
    return true;
}();

} // namespace

std::vector<std::string> LogTexts()
{
    std::lock_guard<std::mutex> guard(linesLock);
    return lines;
}

} // namespace dptest
