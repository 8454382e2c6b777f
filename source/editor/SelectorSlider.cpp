#include "editor/SelectorSlider.h"

SelectorSlider::SelectorSlider (int mode)
    : selectorMode (mode)
{
    // Rotary, so that the look-and-feel's rotary drawing paints the options.
    setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    getProperties().set ("selectorType", selectorMode == 0 ? "wave" : "modePill");
}

SelectorSlider::~SelectorSlider() = default;

void SelectorSlider::mouseDown (const juce::MouseEvent& event)
{
    const int w = getWidth();
    const int h = getHeight();

    if (w <= 0 || h <= 0)
        return;

    const auto position = event.getEventRelativeTo (this).position;
    int index = 0;

    if (selectorMode == 0)
    {
        // A point exactly on a centre line belongs to the right column or the lower row.
        const int column = position.x >= static_cast<float> (w) * 0.5f ? 1 : 0;
        const int row = position.y >= static_cast<float> (h) * 0.5f ? 1 : 0;
        index = 2 * row + column;
    }
    else
    {
        const float q = (position.x + position.x) / static_cast<float> (w);
        // Limiting before truncating gives the same index and keeps the cast defined.
        index = static_cast<int> (juce::jlimit (0.0f, 1.0f, q));
    }

    // The base slider's mouse handling is skipped on purpose: no gesture and no popup.
    setValue (index, juce::sendNotificationSync);
}

void SelectorSlider::mouseDrag (const juce::MouseEvent&) {}

void SelectorSlider::mouseUp (const juce::MouseEvent&) {}
