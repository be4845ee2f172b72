/*
 * Replaces the global operator new and delete so that a test can make one chosen allocation of a
 * loaded library fail and see how many of its blocks are still live. StartCounting records where
 * the library's code lies; each operator new passes on its return address, and only calls from
 * that code are counted, failed or tracked. FailAllocation comes after StartCounting, which clears
 * all state, and the counters are read before StopCounting, which clears it again.
 */
#include "AllocationFailure.h"

#include <link.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace hardening {
namespace {

// The tables have a fixed size because a growing container would call the operator new defined
// here while it is at work.
constexpr std::size_t kMaxLive = 1 << 14;
constexpr std::size_t kMaxRanges = 8;

// Half-open: end is the first address past the segment.
struct CodeRange {
    std::uintptr_t begin;
    std::uintptr_t end;
};

struct State {
    CodeRange ranges[kMaxRanges];
    std::size_t rangeCount = 0;
    std::size_t counted = 0;
    std::size_t largest = 0;
    std::size_t failAt = 0;  // 0: disarmed
    bool injected = false;
    void* live[kMaxLive];
    std::size_t liveCount = 0;
    bool liveOverflow = false;
};

// Plain static storage: operator new may run before any constructor.
State state;

struct Search {
    const char* name;
    bool found;
};

// Called by dl_iterate_phdr for each loaded object. The name matches on any part of the object's
// path; 0 moves on to the next object and 1 ends the walk at the first match.
int CollectRanges(dl_phdr_info* info, std::size_t, void* data)
{
    auto* search = static_cast<Search*>(data);
    if (info->dlpi_name == nullptr || std::strstr(info->dlpi_name, search->name) == nullptr)
        return 0;
    for (int i = 0; i < info->dlpi_phnum && state.rangeCount < kMaxRanges; ++i) {
        const ElfW(Phdr)& header = info->dlpi_phdr[i];
        // Only executable segments matter, as a return address points into code. Their addresses
        // are relative to the load base: base 0x7000 with offset 0x1000 starts at 0x8000.
        if (header.p_type == PT_LOAD && (header.p_flags & PF_X) != 0) {
            const std::uintptr_t begin = info->dlpi_addr + header.p_vaddr;
            state.ranges[state.rangeCount++] = {begin, begin + header.p_memsz};
        }
    }
    search->found = true;
    return 1;
}

bool FromWatchedCode(const void* caller)
{
    const auto address = reinterpret_cast<std::uintptr_t>(caller);
    for (std::size_t i = 0; i < state.rangeCount; ++i)
        if (address >= state.ranges[i].begin && address < state.ranges[i].end)
            return true;
    return false;
}

// Whether this allocation, by caller, must fail; counts it.
bool ShouldFail(std::size_t size, const void* caller)
{
    if (!FromWatchedCode(caller))
        return false;
    ++state.counted;
    if (size > state.largest)
        state.largest = size;
    // The count has already gone up, so failAt is 1-based: 3 fails the third allocation. The
    // fourth no longer matches, so each arming fails one allocation at most.
    if (state.failAt != 0 && state.counted == state.failAt) {
        state.injected = true;
        return true;
    }
    return false;
}

void Track(const void* caller, void* p)
{
    if (p == nullptr || !FromWatchedCode(caller))
        return;
    // Once the table is full, new blocks go untracked and the flag makes LiveAllocations report
    // 16385 until StopCounting.
    if (state.liveCount == kMaxLive) {
        state.liveOverflow = true;
        return;
    }
    state.live[state.liveCount++] = p;
}

// Runs for every block released, whoever frees it, so finding no entry is normal. The search
// starts at the newest entry, as recent blocks tend to be freed first.
void Untrack(void* p)
{
    for (std::size_t i = state.liveCount; i > 0; --i)
        if (state.live[i - 1] == p) {
            // The last entry fills the gap, so order is not kept: removing A from A, B, C leaves
            // C, B.
            state.live[i - 1] = state.live[--state.liveCount];
            return;
        }
}

void* Allocate(std::size_t size, std::size_t alignment, const void* caller)
{
    if (ShouldFail(size, caller))
        return nullptr;
    // malloc(0) may return null, which would pass for a failed allocation.
    if (size == 0)
        size = 1;
    void* p = nullptr;
    // Plain forms pass alignment 0 and take malloc. Blocks from either branch can go to free, so
    // Release needs no alignment.
    if (alignment <= alignof(std::max_align_t))
        p = std::malloc(size);
    else if (posix_memalign(&p, alignment, size) != 0)
        p = nullptr;
    Track(caller, p);
    return p;
}

void* AllocateOrThrow(std::size_t size, std::size_t alignment, const void* caller)
{
    void* p = Allocate(size, alignment, caller);
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}

void Release(void* p) noexcept
{
    if (p == nullptr)
        return;
    // Untracked while the address still belongs to this block; after free, malloc may hand it out
    // again.
    Untrack(p);
    std::free(p);
}

} // namespace

// The library must already be loaded, otherwise this returns false and nothing is counted.
bool StartCounting(const char* libraryName)
{
    StopCounting();
    Search search{libraryName, false};
    dl_iterate_phdr(&CollectRanges, &search);
    return search.found;
}

// Counting restarts here, so n = 1 fails the library's next allocation and 0 disarms. The watched
// ranges, the largest size and the live blocks are kept.
void FailAllocation(std::size_t n)
{
    state.failAt = n;
    state.counted = 0;
    state.injected = false;
}

std::size_t CountedAllocations() { return state.counted; }

bool FailureInjected() { return state.injected; }

std::size_t LargestAllocation() { return state.largest; }

std::size_t LiveAllocations() { return state.liveOverflow ? kMaxLive + 1 : state.liveCount; }

// With no ranges left, no caller matches. Blocks still live are only forgotten, and a later delete
// frees them as usual.
void StopCounting()
{
    state.rangeCount = 0;
    state.counted = 0;
    state.largest = 0;
    state.failAt = 0;
    state.injected = false;
    state.liveCount = 0;
    state.liveOverflow = false;
}

} // namespace hardening

// A macro, because the builtin gives the return address of the function it is written in; inside
// Allocate it would point back into this code.
#define QM_CALLER __builtin_return_address(0)
using hardening::AllocateOrThrow;
using hardening::Allocate;
using hardening::Release;
constexpr std::size_t kPlain = 0;

// The array and nothrow forms are replaced too, since the standard library's defaults forward to
// the plain one and would appear as the caller.
void* operator new(std::size_t size) { return AllocateOrThrow(size, kPlain, QM_CALLER); }
void* operator new[](std::size_t size) { return AllocateOrThrow(size, kPlain, QM_CALLER); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size, kPlain, QM_CALLER); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size, kPlain, QM_CALLER); }
void* operator new(std::size_t size, std::align_val_t a) { return AllocateOrThrow(size, static_cast<std::size_t>(a), QM_CALLER); }
void* operator new[](std::size_t size, std::align_val_t a) { return AllocateOrThrow(size, static_cast<std::size_t>(a), QM_CALLER); }
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return Allocate(size, static_cast<std::size_t>(a), QM_CALLER);
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return Allocate(size, static_cast<std::size_t>(a), QM_CALLER);
}

void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, std::size_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t) noexcept { Release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete(void* p, std::align_val_t) noexcept { Release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { Release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { Release(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { Release(p); }
