// The doubles' end-of-test checks for the fuzzers, which run without the
// test main: the fuzzer runs them after each input.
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
