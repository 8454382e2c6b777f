#include "update/UpdateCheck.h"

void startUpdateCheck (const juce::URL&, const juce::String&, juce::Component*) {}

juce::Array<int> parseVersion (const juce::String&) { return {}; }

bool isNewerVersion (const juce::String&, const juce::String&) { return false; }

void deleteUpdateNotices (juce::Component&) {}
