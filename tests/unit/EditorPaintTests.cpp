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
