#include "EditorTestSupport.h"

#include "editor/VorlaneLookAndFeel.h"

using namespace editortest;

namespace
{
// The editor's own painting, without its children.
juce::Image paintEditor (OpenEditor& h, int width, int height)
{
    h.editor->setSize (width, height);
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    h.editor->paint (g);
    return image;
}

// Grey level of a pixel; everything in the header is a shade of grey.
int grey (const juce::Image& image, int x, int y) { return image.getPixelAt (x, y).getGreen(); }

struct Ink
{
    int left = -1, right = -1, bottom = -1;

    void add (int x, int y)
    {
        left = left < 0 ? x : std::min (left, x);
        right = std::max (right, x);
        bottom = std::max (bottom, y);
    }
};

// Title pixels are brighter than anything the dim maker label can reach.
Ink titleInk (const juce::Image& image, int bandBottom)
{
    Ink ink;

    for (int y = 0; y < bandBottom; ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (grey (image, x, y) > 0x70)
                ink.add (x, y);

    return ink;
}

// Maker label pixels: visible but never brighter than the dim colour.
Ink makerInk (const juce::Image& image, int bandBottom, int fromX)
{
    Ink ink;
    const int dim = VorlaneLookAndFeel::dimColour.getGreen();

    for (int y = 0; y < bandBottom; ++y)
        for (int x = fromX; x < image.getWidth(); ++x)
            if (grey (image, x, y) > 0x30 && grey (image, x, y) <= dim)
                ink.add (x, y);

    return ink;
}

struct PaintCase
{
    int width, height;
    float scale;
    int x0, baseline, ruleY;
};

std::ostream& operator<< (std::ostream& os, const PaintCase& c) { return os << c.width << "x" << c.height; }

const PaintCase paintCases[] = {
    { 620, 420, 1.0f, 30, 46, 66 },
    // s = 0.75: the baseline truncates 34.5 to 34 while the rule rounds 49.5 to 50.
    { 465, 315, 0.75f, 23, 34, 50 },
};

class EditorPaint : public ::testing::TestWithParam<PaintCase>
{
};
} // namespace

TEST_P (EditorPaint, drawsBackgroundTitleMakerLabelAndRule)
{
    const auto& c = GetParam();
    OpenEditor h;
    const auto image = paintEditor (h, c.width, c.height);
    const auto background = VorlaneLookAndFeel::backgroundColour;

    for (auto [x, y] : { std::pair { 2, 2 }, { c.width - 3, 2 }, { c.width / 2, c.height / 2 }, { 2, c.height - 3 } })
        EXPECT_EQ (image.getPixelAt (x, y), background) << x << "," << y;

    // The rule: one row, from x0 up to (not including) width - x0.
    for (int x = c.x0; x < c.width - c.x0; ++x)
        ASSERT_EQ (image.getPixelAt (x, c.ruleY), VorlaneLookAndFeel::outlineColour) << x;

    EXPECT_EQ (image.getPixelAt (c.x0 - 1, c.ruleY), background);
    EXPECT_EQ (image.getPixelAt (c.width - c.x0, c.ruleY), background);
    EXPECT_EQ (image.getPixelAt (c.width / 2, c.ruleY - 1), background);
    EXPECT_EQ (image.getPixelAt (c.width / 2, c.ruleY + 1), background);

    const auto title = titleInk (image, c.ruleY - 1);
    const int em = juce::roundToInt (34.0f * c.scale);
    EXPECT_GE (title.left, c.x0);
    EXPECT_LE (title.left, c.x0 + em / 10);
    // Round letters overshoot the baseline by a fraction of a pixel.
    EXPECT_LE (title.bottom, c.baseline);
    EXPECT_GE (title.bottom, c.baseline - 1);
    // Seven capitals run for several em.
    EXPECT_GT (title.right - title.left, 3 * em);

    const auto maker = makerInk (image, c.ruleY - 1, title.right + 2);
    ASSERT_GE (maker.left, 0) << "no maker label";
    // The gap after the title plus the two letters' side bearings.
    const int gap = static_cast<int> (std::roundf (8.0f * c.scale));
    EXPECT_GE (maker.left - title.right, gap);
    EXPECT_LE (maker.left - title.right, gap + em / 6);
    EXPECT_LE (maker.bottom, c.baseline);
    EXPECT_GE (maker.bottom, c.baseline - 1);
    EXPECT_LT (maker.right - maker.left, 2 * em); // a small label, not more title
}

INSTANTIATE_TEST_SUITE_P (Scales, EditorPaint, ::testing::ValuesIn (paintCases));

namespace
{
// Width of a text as the title measures it: the glyphs' bounding box, rounded up.
int inkWidth (const juce::Font& font, const juce::String& text)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    return static_cast<int> (std::ceil (glyphs.getBoundingBox (0, -1, true).getWidth()));
}

bool sameRows (const juce::Image& a, const juce::Image& b, int rows)
{
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;

    return true;
}

struct HeaderCase
{
    int width, height;
    float scale;
    int x0, baseline, pull, gap, ruleY;
};

std::ostream& operator<< (std::ostream& os, const HeaderCase& c) { return os << c.width << "x" << c.height; }

const HeaderCase headerCases[] = {
    { 620, 420, 1.0f, 30, 46, 6, 8, 66 },
    { 465, 315, 0.75f, 23, 34, 5, 6, 50 },
    { 310, 210, 0.5f, 15, 23, 3, 4, 33 },
    { 1240, 840, 2.0f, 60, 92, 12, 16, 132 },
};

class EditorHeader : public ::testing::TestWithParam<HeaderCase>
{
};
} // namespace

// The title's last letter is a piece of its own, pulled left into the first,
// and the maker label follows it: the header must match that composition.
TEST_P (EditorHeader, titleLastLetterIsPulledLeftAndTheMakerLabelFollows)
{
    const auto& c = GetParam();
    OpenEditor h;
    const auto painted = paintEditor (h, c.width, c.height);
    auto& lnf = dynamic_cast<VorlaneLookAndFeel&> (h.editor->getLookAndFeel());

    const auto compose = [&] (bool lastLetterApart) {
        juce::Image image (juce::Image::ARGB, c.width, c.height, true);
        juce::Graphics g (image);
        g.fillAll (VorlaneLookAndFeel::backgroundColour);

        const auto title = lnf.makeFont (34.0f * c.scale);
        g.setFont (title);
        g.setColour (VorlaneLookAndFeel::foregroundColour);
        const int x1 = c.x0 + inkWidth (title, "VORLAN") - c.pull;

        if (lastLetterApart)
        {
            g.drawSingleLineText ("VORLAN", c.x0, c.baseline);
            g.drawSingleLineText ("E", x1, c.baseline);
        }
        else
        {
            g.drawSingleLineText ("VORLANE", c.x0, c.baseline);
        }

        g.setFont (lnf.makeFont (10.0f * c.scale));
        g.setColour (VorlaneLookAndFeel::dimColour);
        g.drawSingleLineText ("Hvtx", x1 + inkWidth (title, "E") + c.gap, c.baseline);
        return image;
    };

    EXPECT_TRUE (sameRows (painted, compose (true), c.ruleY));
    EXPECT_FALSE (sameRows (painted, compose (false), c.ruleY)); // the pull shows
}

INSTANTIATE_TEST_SUITE_P (Scales, EditorHeader, ::testing::ValuesIn (headerCases));
