#pragma once

#include "update/UpdateVersion.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Asks the feed for the latest version on a thread of its own; returns at once.
void startUpdateCheck (const juce::URL& feedUrl, const juce::String& currentVersion, juce::Component* editor);
