#pragma once

#include <cstddef>

// Counts calls to the global allocator made by the current thread while a
// ScopedAllocationCount is alive. The test binary replaces the global
// operator new and delete to do the counting.
class ScopedAllocationCount
{
public:
    ScopedAllocationCount();
    ~ScopedAllocationCount();

    std::size_t allocations() const;
    std::size_t bytes() const;

    ScopedAllocationCount (const ScopedAllocationCount&) = delete;
    ScopedAllocationCount& operator= (const ScopedAllocationCount&) = delete;

private:
    std::size_t startAllocations, startBytes;
    bool wasCounting;
};
