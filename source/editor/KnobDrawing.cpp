/*
 * Draws this look-and-feel's rotary sliders. A slider whose "selectorType" property is "wave" is
 * painted as a two-by-two grid of waveform icons, and one whose property is "modePill" as a row of
 * named segments. Any other slider is painted as an arc track with a value arc and a dot. The
 * selected option is the slider's value rounded half away from zero, so a value of 1.5 picks index
 * 2. The icons are built once in unit coordinates and placed in each cell by a transform, and the
 * stroke width is worked out in pixels on its own.
 */
#include "editor/VorlaneLookAndFeel.h"

#include "editor/ValueTexts.h"

#include <array>
#include <cmath>

namespace
{
// Curved joints and rounded caps, shared by the knob arcs and the wave icons.
juce::PathStrokeType roundedStroke (float width)
{
    return { width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded };
}

// Expects at least one point, because the first one is dereferenced without a check.
juce::Path roundedPolyline (std::initializer_list<juce::Point<float>> points)
{
    juce::Path line;
    auto point = points.begin();
    line.startNewSubPath (*point);

    for (++point; point != points.end(); ++point)
        line.lineTo (*point);

    // Rounded in unit coordinates, so the rounding scales with the icon.
    return line.createPathWithRoundedCorners (0.22f);
}
} // namespace

// The icons are built on the first call and kept for the rest of the program, and callers get a
// reference into the static array. Out-of-range indices are clamped, so -1 draws icon 0 and 7
// draws icon 3.
const juce::Path& waveIconPath (int index)
{
    // Unit coordinates, y downwards; in the order of the "wave" choices.
    static const std::array<juce::Path, 4> icons {
        roundedPolyline ({ { -1.0f, 0.0f }, { -0.5f, -1.0f }, { 0.0f, 0.0f }, { 0.5f, 1.0f }, { 1.0f, 0.0f } }),
        roundedPolyline ({ { -1.0f, 1.0f }, { -0.5f, 1.0f }, { -0.5f, -1.0f }, { 0.5f, -1.0f }, { 0.5f, 1.0f }, { 1.0f, 1.0f } }),
        roundedPolyline ({ { -1.0f, 1.0f }, { 0.0f, -1.0f }, { 0.0f, 1.0f }, { 1.0f, -1.0f } }),
        roundedPolyline ({ { -1.0f, -1.0f }, { 0.0f, 1.0f }, { 0.0f, -1.0f }, { 1.0f, 1.0f } }),
    };

    return icons[static_cast<size_t> (juce::jlimit (0, 3, index))];
}

void VorlaneLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    // Only selector sliders carry this property. A type other than the two below falls through to
    // the ordinary knob drawing.
    if (const auto* selectorType = slider.getProperties().getVarPointer ("selectorType"))
    {
        const auto type = selectorType->toString();
        const juce::Rectangle<int> area (x, y, width, height);

        if (type == "wave")
        {
            drawWaveGrid (g, area, roundHalfAwayFromZero (slider.getValue()));
            return;
        }

        if (type == "modePill")
        {
            drawSegmentedChoice (g, area, { "VCA", "VCF" }, roundHalfAwayFromZero (slider.getValue()));
            return;
        }
    }

    const float cx = static_cast<float> (x) + static_cast<float> (width) * 0.5f;
    const float cy = static_cast<float> (y) + static_cast<float> (height) * 0.5f;
    // The 6-pixel margin keeps the 2-pixel stroke and the 7-pixel dot inside the bounds. For
    // example, a 72 by 72 slider gets radius 30, and its dot reaches 33.5 of the available 36.
    const float radius = static_cast<float> (juce::jmin (width, height)) * 0.5f - 6.0f;
    // sliderPos is the value's proportion from 0 to 1 along the rotary range. With the editor's
    // range of 1.25π to 2.75π, a sliderPos of 0.5 lands at 2π, which is straight up.
    const float angle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);
    const auto stroke = roundedStroke (2.0f);

    juce::Path track;
    track.addCentredArc (cx, cy, radius, radius, 0.0f, rotaryStartAngle, rotaryEndAngle, true);
    g.setColour (trackColour);
    g.strokePath (track, stroke);

    juce::Path value;
    value.addCentredArc (cx, cy, radius, radius, 0.0f, rotaryStartAngle, angle, true);
    g.setColour (foregroundColour);
    g.strokePath (value, stroke);

    g.setColour (foregroundColour);
    // JUCE angles run clockwise from twelve o'clock, hence sin for x and minus cos for y. The dot
    // is centred on the end of the value arc.
    g.fillEllipse (cx + radius * std::sin (angle) - 3.5f, cy - radius * std::cos (angle) - 3.5f, 7.0f, 7.0f);
}

void VorlaneLookAndFeel::drawWaveGrid (juce::Graphics& g, juce::Rectangle<int> area, int selectedIndex)
{
    const float cellW = static_cast<float> (area.getWidth()) * 0.5f;
    const float cellH = static_cast<float> (area.getHeight()) * 0.5f;
    // The icon is at most half a cell wide and half a cell tall, and always twice as wide as it is
    // tall. For example, a 200 by 100 area gives 100 by 50 cells, iconSize 50, and icons 50 wide
    // and 25 tall.
    const float iconSize = juce::jmin (cellH, cellW * 0.5f);
    // The stroke is in component pixels: the transform places the icon but does not widen it.
    const auto stroke = roundedStroke (juce::jmax (iconSize * 0.095f, 2.0f));

    // Index i sits in column i % 2 and row i / 2, which matches SelectorSlider's click mapping of
    // 2 * row + column.
    for (int i = 0; i < 4; ++i)
    {
        const int column = i % 2;
        const int row = i / 2;
        const float centreX = static_cast<float> (area.getX()) + (static_cast<float> (column) + 0.5f) * cellW;
        const float centreY = static_cast<float> (area.getY()) + (static_cast<float> (row) + 0.5f) * cellH;
        // Scaling happens before translating, so the unit icon grows about its own centre and then
        // moves to the centre of its cell.
        const auto placement = juce::AffineTransform::scale (iconSize / 2.0f, iconSize / 4.0f)
                                   .translated (centreX, centreY);

        // A selectedIndex outside 0 to 3 leaves every icon dim.
        g.setColour (i == selectedIndex ? foregroundColour : dimColour);
        g.strokePath (waveIconPath (i), stroke, placement);
    }
}

void VorlaneLookAndFeel::drawSegmentedChoice (juce::Graphics& g, juce::Rectangle<int> area,
                                              const juce::StringArray& names, int selectedIndex)
{
    const int count = names.size();

    // An empty list draws nothing, and this check also keeps the division below away from zero.
    if (count < 1)
        return;

    const float segmentWidth = static_cast<float> (area.getWidth()) / static_cast<float> (count);
    // The text height follows the pill's height, capped at 20. For example, a 50-pixel-high area
    // gets 16.
    g.setFont (makeFont (juce::jmin (20.0f, static_cast<float> (area.getHeight()) * 0.32f)));

    for (int i = 0; i < count; ++i)
    {
        g.setColour (i == selectedIndex ? foregroundColour : dimColour);

        // toNearestInt rounds each of the four numbers with halves to even.
        const auto segment = juce::Rectangle<float> (static_cast<float> (area.getX()) + static_cast<float> (i) * segmentWidth,
                                                     static_cast<float> (area.getY()),
                                                     segmentWidth,
                                                     static_cast<float> (area.getHeight()))
                                 .toNearestInt();

        // A name that does not fit its segment is shortened with an ellipsis instead of running
        // into the next segment.
        g.drawText (names[i], segment, juce::Justification::centred, true);
    }
}
