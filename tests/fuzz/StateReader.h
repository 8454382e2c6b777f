#pragma once

// The fuzzer's view of the saved-state reader, free of JUCE types so that the
// fuzz target and the seed writer need only this header.

#include <cstddef>
#include <cstdint>

// Feeds the bytes through the path the processor's restore takes: the stream
// check, then JUCE's reader. Aborts if JUCE reports corrupt data (an assertion)
// for bytes that passed the check, or if a tree that was read, written again,
// does not pass the check.
void readStateBytes (const std::uint8_t* data, std::size_t size);

// Writes valid saved states, one file each, into the directory.
bool writeSeedStates (const char* directory);
