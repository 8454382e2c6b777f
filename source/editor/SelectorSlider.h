#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A slider that picks one of its discrete options with a single click:
// a two-by-two waveform grid (mode 0) or a two-option pill (any other mode).
class SelectorSlider : public juce::Slider
{
public:
    explicit SelectorSlider (int selectorMode);
    ~SelectorSlider() override;

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;

private:
    int selectorMode;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SelectorSlider)
};
