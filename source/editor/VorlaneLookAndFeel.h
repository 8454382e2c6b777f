#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The embedded display face's TrueType data, built into the library.
extern const char* const& embeddedFontData;
extern const int embeddedFontDataSize;

// The embedded display face. A new typeface object on every call; null only
// if the font data cannot be loaded.
juce::Typeface::Ptr createEmbeddedTypeface();

// The four waveform icons in unit coordinates, built once and shared.
const juce::Path& waveIconPath (int index);

class VorlaneLookAndFeel : public juce::LookAndFeel_V4
{
public:
    inline static const juce::Colour backgroundColour { 0xff1f1f1fu };
    inline static const juce::Colour foregroundColour { 0xffe8e8e8u };
    inline static const juce::Colour outlineColour { 0xffedededu };
    inline static const juce::Colour dimColour { 0xff6a6a6au };
    inline static const juce::Colour trackColour { 0xff3a3a3au };

    VorlaneLookAndFeel();
    ~VorlaneLookAndFeel() override;

    juce::Font makeFont (float height) const;

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override;

    void drawToggleButton (juce::Graphics& g, juce::ToggleButton& button,
                           bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    void drawBubble (juce::Graphics& g, juce::BubbleComponent& bubble,
                     const juce::Point<float>& tip, const juce::Rectangle<float>& body) override;

    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;

    juce::Font getSliderPopupFont (juce::Slider& slider) override;

    void drawWaveGrid (juce::Graphics& g, juce::Rectangle<int> area, int selectedIndex);
    void drawSegmentedChoice (juce::Graphics& g, juce::Rectangle<int> area,
                              const juce::StringArray& names, int selectedIndex);

    juce::Typeface::Ptr typeface;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VorlaneLookAndFeel)
};
