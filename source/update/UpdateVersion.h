#pragma once

#include <juce_core/juce_core.h>

// The version rules of the update check: dot-separated parts, each read as
// atoi reads it, compared as numbers with missing parts counting 0.

juce::Array<int> parseVersion (const juce::String& version);

// True when candidate is newer than current; an equal version is not newer.
bool isNewerVersion (const juce::String& candidate, const juce::String& current);
