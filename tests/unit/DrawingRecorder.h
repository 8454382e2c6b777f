/*
 * Extends JUCE's software renderer so that tests can inspect what was painted. Each fill, font and
 * glyph call first appends a record to one of three public vectors and then forwards to the base
 * renderer, so the target image is still drawn as usual. Colours are read from the renderer's
 * current saved state at the moment of the call, so each record holds whatever colour was set just
 * before it.
 */
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

// A software renderer that also notes what reaches it: filled shapes with their
// colour and bounds, fonts set and glyphs drawn. Painting still happens, into
// the image it was made for.
class DrawingRecorder : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    struct Shape
    {
        juce::Colour colour;
        juce::Rectangle<float> bounds;
    };

    struct Glyph
    {
        int glyphNumber;
        juce::AffineTransform transform;
        juce::Colour colour;
        juce::Font font;
    };

    explicit DrawingRecorder (const juce::Image& target)
        : juce::LowLevelGraphicsSoftwareRenderer (target)
    {
    }

    // The bounds take only the passed transform into account, not any transform held in the
    // renderer's own state.
    void fillPath (const juce::Path& path, const juce::AffineTransform& transform) override
    {
        shapes.push_back ({ currentColour(), path.getBoundsTransformed (transform) });
        juce::LowLevelGraphicsSoftwareRenderer::fillPath (path, transform);
    }

    void fillRect (const juce::Rectangle<int>& area, bool replaceExistingContents) override
    {
        // The integer rectangle is stored as float, so both fillRect overloads yield the same
        // Shape type.
        shapes.push_back ({ currentColour(), area.toFloat() });
        juce::LowLevelGraphicsSoftwareRenderer::fillRect (area, replaceExistingContents);
    }

    void fillRect (const juce::Rectangle<float>& area) override
    {
        shapes.push_back ({ currentColour(), area });
        juce::LowLevelGraphicsSoftwareRenderer::fillRect (area);
    }

    void setFont (const juce::Font& font) override
    {
        fontsSet.push_back (font);
        juce::LowLevelGraphicsSoftwareRenderer::setFont (font);
    }

    void drawGlyph (int glyphNumber, const juce::AffineTransform& transform) override
    {
        // The font is read at the moment of the glyph call, so each glyph can be matched to the
        // font in force when it was drawn, even when fontsSet holds several fonts.
        glyphs.push_back ({ glyphNumber, transform, currentColour(), getFont() });
        juce::LowLevelGraphicsSoftwareRenderer::drawGlyph (glyphNumber, transform);
    }

    std::vector<Shape> shapes;
    std::vector<juce::Font> fontsSet;
    std::vector<Glyph> glyphs;

private:
    // This is the fill colour of the top saved state, read fresh on every recorded call, so it
    // follows setColour and save/restore.
    juce::Colour currentColour() { return stack->fillType.colour; }
};
