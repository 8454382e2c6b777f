#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Rounds to the nearest integer with halves away from zero (2.5 -> 3, -0.5 -> -1).
int roundHalfAwayFromZero (double value);

// The editor's own value texts for its knobs; the host keeps the parameters' texts.
juce::String formatSignedDecibels (double value);
juce::String formatLevelDecibels (double value);
juce::String formatPercent (double value);
juce::String formatSignedPercent (double value);
juce::String formatHertz (double value);

// The choice name for an index value; without a choice parameter the truncated integer.
juce::String formatChoiceName (const juce::AudioParameterChoice* choices, double value);
