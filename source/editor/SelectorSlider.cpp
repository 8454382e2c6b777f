#include "editor/SelectorSlider.h"

SelectorSlider::SelectorSlider (int mode)
    : selectorMode (mode)
{
    setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    getProperties().set ("selectorType", selectorMode == 0 ? "wave" : "modePill");
}

SelectorSlider::~SelectorSlider() = default;

void SelectorSlider::mouseDown (const juce::MouseEvent&) {}
void SelectorSlider::mouseDrag (const juce::MouseEvent&) {}
void SelectorSlider::mouseUp (const juce::MouseEvent&) {}
