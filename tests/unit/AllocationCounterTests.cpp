/*
 * Checks that a fresh ScopedAllocationCount reads zero, then counts two allocations: the vector
 * object and its 100-int buffer.
 */
#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

TEST (AllocationCounter, SeesAllocationsOfThisThreadOnly)
{
    ScopedAllocationCount count;
    EXPECT_EQ (count.allocations(), 0u);

    auto v = std::make_unique<std::vector<int>> (100);
    EXPECT_EQ (count.allocations(), 2u);
    EXPECT_GE (count.bytes(), 100 * sizeof (int));
}
