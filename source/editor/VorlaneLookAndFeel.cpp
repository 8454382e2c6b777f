#include "editor/VorlaneLookAndFeel.h"

#include "VorlaneBinaryData.h"

juce::Typeface::Ptr createEmbeddedTypeface()
{
    return juce::Typeface::createSystemTypefaceFor (VorlaneBinaryData::ComfortaaBold_ttf,
                                                    static_cast<size_t> (VorlaneBinaryData::ComfortaaBold_ttfSize));
}

VorlaneLookAndFeel::VorlaneLookAndFeel()
    : typeface (createEmbeddedTypeface())
{
}

VorlaneLookAndFeel::~VorlaneLookAndFeel() = default;

juce::Font VorlaneLookAndFeel::makeFont (float height) const
{
    if (typeface == nullptr)
        return juce::Font (height);

    return juce::Font (typeface).withHeight (height);
}

juce::Typeface::Ptr VorlaneLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    if (typeface == nullptr)
        return juce::LookAndFeel_V4::getTypefaceForFont (font);

    return typeface;
}

void VorlaneLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool down)
{
    juce::LookAndFeel_V4::drawToggleButton (g, button, highlighted, down);
}

void VorlaneLookAndFeel::drawBubble (juce::Graphics& g, juce::BubbleComponent& bubble,
                                     const juce::Point<float>& tip, const juce::Rectangle<float>& body)
{
    juce::LookAndFeel_V4::drawBubble (g, bubble, tip, body);
}

juce::Font VorlaneLookAndFeel::getSliderPopupFont (juce::Slider&)
{
    return makeFont (12.0f);
}
