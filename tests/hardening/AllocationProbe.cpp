// A library that allocates on request, to test the allocation-failure
// injection on code outside the test executable.
#include <new>

#define PROBE_API extern "C" __attribute__((visibility("default")))

PROBE_API int* ProbeNew() { return new int(1); }
PROBE_API int* ProbeNewNothrow() { return new (std::nothrow) int(2); }
PROBE_API int* ProbeNewArray(int n)
{
    int* p = new (std::nothrow) int[n];
    if (p != nullptr)
        p[0] = n;
    return p;
}
PROBE_API void ProbeDelete(int* p) { delete p; }
PROBE_API void ProbeDeleteArray(int* p) { delete[] p; }
