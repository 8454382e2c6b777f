#include "editor/PortableFontMetrics.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace fontmetrics
{
namespace
{
// JUCE 7 gives no access to a font's tables, and the Windows build has no
// FreeType, so the few fields needed are read here. The data is treated as
// untrusted: every read is checked against its size.
class SfntReader
{
public:
    SfntReader (const void* fontData, size_t numBytes) : data (static_cast<const unsigned char*> (fontData)), size (numBytes) {}

    struct Table
    {
        size_t offset = 0, length = 0;
    };

    bool has (size_t offset, size_t length) const noexcept
    {
        return data != nullptr && offset <= size && length <= size - offset;
    }

    uint32_t u32 (size_t offset) const noexcept
    {
        return (uint32_t (data[offset]) << 24) | (uint32_t (data[offset + 1]) << 16)
               | (uint32_t (data[offset + 2]) << 8) | uint32_t (data[offset + 3]);
    }

    uint16_t u16 (size_t offset) const noexcept { return uint16_t ((data[offset] << 8) | data[offset + 1]); }
    int s16 (size_t offset) const noexcept { return int (int16_t (u16 (offset))); }

    // The table with this tag, if the directory lists it and it lies within the data.
    std::optional<Table> find (const char* tag) const
    {
        constexpr size_t headerSize = 12, recordSize = 16;

        if (! has (0, headerSize))
            return {};

        const auto version = u32 (0);

        if (version != 0x00010000u && version != 0x74727565u /* 'true' */ && version != 0x4f54544fu /* 'OTTO' */)
            return {};

        const size_t numTables = u16 (4);

        for (size_t i = 0; i < numTables; ++i)
        {
            const auto record = headerSize + recordSize * i;

            if (! has (record, recordSize))
                return {};

            if (std::memcmp (data + record, tag, 4) != 0)
                continue;

            const Table table { u32 (record + 8), u32 (record + 12) };

            if (! has (table.offset, table.length))
                return {};

            return table;
        }

        return {};
    }

private:
    const unsigned char* data;
    size_t size;
};

std::optional<VerticalMetrics> usable (int ascent, int descent)
{
    if (ascent <= 0 || descent < 0)
        return {};

    return VerticalMetrics { ascent, descent };
}

// A platform typeface whose normalised height is k times the portable one:
// reports the portable ascent and scales every horizontal and outline measure
// by k, so a font height means the same glyph size as with the portable metrics.
class PortableMetricsTypeface final : public juce::Typeface
{
public:
    PortableMetricsTypeface (juce::Typeface::Ptr platformTypeface, float portableAscent, float scale)
        : juce::Typeface (platformTypeface->getName(), platformTypeface->getStyle()),
          platform (std::move (platformTypeface)),
          ascent (portableAscent),
          k (scale)
    {
    }

    bool isSuitableForFont (const juce::Font& font) const override { return platform->isSuitableForFont (font); }

    float getAscent() const override { return ascent; }
    float getDescent() const override { return 1.0f - ascent; }
    float getHeightToPointsFactor() const override { return platform->getHeightToPointsFactor() * k; }

    float getStringWidth (const juce::String& text) override { return platform->getStringWidth (text) * k; }

    void getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& xOffsets) override
    {
        const auto first = xOffsets.size();
        platform->getGlyphPositions (text, glyphs, xOffsets);

        for (int i = first; i < xOffsets.size(); ++i)
            xOffsets.getReference (i) *= k;
    }

    bool getOutlineForGlyph (int glyphNumber, juce::Path& path) override
    {
        juce::Path platformPath;

        if (! platform->getOutlineForGlyph (glyphNumber, platformPath))
            return false;

        path.addPath (platformPath, juce::AffineTransform::scale (k));
        return true;
    }

    // Without the base class's vertical hinting: the Linux build's FreeType
    // typeface (a juce::CustomTypeface) fills the plain outline, and the
    // glyphs should come out the same.
    juce::EdgeTable* getEdgeTableForGlyph (int glyphNumber, const juce::AffineTransform& transform, float) override
    {
        juce::Path path;

        if (! getOutlineForGlyph (glyphNumber, path) || path.isEmpty())
            return nullptr;

        return new juce::EdgeTable (path.getBoundsTransformed (transform).getSmallestIntegerContainer().expanded (1, 0),
                                    path, transform);
    }

    bool isHinted() const override { return platform->isHinted(); }

private:
    const juce::Typeface::Ptr platform;
    const float ascent, k;
};
} // namespace

FaceMetrics readFaceMetrics (const void* fontData, size_t size)
{
    const SfntReader font (fontData, size);
    FaceMetrics result;

    std::optional<VerticalMetrics> typo;
    bool hasOs2 = false, hasTypo = false;

    if (const auto os2 = font.find ("OS/2"); os2 && os2->length >= 78) // every OS/2 version but Apple's oldest
    {
        hasOs2 = true;
        const auto typoAscent = font.s16 (os2->offset + 68);
        const auto typoDescender = font.s16 (os2->offset + 70);

        hasTypo = typoAscent != 0 || typoDescender != 0;
        typo = usable (typoAscent, -typoDescender);

        result.windows = usable (int (font.u16 (os2->offset + 74)), int (font.u16 (os2->offset + 76)));
    }

    // FreeType's choice: hhea, unless both its values are zero.
    if (const auto hhea = font.find ("hhea"); hhea && hhea->length >= 8)
    {
        const auto ascender = font.s16 (hhea->offset + 4);
        const auto descender = font.s16 (hhea->offset + 6);

        if (ascender != 0 || descender != 0)
            result.portable = usable (ascender, -descender);
        else if (hasOs2)
            result.portable = hasTypo ? typo : result.windows;
    }

    return result;
}

juce::Typeface::Ptr withPortableMetrics (juce::Typeface::Ptr platformTypeface, const FaceMetrics& metrics)
{
    if (platformTypeface == nullptr || ! metrics.portable)
        return platformTypeface;

        // Which metrics the platform normalised to, told by the ascent it reports.
        // The platform's own choice is tried first, in case two sets share a ratio.
#if JUCE_WINDOWS
    const std::optional<VerticalMetrics> candidates[] { metrics.windows, metrics.portable };
#else
    const std::optional<VerticalMetrics> candidates[] { metrics.portable, metrics.windows };
#endif

    const auto reportedAscent = platformTypeface->getAscent();
    std::optional<VerticalMetrics> platformMetrics;

    for (const auto& candidate : candidates)
    {
        // Within half a font unit.
        if (candidate && std::abs (reportedAscent - candidate->ascentProportion()) <= 0.5f / (float) candidate->height())
        {
            platformMetrics = candidate;
            break;
        }
    }

    if (! platformMetrics)
        return platformTypeface; // normalised some other way: leave it as it is

    const auto k = (float) platformMetrics->height() / (float) metrics.portable->height();

    if (std::abs (k - 1.0f) < 1.0e-6f)
        return platformTypeface;

    return juce::Typeface::Ptr (new PortableMetricsTypeface (std::move (platformTypeface),
                                                             metrics.portable->ascentProportion(), k));
}
} // namespace fontmetrics
