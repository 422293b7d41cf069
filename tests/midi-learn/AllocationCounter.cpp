/*
 * Replaces the global operator new and delete so that tests can count heap allocations. The
 * replaced forms of new go through allocate(), which adds to a per-thread total while a
 * ScopedAllocationCount lives on that thread, and count() reports the growth since construction.
 */
#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace
{
thread_local long allocations = 0;
thread_local int counting = 0;

void* allocate (std::size_t size)
{
    if (counting > 0)
        ++allocations;

    // malloc may answer a zero size with null, which would look like exhausted memory, so one byte
    // is requested instead.
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}
} // namespace

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }

void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}

void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}

void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { std::free (p); }

namespace corvane::test
{
// Keeping a depth and a start value, not a flag and a reset, lets scopes nest on one thread.
ScopedAllocationCount::ScopedAllocationCount() : startCount (allocations) { ++counting; }
ScopedAllocationCount::~ScopedAllocationCount() { --counting; }
long ScopedAllocationCount::count() const { return allocations - startCount; }
} // namespace corvane::test
