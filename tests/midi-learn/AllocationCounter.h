#pragma once

namespace corvane::test
{
// Counts the heap allocations made through operator new on the constructing thread
// while it lives.
class ScopedAllocationCount
{
public:
    ScopedAllocationCount();
    ~ScopedAllocationCount();

    long count() const;

private:
    long startCount;
};
} // namespace corvane::test
