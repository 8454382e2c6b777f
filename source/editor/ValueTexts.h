#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The editor's own value texts for its knobs; the host keeps the parameters' texts.
juce::String formatSignedDecibels (double value);
juce::String formatLevelDecibels (double value);
juce::String formatPercent (double value);
juce::String formatSignedPercent (double value);
juce::String formatHertz (double value);

// The choice name for an index value; without a choice parameter the truncated integer.
juce::String formatChoiceName (const juce::AudioParameterChoice* choices, double value);
