#pragma once

#include <juce_core/juce_core.h>

// Opens a web address in the user's default browser, as
// juce::URL::launchInDefaultBrowser does, without leaving a child process
// behind on Linux. Returns whether a launch was started.
bool openInDefaultBrowser (const juce::URL& address);
