/*
 * Tests VorlaneLookAndFeel apart from the knobs: the palette constants and colour-id table, the
 * embedded typeface and the fonts built from it, toggle drawing in its pill and text-only forms,
 * and the tooltip bubble. Most checks draw into an image pre-filled with a marker colour and then
 * sample or count pixels, so any pixel still holding the marker was never touched. The glyph
 * checks paint through a DrawingRecorder instead, and compare the recorded glyph numbers with
 * those the typeface gives for an expected string, so they do not depend on positions.
 */
#include "editor/VorlaneLookAndFeel.h"

#include "DrawingRecorder.h"

#include <gtest/gtest.h>

namespace
{
using LnF = VorlaneLookAndFeel;

// An untouched pixel: a colour that no drawing of the look-and-feel uses.
const juce::Colour marker { 0xff102030u };

// The marker fill makes untouched pixels recognisable; a freshly cleared image would be
// transparent black instead.
juce::Image blankImage (int width, int height)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics (image).fillAll (marker);
    return image;
}

// Holds a juce::ToggleButton set up for drawing. The state is set without notification, and
// "textOnly" is set only when requested, so the default leaves the property absent.
struct Toggle
{
    Toggle (const juce::String& text, bool on, bool textOnly, int width, int height)
    {
        button.setButtonText (text);
        button.setToggleState (on, juce::dontSendNotification);
        button.setSize (width, height);

        if (textOnly)
            button.getProperties().set ("textOnly", true);
    }

    // Calls drawToggleButton directly instead of painting the component, so the highlighted and
    // down flags can be chosen.
    juce::Image render (LnF& lnf, bool highlighted = false, bool down = false)
    {
        auto image = blankImage (button.getWidth(), button.getHeight());
        juce::Graphics g (image);
        lnf.drawToggleButton (g, button, highlighted, down);
        return image;
    }

    // The image is at least 1 × 1, so a button of zero width or height still has something to
    // record against. Only the glyph numbers are kept, in draw order.
    std::vector<int> glyphNumbers (LnF& lnf)
    {
        auto image = blankImage (juce::jmax (1, button.getWidth()), juce::jmax (1, button.getHeight()));
        DrawingRecorder recorder (image);
        juce::Graphics g (recorder);
        lnf.drawToggleButton (g, button, false, false);

        std::vector<int> result;
        for (const auto& glyph : recorder.glyphs)
            result.push_back (glyph.glyphNumber);
        return result;
    }

    juce::ToggleButton button;
};

// Counts exact matches only. Antialiased edge pixels blended with the marker are not counted, so
// thresholds such as "more than 100" rest on the solid interior of strokes and fills.
int countPixels (const juce::Image& image, juce::Colour colour)
{
    int count = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            count += image.getPixelAt (x, y) == colour ? 1 : 0;
    return count;
}

// Returns false on differing sizes before comparing pixel by pixel.
bool sameImage (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

// The glyph numbers the font's own typeface assigns to text, used as the expected sequence for
// recorded glyphs.
std::vector<int> glyphsOf (const juce::String& text, const juce::Font& font)
{
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    font.getTypefacePtr()->getGlyphPositions (text, glyphs, offsets);
    return { glyphs.begin(), glyphs.end() };
}

// A bubble with fixed 10 × 10 content and no painting, so drawBubble has a component to receive.
struct PlainBubble : juce::BubbleComponent
{
    void getContentSize (int& w, int& h) override
    {
        w = 10;
        h = 10;
    }
    void paintContent (juce::Graphics&, int, int) override {}
};
} // namespace

TEST (LookAndFeel, PaletteAndColourTable)
{
    // Exact ARGB values, alpha included.
    EXPECT_EQ (LnF::backgroundColour.getARGB(), 0xff1f1f1fu);
    EXPECT_EQ (LnF::foregroundColour.getARGB(), 0xffe8e8e8u);
    EXPECT_EQ (LnF::outlineColour.getARGB(), 0xffedededu);
    EXPECT_EQ (LnF::dimColour.getARGB(), 0xff6a6a6au);
    EXPECT_EQ (LnF::trackColour.getARGB(), 0xff3a3a3au);

    LnF lnf;
    const juce::Colour transparent = juce::Colours::transparentBlack;
    const struct
    {
        int id;
        juce::Colour colour;
        const char* name;
    } table[] = {
        { juce::ResizableWindow::backgroundColourId, LnF::backgroundColour, "window background" },
        { juce::Slider::rotarySliderFillColourId, LnF::foregroundColour, "rotary fill" },
        { juce::Slider::rotarySliderOutlineColourId, LnF::outlineColour, "rotary outline" },
        { juce::Slider::textBoxTextColourId, LnF::foregroundColour, "text box text" },
        { juce::Slider::textBoxBackgroundColourId, transparent, "text box background" },
        { juce::Slider::textBoxOutlineColourId, transparent, "text box outline" },
        { juce::Label::textColourId, LnF::dimColour, "label text" },
        { juce::Label::backgroundColourId, transparent, "label background" },
        { juce::PopupMenu::backgroundColourId, LnF::backgroundColour, "menu background" },
        { juce::PopupMenu::textColourId, LnF::foregroundColour, "menu text" },
        { juce::PopupMenu::highlightedBackgroundColourId, LnF::outlineColour, "menu highlight" },
        { juce::PopupMenu::highlightedTextColourId, LnF::foregroundColour, "menu highlighted text" },
        { juce::TooltipWindow::backgroundColourId, LnF::backgroundColour, "tooltip background" },
        { juce::TooltipWindow::textColourId, LnF::foregroundColour, "tooltip text" },
        { juce::TooltipWindow::outlineColourId, LnF::outlineColour, "tooltip outline" },
    };

    // The rows cover the slider, label, popup-menu and tooltip ids; text box and label backgrounds
    // are fully transparent.
    for (const auto& row : table)
        EXPECT_EQ (lnf.findColour (row.id), row.colour) << row.name;

    // Everything else stays as the base look-and-feel has it.
    juce::LookAndFeel_V4 base;
    // An id missing from the table gives the same colour as a plain LookAndFeel_V4.
    EXPECT_EQ (lnf.findColour (juce::TextButton::buttonColourId), base.findColour (juce::TextButton::buttonColourId));
}

TEST (LookAndFeel, EmbeddedFaceLoadsAndMapsPrintableAscii)
{
    auto typeface = createEmbeddedTypeface();
    ASSERT_NE (typeface, nullptr);
    // Two calls give two distinct objects, so identity checks elsewhere must compare against
    // lnf.typeface rather than a fresh call.
    EXPECT_NE (createEmbeddedTypeface().get(), typeface.get()); // a new object on every call

    // Each printable ASCII character from '!' to '~' must map to one glyph other than 0, the slot
    // TrueType reserves for a missing glyph.
    for (juce::juce_wchar c = 0x21; c <= 0x7e; ++c)
    {
        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        typeface->getGlyphPositions (juce::String::charToString (c), glyphs, offsets);
        ASSERT_EQ (glyphs.size(), 1);
        EXPECT_GT (glyphs[0], 0) << "no glyph for '" << static_cast<char> (c) << "'";
    }

    // The data is the font file under resources, unchanged.
    juce::MemoryBlock fileData;
    // Compares the compiled-in bytes with the font file under the source tree, byte for byte.
    ASSERT_TRUE (juce::File (VORLANE_SOURCE_DIR "/resources/Comfortaa-Bold.ttf").loadFileAsData (fileData));
    EXPECT_EQ (juce::MemoryBlock (embeddedFontData, static_cast<size_t> (embeddedFontDataSize)), fileData);
}

TEST (LookAndFeel, EveryFontUsesTheEmbeddedTypeface)
{
    LnF lnf;
    ASSERT_NE (lnf.typeface, nullptr);

    // The height is kept exactly, down to 0.5.
    for (const float height : { 0.5f, 12.0f, 12.8f, 30.0f })
    {
        const auto font = lnf.makeFont (height);
        EXPECT_EQ (font.getTypefacePtr().get(), lnf.typeface.get()) << height;
        EXPECT_FLOAT_EQ (font.getHeight(), height);
    }

    juce::Slider slider;
    const auto popupFont = lnf.getSliderPopupFont (slider);
    EXPECT_EQ (popupFont.getTypefacePtr().get(), lnf.typeface.get());
    EXPECT_FLOAT_EQ (popupFont.getHeight(), 12.0f);

    // Default, named, unknown and monospaced requests in various styles all resolve to the
    // embedded face.
    const juce::Font requests[] = {
        juce::Font (14.0f),
        juce::Font ("Serif", 20.0f, juce::Font::bold | juce::Font::italic),
        juce::Font ("No Such Family", 9.0f, juce::Font::italic),
        juce::Font (juce::Font::getDefaultMonospacedFontName(), 11.0f, juce::Font::bold),
    };

    for (const auto& request : requests)
        EXPECT_EQ (lnf.getTypefaceForFont (request).get(), lnf.typeface.get()) << request.getTypefaceName();
}

TEST (LookAndFeel, ChangesNoGlobalLookOrDefaultFace)
{
    auto& defaultLook = juce::LookAndFeel::getDefaultLookAndFeel();
    const auto defaultFace = defaultLook.getTypefaceForFont (juce::Font (14.0f));

    LnF lnf;

    // Constructing the look-and-feel leaves the default one in place, and that default still hands
    // out its own face.
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &defaultLook);
    EXPECT_NE (defaultLook.getTypefaceForFont (juce::Font (14.0f)).get(), lnf.typeface.get());
    EXPECT_NE (defaultFace.get(), lnf.typeface.get());
}

TEST (LookAndFeel, FailedFontLoadFallsBackToTheDefaultFace)
{
    LnF lnf;
    // Clearing the typeface stands in for data that fails to load.
    lnf.typeface = nullptr; // as after data that does not load

    const auto font = lnf.makeFont (16.0f);
    EXPECT_NE (font.getTypefacePtr(), nullptr);
    EXPECT_FLOAT_EQ (font.getHeight(), 16.0f);
    EXPECT_NE (lnf.getTypefaceForFont (juce::Font (16.0f)), nullptr);

    // Drawing text still works.
    Toggle toggle ("Bypass", false, false, 200, 80);
    // Text still reaches the image in the foreground colour, the off pill's text colour.
    EXPECT_GT (countPixels (toggle.render (lnf), LnF::foregroundColour), 0);
}

TEST (LookAndFeel, PillToggleIsFilledWhenOnAndOutlinedWhenOff)
{
    LnF lnf;

    Toggle on ("Bypass", true, false, 200, 80);
    const auto onImage = on.render (lnf);
    // On a 200 × 80 pill, (12, 40) lies inside the left round end while the corner (1, 1) lies
    // outside it.
    EXPECT_EQ (onImage.getPixelAt (12, 40), LnF::foregroundColour); // inside the round end
    EXPECT_EQ (onImage.getPixelAt (1, 1), marker);                  // outside the round end
    EXPECT_GT (countPixels (onImage, LnF::backgroundColour), 100);  // the text, dark on the pill

    Toggle off ("Bypass", false, false, 200, 80);
    const auto offImage = off.render (lnf);
    EXPECT_EQ (offImage.getPixelAt (12, 40), marker);               // not filled
    EXPECT_GT (offImage.getPixelAt (100, 1).getBrightness(), 0.4f); // the outline along the top
    EXPECT_EQ (offImage.getPixelAt (100, 3), marker);               // one pixel thick
    EXPECT_GT (countPixels (offImage, LnF::foregroundColour), 100); // the text, bright
    // Background-coloured pixels appear only as the on pill's text, so the off pill has none.
    EXPECT_EQ (countPixels (offImage, LnF::backgroundColour), 0);

    // "textOnly" set to false is the pill too.
    Toggle explicitPill ("Bypass", true, false, 200, 80);
    // "textOnly" set to false must draw exactly as the absent property does.
    explicitPill.button.getProperties().set ("textOnly", false);
    EXPECT_TRUE (sameImage (explicitPill.render (lnf), onImage));
}

TEST (LookAndFeel, TextOnlyToggleDrawsJustTheText)
{
    LnF lnf;

    const struct
    {
        bool on;
        juce::Colour text, absent;
    } rows[] = {
        { true, LnF::foregroundColour, LnF::dimColour },
        { false, LnF::dimColour, LnF::foregroundColour },
    };

    // The text colour swaps between foreground (on) and dim (off). The other colour, the
    // background colour and any box or frame must all be absent.
    for (const auto& row : rows)
    {
        Toggle toggle ("Sync", row.on, true, 200, 80);
        const auto image = toggle.render (lnf);

        EXPECT_GT (countPixels (image, row.text), 100) << row.on;
        EXPECT_EQ (countPixels (image, row.absent), 0) << row.on;
        EXPECT_EQ (countPixels (image, LnF::backgroundColour), 0) << row.on;
        EXPECT_EQ (image.getPixelAt (12, 40), marker) << row.on; // no box
        EXPECT_EQ (image.getPixelAt (100, 1), marker) << row.on; // no frame
    }
}

TEST (LookAndFeel, ToggleIgnoresHoverAndPress)
{
    LnF lnf;

    // All four combinations of state and form. Each highlighted or down variant must match the
    // idle image pixel for pixel.
    for (const bool on : { false, true })
        for (const bool textOnly : { false, true })
        {
            Toggle toggle ("Sync", on, textOnly, 120, 30);
            const auto idle = toggle.render (lnf);
            EXPECT_TRUE (sameImage (toggle.render (lnf, true, false), idle)) << on << textOnly;
            EXPECT_TRUE (sameImage (toggle.render (lnf, false, true), idle)) << on << textOnly;
            EXPECT_TRUE (sameImage (toggle.render (lnf, true, true), idle)) << on << textOnly;
        }
}

TEST (LookAndFeel, ToggleTextIsUpperCasedAndEllipsised)
{
    LnF lnf;

    for (const bool textOnly : { false, true })
    {
        // Text height is (height − 2) times 0.72 for text-only and 11/28 for the pill. For 80
        // high, this gives 56.16 and about 30.64.
        const float textHeight = 78.0f * (textOnly ? 0.72f : 11.0f / 28.0f);
        const auto font = lnf.makeFont (textHeight);

        Toggle lower ("sync", true, textOnly, 400, 80);
        // Lower-case text is drawn upper-cased.
        EXPECT_EQ (lower.glyphNumbers (lnf), glyphsOf ("SYNC", font)) << textOnly;

        // Room for about three letters.
        Toggle narrow ("Bypass", true, textOnly, juce::roundToInt (textHeight * 2.5f), 80);
        // The narrow widths are round(2.5 × text height), 140 and 77 here, too narrow for
        // "BYPASS". The drawn glyphs must differ from the full word and end with the '.' glyph of
        // an ellipsis.
        const auto shown = narrow.glyphNumbers (lnf);
        const auto full = glyphsOf ("BYPASS", font);
        ASSERT_FALSE (shown.empty());
        EXPECT_NE (shown, full) << textOnly;
        EXPECT_EQ (shown.back(), glyphsOf (".", font).front()) << textOnly; // ends in an ellipsis
    }
}

TEST (LookAndFeel, ToggleTwoPixelsHighDrawsNoText)
{
    LnF lnf;

    // Heights 0, 1 and 2 leave no text area (height − 2 ≤ 0), so no glyphs are drawn in either
    // form.
    for (const int height : { 0, 1, 2 })
        for (const bool textOnly : { false, true })
        {
            Toggle toggle ("Bypass", true, textOnly, 100, height);
            EXPECT_TRUE (toggle.glyphNumbers (lnf).empty()) << height << textOnly;
        }

    // Three pixels high leaves one pixel of text area: text is drawn again.
    Toggle tallEnough ("Bypass", true, true, 100, 3);
    // A text area of one pixel is enough for glyphs to be drawn again.
    EXPECT_FALSE (tallEnough.glyphNumbers (lnf).empty());
}

TEST (LookAndFeel, BubbleIsAPlainBoxWithoutArrow)
{
    LnF lnf;
    PlainBubble bubble;
    const juce::Rectangle<float> body (10.0f, 10.0f, 80.0f, 20.0f);

    const auto render = [&] (juce::Point<float> tip) {
        auto image = blankImage (100, 60);
        juce::Graphics g (image);
        lnf.drawBubble (g, bubble, tip, body);
        return image;
    };

    // The tip lies well below the 80 × 20 body, which spans y 10..30. Rows 32 and below must stay
    // untouched, so no arrow reaches towards it.
    const auto image = render ({ 50.0f, 58.0f });

    EXPECT_EQ (image.getPixelAt (50, 20), LnF::backgroundColour);
    for (int y = 32; y < 60; ++y)
        for (int x = 0; x < 100; ++x)
            ASSERT_EQ (image.getPixelAt (x, y), marker) << "drawn towards the tip at " << x << ", " << y;

    // The outline is the outline colour at reduced opacity, not a solid line.
    const auto edge = image.getPixelAt (50, 10);
    // The top edge at y = 10 is drawn but is darker than outlineColour.
    EXPECT_NE (edge, marker);
    EXPECT_LT (edge.getBrightness(), LnF::outlineColour.getBrightness());

    // A tip at the top-left corner gives the identical image, so the tip's position plays no part.
    EXPECT_TRUE (sameImage (render ({ 0.0f, 0.0f }), image));
}
