// Helpers of the hostile-value sweeps: a named setter per record field, and
// a case runner that lets the doubles check and reset after each case.
#ifndef QM_HARDENING_SWEEP_H
#define QM_HARDENING_SWEEP_H

#include "Lifecycle.h"

#include <gtest/gtest.h>

#include <string>

namespace hardening {

template <typename Record, typename Value>
struct Field {
    const char* name;
    void (*set)(Record&, Value);
};

#define QM_FIELD(Record, Value, member) \
    ::hardening::Field<Record, Value> { #member, [](Record& r, Value v) { r.member = v; } }

// Runs one case, then the doubles' end-of-test checks, so that a broken rule
// is reported with the case that broke it and the next case starts clean.
template <typename Drive>
void RunCase(const std::string& label, Drive drive)
{
    SCOPED_TRACE(label);
    drive();
    fake::RunEndOfTestChecks();
}

} // namespace hardening

#endif // QM_HARDENING_SWEEP_H
