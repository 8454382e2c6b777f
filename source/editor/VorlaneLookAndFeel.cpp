#include "editor/VorlaneLookAndFeel.h"

#include "editor/PortableFontMetrics.h"

#include "VorlaneBinaryData.h"

// A reference, so that it is bound at load time rather than copied during dynamic initialisation.
const char* const& embeddedFontData = VorlaneBinaryData::ComfortaaBold_ttf;
const int embeddedFontDataSize = VorlaneBinaryData::ComfortaaBold_ttfSize;

juce::Typeface::Ptr createEmbeddedTypeface()
{
    const auto size = static_cast<size_t> (embeddedFontDataSize);

    // Drawn at the face's portable (hhea) size on every platform, not at GDI's smaller one.
    return fontmetrics::withPortableMetrics (juce::Typeface::createSystemTypefaceFor (embeddedFontData, size),
                                             fontmetrics::readFaceMetrics (embeddedFontData, size));
}

VorlaneLookAndFeel::VorlaneLookAndFeel()
    : typeface (createEmbeddedTypeface())
{
    setColour (juce::ResizableWindow::backgroundColourId, backgroundColour);
    setColour (juce::Slider::rotarySliderFillColourId, foregroundColour);
    setColour (juce::Slider::rotarySliderOutlineColourId, outlineColour);
    setColour (juce::Slider::textBoxTextColourId, foregroundColour);
    setColour (juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack);
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    setColour (juce::Label::textColourId, dimColour);
    setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    setColour (juce::PopupMenu::backgroundColourId, backgroundColour);
    setColour (juce::PopupMenu::textColourId, foregroundColour);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, outlineColour);
    setColour (juce::PopupMenu::highlightedTextColourId, foregroundColour);
    setColour (juce::TooltipWindow::backgroundColourId, backgroundColour);
    setColour (juce::TooltipWindow::textColourId, foregroundColour);
    setColour (juce::TooltipWindow::outlineColourId, outlineColour);
}

VorlaneLookAndFeel::~VorlaneLookAndFeel() = default;

juce::Font VorlaneLookAndFeel::makeFont (float height) const
{
    // A font made from a null typeface would have no glyphs at all; JUCE's
    // default face is the fallback should the embedded data ever fail to load.
    if (typeface == nullptr)
        return juce::Font (height);

    // Built from the typeface object itself: a font that only named the family
    // would be resolved through the default look-and-feel, not this one.
    return juce::Font (typeface).withHeight (height);
}

juce::Typeface::Ptr VorlaneLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    if (typeface == nullptr)
        return juce::LookAndFeel_V4::getTypefaceForFont (font);

    return typeface;
}

juce::Font VorlaneLookAndFeel::getSliderPopupFont (juce::Slider&)
{
    return makeFont (12.0f);
}

void VorlaneLookAndFeel::drawBubble (juce::Graphics& g, juce::BubbleComponent&,
                                     const juce::Point<float>&, const juce::Rectangle<float>& body)
{
    // A plain box: no arrow towards the knob, so the tip is not used.
    g.setColour (backgroundColour);
    g.fillRoundedRectangle (body, 3.0f);

    g.setColour (outlineColour.withAlpha (static_cast<juce::uint8> (0x8c)));
    g.drawRoundedRectangle (body, 3.0f, 1.0f);
}

void VorlaneLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    // Hover and press states are deliberately ignored: only the toggle state changes the look.
    const auto area = button.getLocalBounds().toFloat().reduced (1.0f);
    const auto height = area.getHeight();
    const bool on = button.getToggleState();
    const bool textOnly = static_cast<bool> (button.getProperties().getWithDefault ("textOnly", false));

    if (textOnly)
    {
        g.setColour (on ? foregroundColour : dimColour);
        g.setFont (makeFont (height * 0.72f));
    }
    else
    {
        const auto cornerSize = height * 0.5f;

        if (on)
        {
            g.setColour (foregroundColour);
            g.fillRoundedRectangle (area, cornerSize);
            g.setColour (backgroundColour);
        }
        else
        {
            g.setColour (outlineColour);
            g.drawRoundedRectangle (area, cornerSize, 1.0f);
            g.setColour (foregroundColour);
        }

        g.setFont (makeFont (height * (11.0f / 28.0f)));
    }

    g.drawText (button.getButtonText().toUpperCase(), area, juce::Justification::centred, true);
}
