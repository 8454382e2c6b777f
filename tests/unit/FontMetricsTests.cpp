// The embedded face has one size on every platform: the portable (hhea)
// metrics that FreeType uses on Linux, also where GDI normalises to the taller
// OS/2 win metrics. Built into the Windows font test as well, so it runs on
// both builds.

#include "editor/PortableFontMetrics.h"
#include "editor/VorlaneLookAndFeel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

using fontmetrics::FaceMetrics;
using fontmetrics::VerticalMetrics;

namespace
{
// Measured from resources/Comfortaa-Bold.ttf.
constexpr VerticalMetrics hheaMetrics { 881, 234 }; // hhea ascender / -descender (= typo)
constexpr VerticalMetrics winMetrics { 1285, 276 }; // OS/2 usWinAscent / usWinDescent
constexpr float portableHeight = 881.0f + 234.0f;
constexpr float capHeight = 781.0f; // glyf box of 'E': 100..655 by 0..781
constexpr float eLeft = 100.0f, eRight = 655.0f;
constexpr float vorlaneAdvance = 5165.0f; // hmtx advances of V O R L A N E

std::vector<unsigned char> embeddedBytes()
{
    const auto* bytes = reinterpret_cast<const unsigned char*> (embeddedFontData);
    return { bytes, bytes + embeddedFontDataSize };
}

//==============================================================================
// Minimal sfnt files: a directory and the given tables, in tag order.
void put16 (std::vector<unsigned char>& b, size_t at, int v)
{
    b[at] = (unsigned char) ((v >> 8) & 0xff);
    b[at + 1] = (unsigned char) (v & 0xff);
}

void put32 (std::vector<unsigned char>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + (size_t) i] = (unsigned char) ((v >> (24 - 8 * i)) & 0xff);
}

std::vector<unsigned char> makeSfnt (const std::map<std::string, std::vector<unsigned char>>& tables,
                                     uint32_t version = 0x00010000u)
{
    std::vector<unsigned char> b (12 + 16 * tables.size());
    put32 (b, 0, version);
    put16 (b, 4, (int) tables.size());
    size_t record = 12;

    for (const auto& [tag, data] : tables)
    {
        std::memcpy (b.data() + record, tag.data(), 4);
        put32 (b, record + 8, (uint32_t) b.size());
        put32 (b, record + 12, (uint32_t) data.size());
        b.insert (b.end(), data.begin(), data.end());
        record += 16;
    }

    return b;
}

std::vector<unsigned char> hhea (int ascender, int descender)
{
    std::vector<unsigned char> t (36);
    put32 (t, 0, 0x00010000u);
    put16 (t, 4, ascender);
    put16 (t, 6, descender);
    return t;
}

std::vector<unsigned char> os2 (int typoAscender, int typoDescender, int winAscent, int winDescent, size_t length = 96)
{
    std::vector<unsigned char> t (length);
    put16 (t, 0, length >= 96 ? 4 : 0);

    if (length >= 78)
    {
        put16 (t, 68, typoAscender);
        put16 (t, 70, typoDescender);
        put16 (t, 74, winAscent);
        put16 (t, 76, winDescent);
    }

    return t;
}

std::string describe (const std::optional<VerticalMetrics>& m)
{
    return m ? std::to_string (m->ascent) + "/" + std::to_string (m->descent) : std::string ("none");
}

//==============================================================================
// A typeface normalised as JUCE 7's GDI typeface normalises this face: to the
// win height, with the base class's hinted edge tables. Built on the platform's
// own typeface, so the Linux build can check the correction as well.
class WinNormalisedTypeface final : public juce::Typeface
{
public:
    explicit WinNormalisedTypeface (juce::Typeface::Ptr portableFace)
        : juce::Typeface (portableFace->getName(), portableFace->getStyle()),
          inner (std::move (portableFace))
    {
    }

    float getAscent() const override { return winMetrics.ascentProportion(); }
    float getDescent() const override { return 1.0f - winMetrics.ascentProportion(); }
    float getHeightToPointsFactor() const override { return inner->getHeightToPointsFactor() * s; }
    float getStringWidth (const juce::String& text) override { return inner->getStringWidth (text) * s; }

    void getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& xOffsets) override
    {
        inner->getGlyphPositions (text, glyphs, xOffsets);

        for (auto& x : xOffsets)
            x *= s;
    }

    bool getOutlineForGlyph (int glyph, juce::Path& path) override
    {
        juce::Path p;

        if (! inner->getOutlineForGlyph (glyph, p))
            return false;

        path.addPath (p, juce::AffineTransform::scale (s));
        return true;
    }

private:
    juce::Typeface::Ptr inner;
    const float s = (float) hheaMetrics.height() / (float) winMetrics.height();
};

// Where a text's ink lands when drawn at this height with its baseline at y = 60.
juce::Rectangle<int> inkOf (const juce::Font& font, const juce::String& text)
{
    // Fonts of two typefaces with one name share cached glyphs: start afresh.
    juce::Typeface::clearTypefaceCache();

    juce::Image image (juce::Image::RGB, 400, 100, true);
    {
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        g.setFont (font);
        g.drawSingleLineText (text, 10, 60);
    }

    juce::Rectangle<int> ink;
    bool any = false;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getBrightness() > 0.5f)
            {
                const juce::Rectangle<int> pixel (x, y, 1, 1);
                ink = any ? ink.getUnion (pixel) : pixel;
                any = true;
            }

    return ink;
}
} // namespace

//==============================================================================
TEST (FontMetrics, ReadsTheEmbeddedFacesHheaAndWinMetrics)
{
    const auto bytes = embeddedBytes();
    const auto metrics = fontmetrics::readFaceMetrics (bytes.data(), bytes.size());

    EXPECT_EQ (describe (metrics.portable), describe (hheaMetrics));
    EXPECT_EQ (describe (metrics.windows), describe (winMetrics));
}

TEST (FontMetrics, ReadsOnlyWhatLiesWithinTheData)
{
    const auto real = embeddedBytes();

    auto farTable = makeSfnt ({ { "OS/2", os2 (800, -200, 1000, 300) }, { "hhea", hhea (900, -250) } });
    put32 (farTable, 12 + 16 + 8, 0xfffffff0u); // hhea's offset + length wraps around

    auto longTable = makeSfnt ({ { "hhea", hhea (900, -250) } });
    put32 (longTable, 12 + 12, 37); // one byte more than there is

    auto manyTables = makeSfnt ({ { "hhea", hhea (900, -250) } });
    put16 (manyTables, 4, 0xffff); // a directory far longer than the data, hhea listed first
    auto missingHhea = manyTables;
    std::memcpy (missingHhea.data() + 12, "xxxx", 4);

    const struct
    {
        const char* name;
        std::vector<unsigned char> data;
        std::optional<VerticalMetrics> portable, windows;
    } cases[] = {
        { "empty", {}, {}, {} },
        { "header cut short", { real.begin(), real.begin() + 11 }, {}, {} },
        { "directory cut short", { real.begin(), real.begin() + 100 }, {}, {} },
        { "font collection", makeSfnt ({ { "hhea", hhea (900, -250) } }, 0x74746366u /* 'ttcf' */), {}, {} },
        { "hhea and OS/2", makeSfnt ({ { "OS/2", os2 (800, -200, 1000, 300) }, { "hhea", hhea (900, -250) } }),
          VerticalMetrics { 900, 250 }, VerticalMetrics { 1000, 300 } },
        { "OTTO outlines", makeSfnt ({ { "hhea", hhea (900, -250) } }, 0x4f54544fu), VerticalMetrics { 900, 250 }, {} },
        // FreeType's fallbacks when hhea gives nothing: typo, then win.
        { "zero hhea, typo", makeSfnt ({ { "OS/2", os2 (800, -200, 1000, 300) }, { "hhea", hhea (0, 0) } }),
          VerticalMetrics { 800, 200 }, VerticalMetrics { 1000, 300 } },
        { "zero hhea and typo", makeSfnt ({ { "OS/2", os2 (0, 0, 1000, 300) }, { "hhea", hhea (0, 0) } }),
          VerticalMetrics { 1000, 300 }, VerticalMetrics { 1000, 300 } },
        { "zero hhea, no OS/2", makeSfnt ({ { "hhea", hhea (0, 0) } }), {}, {} },
        { "OS/2 without win metrics", makeSfnt ({ { "OS/2", os2 (0, 0, 0, 0, 68) }, { "hhea", hhea (900, -250) } }), VerticalMetrics { 900, 250 }, {} },
        { "hhea too short", makeSfnt ({ { "hhea", std::vector<unsigned char> (7) } }), {}, {} },
        { "ascender not above the baseline", makeSfnt ({ { "OS/2", os2 (800, -200, 0, 300) }, { "hhea", hhea (-5, -250) } }), {}, {} },
        { "descender above the baseline", makeSfnt ({ { "hhea", hhea (900, 10) } }), {}, {} },
        { "table beyond the end", std::move (farTable), {}, VerticalMetrics { 1000, 300 } },
        { "table one byte too long", std::move (longTable), {}, {} },
        { "directory longer than the data", std::move (manyTables), VerticalMetrics { 900, 250 }, {} },
        { "directory longer than the data, no hhea", std::move (missingHhea), {}, {} },
    };

    for (const auto& c : cases)
    {
        // A copy of exactly this size, so that reading past it is caught by sanitizers.
        std::unique_ptr<unsigned char[]> exact (new unsigned char[std::max<size_t> (1, c.data.size())]);

        if (! c.data.empty())
            std::memcpy (exact.get(), c.data.data(), c.data.size());

        const auto metrics = fontmetrics::readFaceMetrics (exact.get(), c.data.size());
        EXPECT_EQ (describe (metrics.portable), describe (c.portable)) << c.name;
        EXPECT_EQ (describe (metrics.windows), describe (c.windows)) << c.name;
    }

    const auto none = fontmetrics::readFaceMetrics (nullptr, 1000);
    EXPECT_FALSE (none.portable || none.windows);
}

// The typeface every text is drawn with, on this build's own platform engine.
TEST (FontMetrics, EveryFontHasThePortableAscentDescentAndGlyphSize)
{
    VorlaneLookAndFeel lnf;
    ASSERT_NE (lnf.typeface, nullptr);

    for (const float height : { 5.5f, 11.0f, 12.0f, 17.0f, 34.0f, 51.0f })
    {
        const auto font = lnf.makeFont (height);
        EXPECT_NEAR (font.getAscent(), height * (float) hheaMetrics.ascent / portableHeight, 1.0e-4f * height) << height;
        EXPECT_NEAR (font.getDescent(), height * (float) hheaMetrics.descent / portableHeight, 1.0e-4f * height) << height;
        EXPECT_NEAR (font.getStringWidthFloat ("VORLANE"), height * vorlaneAdvance / portableHeight, 1.0e-3f * height)
            << height;

        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (font, "E", 0.0f, 0.0f);
        ASSERT_EQ (glyphs.getNumGlyphs(), 1);
        EXPECT_NEAR (glyphs.getGlyph (0).getRight(), height * 700.0f / portableHeight, 1.0e-3f * height) << height;
    }

    // The outline at the normalised height of 1, within a font unit (GDI hints
    // outlines even at one pixel per unit).
    juce::Array<int> glyphNumbers;
    juce::Array<float> offsets;
    lnf.typeface->getGlyphPositions ("E", glyphNumbers, offsets);
    ASSERT_EQ (glyphNumbers.size(), 1);

    juce::Path outline;
    ASSERT_TRUE (lnf.typeface->getOutlineForGlyph (glyphNumbers[0], outline));
    const auto box = outline.getBounds();
    const auto unit = 1.0f / portableHeight;
    EXPECT_NEAR (box.getY(), -capHeight / portableHeight, unit);
    EXPECT_NEAR (box.getBottom(), 0.0f, unit);
    EXPECT_NEAR (box.getX(), eLeft / portableHeight, unit);
    EXPECT_NEAR (box.getRight(), eRight / portableHeight, unit);

    // Rendered: a 34-pixel font's capitals are 781/1115 of it tall, sitting on the baseline.
    const auto ink = inkOf (lnf.makeFont (34.0f), "E");
    EXPECT_NEAR (ink.getHeight(), 34.0f * capHeight / portableHeight, 1.0f);
    EXPECT_NEAR (ink.getBottom(), 60, 1);
}

#if ! JUCE_WINDOWS
// The correction itself, on a typeface that normalises as GDI does: it must
// draw like the portable face, in size, position and shape. (On Windows the
// platform's own typeface is the GDI one, and the test above covers it.)
TEST (FontMetrics, WinNormalisedTypefaceIsCorrectedToThePortableFace)
{
    const auto portableFace = juce::Typeface::createSystemTypefaceFor (embeddedFontData, (size_t) embeddedFontDataSize);
    ASSERT_NE (portableFace, nullptr);
    const auto bytes = embeddedBytes();
    const auto metrics = fontmetrics::readFaceMetrics (bytes.data(), bytes.size());

    // Assumed of this build's own engine here: it already uses the portable metrics.
    ASSERT_NEAR (portableFace->getAscent(), hheaMetrics.ascentProportion(), 1.0e-6f);
    EXPECT_EQ (fontmetrics::withPortableMetrics (portableFace, metrics).get(), portableFace.get());

    const juce::Typeface::Ptr winFace (new WinNormalisedTypeface (portableFace));
    const auto corrected = fontmetrics::withPortableMetrics (winFace, metrics);
    ASSERT_NE (corrected, nullptr);
    ASSERT_NE (corrected.get(), winFace.get());
    EXPECT_EQ (corrected->getName(), portableFace->getName());
    EXPECT_NEAR (corrected->getHeightToPointsFactor(), portableFace->getHeightToPointsFactor(), 1.0e-5f);

    for (const float height : { 5.5f, 11.0f, 22.0f, 34.0f })
    {
        const auto want = juce::Font (portableFace).withHeight (height);
        const auto got = juce::Font (corrected).withHeight (height);

        EXPECT_NEAR (got.getAscent(), want.getAscent(), 1.0e-4f) << height;
        EXPECT_NEAR (got.getDescent(), want.getDescent(), 1.0e-4f) << height;
        EXPECT_NEAR (got.getStringWidthFloat ("VORLANE Hvtx"), want.getStringWidthFloat ("VORLANE Hvtx"), 1.0e-3f)
            << height;

        // The uncorrected face draws about 0.71 times as large, so this tells them apart.
        EXPECT_NE (inkOf (juce::Font (winFace).withHeight (height), "VORLANE"), inkOf (want, "VORLANE")) << height;
        EXPECT_EQ (inkOf (got, "VORLANE"), inkOf (want, "VORLANE")) << height;
        EXPECT_EQ (inkOf (got, "BYPASS"), inkOf (want, "BYPASS")) << height;
    }
}
#endif

TEST (FontMetrics, TypefaceOfUnknownNormalisationIsLeftAsItIs)
{
    const auto portableFace = juce::Typeface::createSystemTypefaceFor (embeddedFontData, (size_t) embeddedFontDataSize);
    ASSERT_NE (portableFace, nullptr);

    FaceMetrics unrelated;
    unrelated.portable = VerticalMetrics { 700, 300 };
    unrelated.windows = VerticalMetrics { 1100, 400 };
    EXPECT_EQ (fontmetrics::withPortableMetrics (portableFace, unrelated).get(), portableFace.get());

    FaceMetrics unread; // data that gave no metrics
    EXPECT_EQ (fontmetrics::withPortableMetrics (portableFace, unread).get(), portableFace.get());
    EXPECT_EQ (fontmetrics::withPortableMetrics (nullptr, unrelated), nullptr);
}
