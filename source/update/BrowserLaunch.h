#pragma once

#include <juce_core/juce_core.h>

// Opens a web address in the user's default browser, as
// juce::URL::launchInDefaultBrowser does, but hands over the text exactly as
// given (juce::URL decodes the query and the fragment and encodes them
// again), and on Linux leaves no child process behind and starts the browser
// with none of the host's descriptors and signal settings. Returns whether a
// launch was started.
bool openInDefaultBrowser (const juce::String& address);
