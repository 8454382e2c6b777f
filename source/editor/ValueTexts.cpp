#include "editor/ValueTexts.h"

#include <cmath>
#include <limits>

namespace
{
// A whole-numbered double to int. The limit only keeps the conversion defined
// for values that no slider produces.
int toInt (double wholeNumber)
{
    constexpr auto lowest = static_cast<double> (std::numeric_limits<int>::min());
    constexpr auto highest = static_cast<double> (std::numeric_limits<int>::max());

    if (std::isnan (wholeNumber))
        return 0;

    return static_cast<int> (juce::jlimit (lowest, highest, wholeNumber));
}
} // namespace

int roundHalfAwayFromZero (double value)
{
    // std::round rounds halves away from zero (12.5 -> 13); juce::roundToInt would give 12.
    return toInt (std::round (value));
}

juce::String formatSignedDecibels (double value)
{
    const juce::String prefix = value > 0.0 ? "+" : "";
    return prefix + juce::String (value, 2) + " dB";
}

juce::String formatLevelDecibels (double value)
{
    // The level stage is silent at its floor.
    if (value <= -60.0)
        return "-inf dB";

    const juce::String prefix = value > 0.0 ? "+" : "";
    const int decimals = std::abs (value) >= 10.0 ? 1 : 2;
    return prefix + juce::String (value, decimals) + " dB";
}

juce::String formatPercent (double value)
{
    return juce::String (roundHalfAwayFromZero (value * 100.0)) + " %";
}

juce::String formatSignedPercent (double value)
{
    // The sign follows the rounded number, so nothing reads "+0 %".
    const int percent = roundHalfAwayFromZero (value * 100.0);
    const juce::String prefix = percent >= 1 ? "+" : "";
    return prefix + juce::String (percent) + " %";
}

juce::String formatHertz (double value)
{
    const int decimals = value >= 10.0 ? 1 : (value >= 1.0 ? 2 : 3);
    return juce::String (value, decimals) + " Hz";
}

juce::String formatChoiceName (const juce::AudioParameterChoice* choices, double value)
{
    if (choices == nullptr)
        return juce::String (toInt (std::trunc (value)));

    const int rounded = roundHalfAwayFromZero (value);
    const int index = rounded < 0 ? 0 : juce::jmin (rounded, choices->choices.size() - 1);
    return choices->choices[index];
}
