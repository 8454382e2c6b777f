#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Asks the feed for the latest version on a thread of its own; returns at once.
void startUpdateCheck (const juce::URL& feedUrl, const juce::String& currentVersion, juce::Component* editor);

juce::Array<int> parseVersion (const juce::String& version);
bool isNewerVersion (const juce::String& candidate, const juce::String& current);
