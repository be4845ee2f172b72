// The lines the processing library writes, caught through the real log's
// callback and cleared at the start of every test.
#ifndef QM_TEST_CAPTUREDLOG_H
#define QM_TEST_CAPTUREDLOG_H

#include <string>
#include <vector>

namespace dptest {

// The texts of the lines written since the running test started, without
// their time stamp and level.
std::vector<std::string> LogTexts();

} // namespace dptest

#endif // QM_TEST_CAPTUREDLOG_H
