// The decoder tests' own LogTrace and LogError: they take precedence over
// the real log library's and keep the formats they were given.
#ifndef QM_TEST_DECMGR_CAPTUREDLOG_H
#define QM_TEST_DECMGR_CAPTUREDLOG_H

#include <string>
#include <vector>

namespace dmtest {

const std::vector<std::u16string>& LoggedFormats();
void ClearLoggedFormats();

} // namespace dmtest

#endif
