// The decoder tests' own LogTrace and LogError: they take precedence over
// the real log library's and keep what they were given, with its level.
#ifndef QM_TEST_DECMGR_CAPTUREDLOG_H
#define QM_TEST_DECMGR_CAPTUREDLOG_H

#include <string>
#include <vector>

namespace dmtest {

struct LoggedLine {
    bool error;            // written through LogError rather than LogTrace
    std::u16string text;   // LogError's finished message, or LogTrace's format
};

const std::vector<LoggedLine>& LoggedLines();
void ClearLoggedLines();

} // namespace dmtest

#endif
