/*
 * Reads version text as dot-separated integers and orders two versions by comparing those integers
 * from the left.
 */
#include "update/UpdateVersion.h"

#include <limits>

namespace
{
// atoi, with the out-of-range case defined: it saturates at the 32-bit limits.
int partToInt (const char* text)
{
    auto isSpace = [] (char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; };

    while (isSpace (*text))
        ++text;

    bool negative = false;

    if (*text == '+' || *text == '-')
        negative = (*text++ == '-');

    // One past INT_MAX: negated, it gives INT_MIN exactly, while positive values clamp back to
    // INT_MAX at the return.
    constexpr juce::int64 limit = static_cast<juce::int64> (std::numeric_limits<int>::max()) + 1;
    juce::int64 magnitude = 0;

    // Capping at every step keeps magnitude times ten far inside int64.
    for (; *text >= '0' && *text <= '9'; ++text)
        magnitude = juce::jmin (limit, magnitude * 10 + (*text - '0'));

    if (negative)
        return static_cast<int> (-magnitude);

    return static_cast<int> (juce::jmin (magnitude, limit - 1));
}
} // namespace

juce::Array<int> parseVersion (const juce::String& version)
{
    juce::StringArray parts;
    parts.addTokens (version, ".", "");

    juce::Array<int> result;

    for (const auto& part : parts)
        result.add (partToInt (part.toRawUTF8()));

    return result;
}

bool isNewerVersion (const juce::String& candidate, const juce::String& current)
{
    const auto a = parseVersion (candidate);
    const auto b = parseVersion (current);

    // Missing parts count as 0, so "1.0" equals "1" and is not newer; "1.10" against "1.9"
    // compares 10 with 9, so it is newer.
    for (int i = 0; i < juce::jmax (a.size(), b.size()); ++i)
    {
        const auto x = i < a.size() ? a[i] : 0;
        const auto y = i < b.size() ? b[i] : 0;

        if (x != y)
            return x > y;
    }

    return false;
}
