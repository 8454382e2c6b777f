#include "editor/VorlaneLookAndFeel.h"

void VorlaneLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    juce::LookAndFeel_V4::drawRotarySlider (g, x, y, width, height, sliderPos, rotaryStartAngle, rotaryEndAngle, slider);
}

void VorlaneLookAndFeel::drawWaveGrid (juce::Graphics&, juce::Rectangle<int>, int) {}

void VorlaneLookAndFeel::drawSegmentedChoice (juce::Graphics&, juce::Rectangle<int>, const juce::StringArray&, int) {}

const juce::Path& waveIconPath (int)
{
    static const juce::Path empty;
    return empty;
}
