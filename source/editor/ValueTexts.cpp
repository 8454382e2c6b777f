#include "editor/ValueTexts.h"

juce::String formatSignedDecibels (double value) { return juce::String (value, 2) + " dB"; }
juce::String formatLevelDecibels (double value) { return juce::String (value, 2) + " dB"; }
juce::String formatPercent (double value) { return juce::String (value * 100.0) + " %"; }
juce::String formatSignedPercent (double value) { return juce::String (value * 100.0) + " %"; }
juce::String formatHertz (double value) { return juce::String (value, 2) + " Hz"; }

juce::String formatChoiceName (const juce::AudioParameterChoice*, double value)
{
    return juce::String (static_cast<int> (value));
}
