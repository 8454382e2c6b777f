/*
 * Tests parseVersion and isNewerVersion through tables. In the first table, each case gives a
 * version text, the number parts it should parse to, and whether it is newer than 1.0.0. A second
 * table compares pairs of versions directly. The cases fix the handling of spaces, signs, empty
 * and missing parts, text after a number, and numbers too large for an int, which saturate at the
 * int limits.
 */
#include "update/UpdateCheck.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace
{
struct VersionCase
{
    juce::String text;
    std::vector<int> parts;
    bool newerThanBuiltIn; // against "1.0.0"
};

// Converts the parts to std::vector so EXPECT_EQ can compare and print them.
std::vector<int> toVector (const juce::Array<int>& a) { return { a.begin(), a.end() }; }

// A JSON number becomes the text the feed handling compares.
juce::String jsonText (const char* json) { return juce::JSON::parse (juce::String ("[") + json + "]")[0].toString(); }
} // namespace

TEST (UpdateVersion, PartsAndComparisonWithTheBuiltInVersion)
{
    // For example, "1.10" parses to {1, 10} and is newer, but the JSON number 1.10 becomes the
    // text "1.1" and parses to {1, 1}. Likewise "v2.0" gives {0, 0} and is not newer.
    const VersionCase cases[] = {
        { "1.0.1", { 1, 0, 1 }, true },
        { "1.0.0", { 1, 0, 0 }, false },
        { "1.0", { 1, 0 }, false },
        { "1", { 1 }, false },
        { "1.0.0.0", { 1, 0, 0, 0 }, false },
        { "1.0.0.1", { 1, 0, 0, 1 }, true },
        { "1.0.0-beta", { 1, 0, 0 }, false },
        { "1.0.1-rc1", { 1, 0, 1 }, true },
        { " 2", { 2 }, true },
        { "2 ", { 2 }, true },
        { "\t2", { 2 }, true },
        { "v2.0", { 0, 0 }, false },
        { "x", { 0 }, false },
        { "1..2", { 1, 0, 2 }, true },
        { ".5", { 0, 5 }, false },
        { "-3", { -3 }, false },
        { "+2", { 2 }, true },
        { "0.9.9", { 0, 9, 9 }, false },
        { "   ", { 0 }, false },
        { "", {}, false },
        { "1.", { 1, 0 }, false },
        { "2147483647", { INT_MAX }, true },
        { "2147483648", { INT_MAX }, true },
        { "99999999999999999999", { INT_MAX }, true },
        { "-2147483648", { INT_MIN }, false },
        { "-99999999999999999999", { INT_MIN }, false },
        { "1.99999999999999999999", { 1, INT_MAX }, true },
        { jsonText ("2"), { 2 }, true },
        { jsonText ("2.0"), { 2, 0 }, true },
        { jsonText ("true"), { 1 }, false },
        { jsonText ("{}"), { 0 }, false },
        { jsonText ("[]"), { 0 }, false },
        { jsonText ("1.10"), { 1, 1 }, true },
        { "1.10", { 1, 10 }, true },
    };

    for (const auto& c : cases)
    {
        // The trace quotes the text, so leading or trailing spaces show in a failure.
        SCOPED_TRACE (("\"" + c.text + "\"").toStdString());
        EXPECT_EQ (toVector (parseVersion (c.text)), c.parts);
        EXPECT_EQ (isNewerVersion (c.text, "1.0.0"), c.newerThanBuiltIn);
    }
}

TEST (UpdateVersion, PartsCompareAsNumbersAndEqualIsNotNewer)
{
    struct Pair
    {
        const char* candidate;
        const char* current;
        bool newer;
    };

    const Pair pairs[] = {
        { "1.0.10", "1.0.9", true },
        { "1.0.9", "1.0.10", false },
        { "2", "1.9.9", true },
        { "1.9.9", "2", false },
        { "", "", false },
        { "1.2", "1.2.0.0", false },
        { "1.2.0.0", "1.2", false },
        { "0", "", false },
        { "1", "", true },
        { "", "-1", true },
        { "2147483648", "2147483647", false }, // both saturate to the same part
    };

    for (const auto& p : pairs)
    {
        SCOPED_TRACE (std::string (p.candidate) + " vs " + p.current);
        EXPECT_EQ (isNewerVersion (p.candidate, p.current), p.newer);
    }
}
