#pragma once

// The fuzzer's view of the update check's answer handling, free of JUCE types
// so that the fuzz target needs only this header.

#include <cstddef>
#include <cstdint>

// Feeds the bytes through the path a feed answer takes (the strict-JSON check,
// then, for bytes that pass, JUCE's parser) on a thread with a small stack, as
// a host's thread may have. Aborts if what it parsed nests deeper than the
// bound.
void readFeedBytes (const std::uint8_t* data, std::size_t size);
