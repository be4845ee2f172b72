// The log double: keeps every line the library writes, formatted, so tests
// check the exact texts.
#ifndef QM_TEST_FAKELOG_H
#define QM_TEST_FAKELOG_H

#include <string>
#include <vector>

namespace fake {

struct LogLine {
    bool error;        // written through LogError rather than LogTrace
    std::string text;  // UTF-8, formatted
};

const std::vector<LogLine>& LogLines();
// Just the texts, in order.
std::vector<std::string> LogTexts();
void ClearLog();

} // namespace fake

#endif
