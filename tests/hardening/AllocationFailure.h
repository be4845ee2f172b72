// Allocation-failure injection for the hardening tests. The test executable
// that links AllocationFailure.cpp replaces every form of operator new and
// delete. Allocations whose caller lies in the code of one chosen shared
// library (libQM_SlideDecoder by default) are counted, the n-th of them can
// be made to fail (a throwing new throws std::bad_alloc, a nothrow new
// returns null), and those still alive are tracked. Allocations of any other
// code (the test, the doubles, GoogleTest, the C++ library's out-of-line
// members) are neither counted nor failed. malloc is not intercepted, and a
// library function that ends in a tail call to operator new has its
// allocation attributed to its own caller.
// Single-threaded: use it only while one thread allocates.
#ifndef QM_HARDENING_ALLOCATIONFAILURE_H
#define QM_HARDENING_ALLOCATIONFAILURE_H

#include <cstddef>

namespace hardening {

// Finds the code of the loaded library whose file name contains
// `libraryName`, resets the counters and disarms. Returns false when no such
// library is loaded.
bool StartCounting(const char* libraryName = "libQM_SlideDecoder");

// Makes the n-th counted allocation from now on fail (1 = the next one);
// 0 disarms.
void FailAllocation(std::size_t n);

// Counted allocations since StartCounting or FailAllocation.
std::size_t CountedAllocations();

// Whether the armed failure has happened.
bool FailureInjected();

// The largest counted allocation, in bytes.
std::size_t LargestAllocation();

// Counted allocations not yet freed (by anyone).
std::size_t LiveAllocations();

// Stops counting and failing; live allocations are forgotten.
void StopCounting();

} // namespace hardening

#endif // QM_HARDENING_ALLOCATIONFAILURE_H
