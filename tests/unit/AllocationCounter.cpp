/*
 * Replaces the global operator new and delete so that allocations on a thread can be counted while
 * a ScopedAllocationCount lives on it. Each scope records the thread's running totals when built,
 * and allocations() and bytes() report what was added since. Its destructor restores the earlier
 * flag, so an inner scope ending leaves an outer one still counting.
 */
#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace
{
// Per thread: allocations made by other threads never enter these totals.
thread_local bool counting = false;
thread_local std::size_t allocationCount = 0;
thread_local std::size_t allocatedBytes = 0;

void* allocate (std::size_t size)
{
    if (counting)
    {
        ++allocationCount;
        allocatedBytes += size;
    }

    // A zero-size request asks malloc for one byte, so an empty allocation still returns a
    // distinct non-null pointer.
    if (auto* p = std::malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    if (counting)
    {
        ++allocationCount;
        allocatedBytes += size;
    }

    const auto a = static_cast<std::size_t> (alignment);
    // aligned_alloc takes a size that is a multiple of the alignment, e.g. 20 bytes at alignment
    // 16 rounds to 32; zero asks for one unit.
    const auto rounded = (size + a - 1) / a * a;

    if (auto* p = std::aligned_alloc (a, rounded == 0 ? a : rounded))
        return p;

    throw std::bad_alloc();
}
} // namespace

ScopedAllocationCount::ScopedAllocationCount()
    : startAllocations (allocationCount), startBytes (allocatedBytes), wasCounting (counting)
{
    counting = true;
}

ScopedAllocationCount::~ScopedAllocationCount() { counting = wasCounting; }

std::size_t ScopedAllocationCount::allocations() const { return allocationCount - startAllocations; }
std::size_t ScopedAllocationCount::bytes() const { return allocatedBytes - startBytes; }

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
// The nothrow forms count like the others and turn bad_alloc into a null return.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }

// Both allocators get their memory from malloc or aligned_alloc, which free releases, so every
// delete form ends in free.
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
