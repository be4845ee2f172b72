// End-of-test checks of the sibling doubles. Each double registers a check
// (from a static initializer) that fails the running test when something it
// handed out was not given back exactly once, and then resets the double.
#ifndef QM_TEST_LIFECYCLE_H
#define QM_TEST_LIFECYCLE_H

namespace fake {

using EndOfTestCheck = void (*)();

// Returns true so it can initialise a namespace-scope constant.
bool RegisterEndOfTestCheck(EndOfTestCheck check);

// Runs every registered check; the test main calls it after each test.
void RunEndOfTestChecks();

} // namespace fake

#endif
