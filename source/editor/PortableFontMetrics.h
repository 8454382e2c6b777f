#pragma once

// One size for the embedded face on every platform.
//
// JUCE 7 normalises a typeface to a height of ascent + descent, but each
// platform takes those from different tables: FreeType (Linux) from hhea, GDI
// (Windows) from OS/2 usWinAscent/usWinDescent. For a face whose win metrics
// are taller than its hhea ones, the same font height draws smaller glyphs on
// Windows. The Linux sizes are the intended ones, so a platform typeface that
// normalised to other metrics is wrapped to report the hhea ascent and descent,
// with its advances and outlines rescaled to match.

#include <juce_graphics/juce_graphics.h>

#include <cstddef>
#include <optional>

namespace fontmetrics
{
// A face's extent about its baseline in font units, both as distances from it.
struct VerticalMetrics
{
    int ascent = 0, descent = 0;

    int height() const noexcept { return ascent + descent; }
    float ascentProportion() const noexcept { return (float) ascent / (float) height(); }

    bool operator== (const VerticalMetrics& other) const noexcept
    {
        return ascent == other.ascent && descent == other.descent;
    }
};

struct FaceMetrics
{
    // What FreeType, and so the Linux build, uses: hhea, or when that gives
    // nothing the OS/2 typo metrics, or failing those the win metrics.
    std::optional<VerticalMetrics> portable;
    // OS/2 usWinAscent/usWinDescent, what GDI uses.
    std::optional<VerticalMetrics> windows;
};

// Reads the vertical metrics from TrueType/OpenType font data. Anything
// missing, truncated or out of range leaves the field empty; never reads
// outside the data.
FaceMetrics readFaceMetrics (const void* fontData, size_t size);

// The typeface to draw with: the platform's own when it already normalises to
// the portable metrics (or when they cannot be told), otherwise a wrapper that
// reports them.
juce::Typeface::Ptr withPortableMetrics (juce::Typeface::Ptr platformTypeface, const FaceMetrics& metrics);
} // namespace fontmetrics
