#pragma once

namespace corvane::test
{
// Counts what the constructing thread does while the object lives: heap allocations
// (the malloc family and every operator new) and lock calls (pthread mutex and rwlock
// locks, semaphore waits). Only that thread's calls count; other threads run freely.
//
// The counting allocator replaces the process's own, which the sanitizers own: their
// builds link no counter (tests/CMakeLists.txt decides), and there a count is always 0
// and `available` is false.
#if CORVANE_COUNTS_ALLOCATIONS
class ScopedAllocationCount
{
public:
    static constexpr bool available = true;

    ScopedAllocationCount();
    ~ScopedAllocationCount();

    long count() const;
    long lockCalls() const;

private:
    long startAllocations, startLocks;
};
#else
class ScopedAllocationCount
{
public:
    static constexpr bool available = false;

    long count() const { return 0; }
    long lockCalls() const { return 0; }
};
#endif
} // namespace corvane::test
