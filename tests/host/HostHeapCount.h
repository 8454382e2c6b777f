#pragma once

// Counts the heap calls (allocations and frees) that happen on the calling
// thread while a ScopedHeapCount is alive, so that a check can see whether
// the module allocates on the audio thread.
//
// Linux: the host replaces malloc and its relatives, which the module and the
// C++ runtime it shares with the host call. Windows: the module links its own
// C++ runtime statically, so the host rewrites the module's import table
// entries of the C runtime and Windows heap functions instead; heap calls made
// inside other system DLLs on the module's behalf are not seen there.
// Sanitizer builds own the allocator, so there is no count.

#include <string>

namespace vhost
{
// False in sanitizer builds, which have no count.
bool heapCountingInThisBuild();

// Prepares counting for the loaded module at modulePath. False (with the
// reason) when the module's heap calls cannot all be seen.
bool startHeapCounting (const std::string& modulePath, std::string& reason);

class ScopedHeapCount
{
public:
    ScopedHeapCount();
    ~ScopedHeapCount();

    long long allocations() const;
    long long frees() const;

    ScopedHeapCount (const ScopedHeapCount&) = delete;
    ScopedHeapCount& operator= (const ScopedHeapCount&) = delete;

private:
    long long startAllocations, startFrees;
    bool wasCounting;
};
} // namespace vhost
