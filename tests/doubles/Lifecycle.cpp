// The registry of the doubles' end-of-test checks. The test main runs them
// after each test; the fuzzers, which have no test main, after each input.
#include "Lifecycle.h"

#include <vector>

namespace fake {
namespace {
std::vector<EndOfTestCheck>& Checks()
{
    static std::vector<EndOfTestCheck> checks;
    return checks;
}
} // namespace

bool RegisterEndOfTestCheck(EndOfTestCheck check)
{
    Checks().push_back(check);
    return true;
}

void RunEndOfTestChecks()
{
    for (EndOfTestCheck check : Checks())
        check();
}
} // namespace fake
