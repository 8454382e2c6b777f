/*
 * Tests how VorlaneLookAndFeel draws rotary sliders and their selector variants: a "selectorType"
 * property on the slider picks between a knob, a grid of four wave icons and a two-option pill of
 * text. Each test paints through a Canvas, whose Graphics feeds a DrawingRecorder, and then checks
 * the recorded shapes, glyphs and fonts rather than pixels. lookOf sorts a recording into one of
 * these drawings by its counts of shapes and glyphs. The file also covers the font sizing and
 * segment rounding of drawSegmentedChoice, the icon geometry of drawWaveGrid, and the cached paths
 * that waveIconPath hands out.
 */
#include "editor/SelectorSlider.h"
#include "editor/VorlaneLookAndFeel.h"

#include "DrawingRecorder.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using LnF = VorlaneLookAndFeel;

// A 1.5π sweep, with angles measured clockwise from 12 o'clock as in dotAt. The start lies at
// lower left, 2π is straight up, and the end lies at lower right.
constexpr float startAngle = juce::MathConstants<float>::pi * 1.25f;
constexpr float endAngle = juce::MathConstants<float>::pi * 2.75f;

// Paints into an image through a recorder, so each test can look at what reached the renderer.
struct Canvas
{
    // Members are built in declaration order: the image first, then a recorder over it, then
    // Graphics over the recorder. Reordering the fields would hand the recorder or g an object
    // that is not yet constructed.
    explicit Canvas (int width = 300, int height = 200)
        : image (juce::Image::ARGB, width, height, true), recorder (image), g (recorder)
    {
    }

    juce::Image image;
    DrawingRecorder recorder;
    juce::Graphics g;
};

// Other covers any recording that fits none of the three drawings.
enum class Look
{
    knob,
    waveGrid,
    pill,
    other
};

// Classifies a recording only by its counts. Text with no shapes is the pill, four shapes with no
// text are the four wave icons, and three shapes with no text are the knob's track, value arc and
// dot.
Look lookOf (const Canvas& canvas)
{
    const auto& r = canvas.recorder;

    if (! r.glyphs.empty() && r.shapes.empty())
        return Look::pill;
    if (r.glyphs.empty() && r.shapes.size() == 4)
        return Look::waveGrid;
    if (r.glyphs.empty() && r.shapes.size() == 3)
        return Look::knob;
    return Look::other;
}

// Colours in draw order, so a comparison with a row's vector checks both which icon is lit and
// where it sits in the order.
std::vector<juce::Colour> shapeColours (const Canvas& canvas)
{
    std::vector<juce::Colour> colours;
    for (const auto& shape : canvas.recorder.shapes)
        colours.push_back (shape.colour);
    return colours;
}

// Checks each edge separately, so a failure names the field that is off, labelled by what.
void expectNear (juce::Rectangle<float> actual, juce::Rectangle<float> expected, float tolerance, const char* what)
{
    EXPECT_NEAR (actual.getX(), expected.getX(), tolerance) << what;
    EXPECT_NEAR (actual.getY(), expected.getY(), tolerance) << what;
    EXPECT_NEAR (actual.getWidth(), expected.getWidth(), tolerance) << what;
    EXPECT_NEAR (actual.getHeight(), expected.getHeight(), tolerance) << what;
}

// The expected 7 × 7 bounds of the dot centred at radius along angle. x uses sin, and y subtracts
// cos because screen y grows downward. At angle 2π (position 0.5), sin is 0 and cos is 1, so the
// centre is (cx, cy − radius). A negative radius puts the dot on the opposite side.
juce::Rectangle<float> dotAt (float cx, float cy, float radius, float angle)
{
    return { cx + radius * std::sin (angle) - 3.5f, cy - radius * std::cos (angle) - 3.5f, 7.0f, 7.0f };
}
} // namespace

// The property is matched exactly: a different case, the empty string or no property at all each
// give the knob.
TEST (KnobDrawing, SelectorTypePropertyChoosesTheLook)
{
    LnF lnf;

    const struct
    {
        const char* type;
        Look look;
    } rows[] = {
        { nullptr, Look::knob },
        { "wave", Look::waveGrid },
        { "modePill", Look::pill },
        { "Wave", Look::knob },
        { "modepill", Look::knob },
        { "", Look::knob },
    };

    for (const auto& row : rows)
    {
        juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
        if (row.type != nullptr)
            slider.getProperties().set ("selectorType", row.type);

        Canvas canvas;
        // Position 0.5 is passed to every row, so only the property can change the look.
        lnf.drawRotarySlider (canvas.g, 0, 0, 200, 100, 0.5f, startAngle, endAngle, slider);
        EXPECT_EQ (lookOf (canvas), row.look) << (row.type != nullptr ? row.type : "(none)");
    }

    // The real selectors, painted by the framework through the look-and-feel.
    const struct
    {
        int mode;
        Look look;
    } selectors[] = { { 0, Look::waveGrid }, { 1, Look::pill } };

    for (const auto& row : selectors)
    {
        // Mode 0 must come out as the wave grid and mode 1 as the pill, painted through
        // paintEntireComponent so that the route from the component to the look-and-feel is
        // exercised too.
        SelectorSlider selector (row.mode);
        selector.setLookAndFeel (&lnf);
        selector.setBounds (0, 0, 200, 100);

        Canvas canvas;
        selector.paintEntireComponent (canvas.g, false);
        EXPECT_EQ (lookOf (canvas), row.look) << row.mode;
        // Detaches the look-and-feel before the selector goes out of scope at the end of the
        // iteration.
        selector.setLookAndFeel (nullptr);
    }
}

// The selected index is the slider's value rounded half away from zero, not the position argument,
// which is 0 here. For example, 2.4 gives icon 2 and 2.5 gives icon 3, while values outside the
// options (5, −1, or −0.6 rounding to −1) light none.
TEST (KnobDrawing, SelectedOptionIsTheValueRoundedHalfAwayFromZero)
{
    LnF lnf;
    const auto fg = LnF::foregroundColour, dim = LnF::dimColour;

    const struct
    {
        double value;
        std::vector<juce::Colour> icons;
    } waveRows[] = {
        { 0.0, { fg, dim, dim, dim } },
        { 2.4, { dim, dim, fg, dim } },
        { 2.5, { dim, dim, dim, fg } },
        { 3.0, { dim, dim, dim, fg } },
        { 5.0, { dim, dim, dim, dim } },
        { -1.0, { dim, dim, dim, dim } },
    };

    for (const auto& row : waveRows)
    {
        juce::Slider slider;
        // The range is wide enough that setValue clamps none of the row values.
        slider.setRange (-10.0, 10.0);
        slider.setValue (row.value);
        slider.getProperties().set ("selectorType", "wave");

        Canvas canvas;
        lnf.drawRotarySlider (canvas.g, 0, 0, 200, 100, 0.0f, startAngle, endAngle, slider);
        EXPECT_EQ (shapeColours (canvas), row.icons) << row.value;
    }

    const struct
    {
        double value;
        juce::Colour left, right;
    } pillRows[] = {
        { 0.4, fg, dim },
        { 0.5, dim, fg },
        { 5.0, dim, dim },
        { -0.6, dim, dim },
    };

    for (const auto& row : pillRows)
    {
        juce::Slider slider;
        slider.setRange (-10.0, 10.0);
        slider.setValue (row.value);
        slider.getProperties().set ("selectorType", "modePill");

        Canvas canvas;
        lnf.drawRotarySlider (canvas.g, 0, 0, 200, 100, 0.0f, startAngle, endAngle, slider);

        const auto& glyphs = canvas.recorder.glyphs;
        // Three glyphs per option. The left option's glyphs must start within x 0..100 of the
        // 200-wide area, and the right option's within 100..200.
        ASSERT_EQ (glyphs.size(), 6u) << "VCA and VCF";
        for (size_t i = 0; i < glyphs.size(); ++i)
        {
            EXPECT_EQ (glyphs[i].colour, i < 3 ? row.left : row.right) << row.value << " glyph " << i;
            EXPECT_LT (glyphs[i].transform.getTranslationX(), i < 3 ? 100.0f : 200.0f);
            EXPECT_GE (glyphs[i].transform.getTranslationX(), i < 3 ? 0.0f : 100.0f);
        }
    }
}

TEST (KnobDrawing, KnobArcsAndDotFollowTheValue)
{
    LnF lnf;
    juce::Slider slider;

    // Area 100 x 80 at (10, 20): centre (60, 60), radius 40 - 6 = 34.
    const float cx = 60.0f, cy = 60.0f, radius = 34.0f;

    for (const float position : { 0.0f, 0.25f, 1.0f })
    {
        Canvas canvas;
        lnf.drawRotarySlider (canvas.g, 10, 20, 100, 80, position, startAngle, endAngle, slider);

        const auto& shapes = canvas.recorder.shapes;
        ASSERT_EQ (shapes.size(), 3u) << position;
        // Recorded in the order track, value arc, dot.
        EXPECT_EQ (shapes[0].colour, LnF::trackColour);
        EXPECT_EQ (shapes[1].colour, LnF::foregroundColour);
        EXPECT_EQ (shapes[2].colour, LnF::foregroundColour);

        // The track passes through 9 and 3 o'clock and the top: 2 px stroke around radius 34.
        expectNear (shapes[0].bounds.withHeight (0.0f),
                    { cx - radius - 1.0f, cy - radius - 1.0f, 2.0f * radius + 2.0f, 0.0f }, 0.3f, "track");

        // Example for position 0.25: the angle is 1.25π + 0.375π = 1.625π. sin is −0.924 and cos
        // is 0.383, so the dot is centred at about (60 − 31.4, 60 − 13.0) = (28.6, 47.0).
        const float angle = startAngle + position * (endAngle - startAngle);
        expectNear (shapes[2].bounds, dotAt (cx, cy, radius, angle), 0.05f, "dot");

        if (position == 1.0f)
        {
            expectNear (shapes[1].bounds, shapes[0].bounds, 0.3f, "full value arc");
        }
        else if (position == 0.0f)
        {
            EXPECT_LT (shapes[1].bounds.getWidth(), 2.5f) << "an empty value arc leaves at most its round cap";
        }
    }
}

// The rows fit radius = min(width, height) / 2 − 6, since each area is size wide and size + 20
// tall: 12 gives 0, 10 gives −1 and 4 gives −4. With a radius of 0 or less, the arcs are skipped
// and only the dot is drawn.
TEST (KnobDrawing, TinyKnobDrawsOnlyTheDot)
{
    LnF lnf;
    juce::Slider slider;
    const float angle = startAngle + 0.5f * (endAngle - startAngle);

    const struct
    {
        int size;
        float radius;
    } rows[] = { { 12, 0.0f }, { 10, -1.0f }, { 4, -4.0f } };

    for (const auto& row : rows)
    {
        Canvas canvas;
        lnf.drawRotarySlider (canvas.g, 0, 0, row.size, row.size + 20, 0.5f, startAngle, endAngle, slider);

        const auto& shapes = canvas.recorder.shapes;
        ASSERT_EQ (shapes.size(), 1u) << row.size;
        EXPECT_EQ (shapes[0].colour, LnF::foregroundColour);
        const float cx = row.size * 0.5f, cy = (row.size + 20) * 0.5f;
        expectNear (shapes[0].bounds, dotAt (cx, cy, row.radius, angle), 0.05f, "dot");
    }
}

// The rows fit a font height of 0.32 × area height, capped at 20. For example, 62 gives 19.84, and
// 63 would give 20.16 but is capped to 20. An empty option list sets no font and draws nothing.
TEST (KnobDrawing, OptionFontHeightFollowsTheAreaHeight)
{
    LnF lnf;
    const struct
    {
        int height;
        float fontHeight;
    } rows[] = {
        { 40, 12.8f },
        { 62, 19.84f },
        { 63, 20.0f },
        { 150, 20.0f },
    };

    for (const auto& row : rows)
    {
        Canvas canvas (300, 200);
        lnf.drawSegmentedChoice (canvas.g, { 0, 0, 200, row.height }, { "VCA", "VCF" }, 0);

        ASSERT_FALSE (canvas.recorder.fontsSet.empty());
        for (const auto& glyph : canvas.recorder.glyphs)
        {
            EXPECT_FLOAT_EQ (glyph.font.getHeight(), row.fontHeight) << row.height;
            EXPECT_EQ (glyph.font.getTypefacePtr().get(), lnf.typeface.get());
        }
    }

    Canvas empty;
    lnf.drawSegmentedChoice (empty.g, { 0, 0, 200, 40 }, {}, 0);
    EXPECT_TRUE (empty.recorder.fontsSet.empty());
    EXPECT_TRUE (empty.recorder.glyphs.empty());
    EXPECT_TRUE (empty.recorder.shapes.empty());
}

TEST (KnobDrawing, SegmentsRoundHalvesToEven)
{
    LnF lnf;

    const auto glyphPositions = [&lnf] (int width) {
        Canvas canvas;
        lnf.drawSegmentedChoice (canvas.g, { 0, 0, width, 40 }, { "AB", "AB" }, 0);

        std::vector<float> xs;
        for (const auto& glyph : canvas.recorder.glyphs)
            xs.push_back (glyph.transform.getTranslationX());
        return xs;
    };

    // Glyphs 0 and 2 are the first letters of the two "AB" segments, so their distance is one
    // segment width.
    const auto at100 = glyphPositions (100);
    ASSERT_EQ (at100.size(), 4u);
    EXPECT_FLOAT_EQ (at100[2] - at100[0], 50.0f); // segments at 0 and 50

    // 101 wide: segW 50.5, and both 50.5's round to 50: the same two rectangles.
    EXPECT_EQ (glyphPositions (101), at100);
}

// In these rows, each of the four cells is a quarter of the area, K is min(cell width / 2, cell
// height), and the stroke is max(2, 0.095 K). For example, 40 × 40 gives cells of 20 × 20, so K is
// 10 and the stroke is 2 rather than 0.95. Index 1 is the top-right cell.
TEST (KnobDrawing, WaveIconsSizeAndStrokeFollowTheArea)
{
    LnF lnf;

    // The square icon's outline spans its unit box exactly, so its stroked bounds show the
    // icon size K x K/2, the cell centre and the stroke width.
    const struct
    {
        juce::Rectangle<int> area;
        float k, stroke;
        juce::Point<float> squareCentre;
    } rows[] = {
        { { 0, 0, 200, 100 }, 50.0f, 4.75f, { 150.0f, 25.0f } },
        { { 0, 0, 40, 40 }, 10.0f, 2.0f, { 30.0f, 10.0f } },
        { { 7, 9, 400, 100 }, 50.0f, 4.75f, { 307.0f, 34.0f } },
        { { 0, 0, 120, 300 }, 30.0f, 2.85f, { 90.0f, 75.0f } },
    };

    for (const auto& row : rows)
    {
        Canvas canvas (420, 320);
        lnf.drawWaveGrid (canvas.g, row.area, 1);

        const auto& shapes = canvas.recorder.shapes;
        ASSERT_EQ (shapes.size(), 4u);
        const auto expected = juce::Rectangle<float> (row.k + row.stroke, row.k * 0.5f + row.stroke)
                                  .withCentre (row.squareCentre);
        expectNear (shapes[1].bounds, expected, 0.05f, "square icon");
        EXPECT_EQ (shapes[1].colour, LnF::foregroundColour);
    }

    // A zero-sized area still draws without failing.
    Canvas canvas;
    // Only checks that a zero-sized area draws without failing; nothing is asserted.
    lnf.drawWaveGrid (canvas.g, {}, 0);
}

// waveIconPath returns references to paths built once. Out-of-range indices are clamped, so −5
// gives the path for 0 and 9 gives the path for 3. The four paths are non-empty and all differ.
TEST (KnobDrawing, WaveIconCacheIsRoundedAndClampsTheIndex)
{
    const juce::Path* icons[] = { &waveIconPath (0), &waveIconPath (1), &waveIconPath (2), &waveIconPath (3) };

    EXPECT_EQ (&waveIconPath (-5), icons[0]);
    EXPECT_EQ (&waveIconPath (9), icons[3]);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (&waveIconPath (i), icons[i]) << "built once";
        EXPECT_FALSE (icons[i]->isEmpty());
        for (int j = i + 1; j < 4; ++j)
            EXPECT_NE (*icons[i], *icons[j]);
    }

    // The triangle's peaks are rounded in unit coordinates with radius 0.22: the top of the
    // curve lies at -1 + 0.5 * 0.22 * (1 / |(0.5, 1)|).
    float top = 1.0f;
    // A fine flattening tolerance puts the minimum y within the 0.005 check. The expected value
    // works out to −1 + 0.0984 ≈ −0.902.
    for (juce::PathFlatteningIterator it (*icons[0], {}, 0.0001f); it.next();)
        top = juce::jmin (top, it.y1, it.y2);
    EXPECT_NEAR (top, -1.0f + 0.5f * 0.22f * 2.0f / std::sqrt (5.0f), 0.005f);

    // The falling saw starts top left and ends bottom right.
    juce::Path::Iterator saw (*icons[3]);
    // The first path element is the starting point, at the top left of the unit box.
    ASSERT_TRUE (saw.next());
    EXPECT_EQ (juce::Point<float> (saw.x1, saw.y1), juce::Point<float> (-1.0f, -1.0f));
}
