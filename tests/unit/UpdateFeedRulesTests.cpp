// The check that decides which feed answers may reach the framework's JSON
// parser: strict JSON only, nested no deeper than the bound.

#include "update/UpdateFeedRules.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

using namespace std::string_literals;

namespace
{
std::string repeated (const std::string& text, int times)
{
    std::string result;

    for (int i = 0; i < times; ++i)
        result += text;

    return result;
}

std::string arrays (int depth)
{
    return repeated ("[", depth) + repeated ("]", depth);
}

std::string objects (int depth)
{
    return repeated (R"({"a":)", depth - 1) + "{}" + repeated ("}", depth - 1);
}

bool passes (const std::string& bytes, int maxDepth = maxUpdateFeedNesting)
{
    return isStrictJsonWithinDepth (bytes.data(), bytes.size(), maxDepth);
}
} // namespace

TEST (UpdateFeedRules, StrictJsonWithinDepth)
{
    struct Case
    {
        const char* name;
        std::string bytes;
        bool passes;
    };

    const std::string bom = "\xEF\xBB\xBF";

    const Case cases[] = {
        { "feed", R"({"version":"1.0.1","url":"https://hvtx.example/","notes":"n"})", true },

        // Depth: the bound is reached, not passed; closing a level frees it.
        { "arraysAtBound", arrays (8), true },
        { "arraysOverBound", arrays (9), false },
        { "objectsAtBound", objects (8), true },
        { "objectsOverBound", objects (9), false },
        { "mixedOverBound", R"({"a":[{"b":[{"c":[{"d":[[]]}]}]}]})", false },
        { "siblingsAtBound", "[" + arrays (7) + "," + arrays (7) + "]", true },
        { "deepUnclosed", repeated ("[", 60000), false },
        { "deepClosed", arrays (60000), false },

        // Brackets and quotes inside strings are text.
        { "bracketsInString", R"(["[[[[[[[[[[{{{{{{{{{{"])", true },
        { "bracketsInKey", R"({"[[[[[[[[[[":1})", true },
        { "escapedQuote", R"(["\"[[[[[[[[[["])", true },
        { "escapedBackslashEndsString", R"(["\\",)" + arrays (8) + "]", false },
        { "allEscapes", R"(["\" \\ \/ \b \f \n \r \t \u00e9 \ud83d\ude00"])", true },
        { "unknownEscape", R"(["\x41"])", false },
        { "escapedSingleQuote", R"(["\'"])", false },
        { "shortUnicodeEscape", R"(["\u00e"])", false },
        { "rawControlCharacter", "[\"a\tb\"]", false },
        { "unterminatedString", R"(["abc)", false },

        // What the framework's parser takes and JSON does not.
        { "signThenQuote", R"([-",)" + repeated ("[", 60000), false },
        { "signThenSingleQuote", "[-'," + repeated ("[", 60000), false },
        { "signSpacesThenQuote", R"([-  ",)" + repeated ("[", 60000), false },
        { "signSpaceDigit", "[- 1]", false },
        { "singleQuotes", "['a']", false },
        { "singleQuotedKey", "{'a':1}", false },
        { "trailingCommaArray", "[1,]", false },
        { "trailingCommaObject", R"({"a":1,})", false },
        { "lineComment", "{} // x", false },
        { "blockComment", "/* x */ {}", false },
        { "unquotedKey", "{a:1}", false },

        // Numbers.
        { "numbers", "[0, -0, 12, -3.5, 1e5, 1E-3, 2.5e+2, 18446744073709551616]", true },
        { "leadingZero", "[01]", false },
        { "bareDot", "[1.]", false },
        { "leadingDot", "[.5]", false },
        { "plusSign", "[+1]", false },
        { "notANumber", "[NaN]", false },
        { "infinity", "[Infinity]", false },
        // RFC 8259 lets a parser limit the range: beyond a double is refused.
        { "beyondDouble", "[1e400]", false },

        // The whole input is one value.
        { "surroundingWhitespace", " \t\r\n{} \t\r\n", true },
        { "textAfter", "{} x", false },
        { "secondValue", "{}{}", false },
        { "commaAfter", "[1],", false },
        { "nulAfter", "{}\0"s, false },
        { "nulThenDeep", "{}\0"s + repeated ("[", 60000), false },
        { "nulInside", "[1,\0 2]"s, false },
        { "empty", "", false },
        { "whitespaceOnly", " \n", false },
        { "topLevelScalars", R"("text")", true },
        { "topLevelNull", "null", true },

        // Encoding: UTF-8 only; a leading byte order mark is skipped, as the
        // framework's text conversion skips it.
        { "utf8", "[\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\"]", true },
        { "byteOrderMark", bom + "{}", true },
        { "byteOrderMarkOnly", bom, false },
        { "twoByteOrderMarks", bom + bom + "{}", false },
        { "byteOrderMarkAfterSpace", " " + bom + "{}", false },
        { "partialByteOrderMark", "\xEF\xBB{}", false },
        { "utf16WithByteOrderMark", "\xFF\xFE{\0}\0"s, false },
        { "invalidByte", "[\"\xFF\"]", false },
        { "loneContinuationByte", "[\"\x80\"]", false },
        { "overlongSlash", "[\"\xC0\xAF\"]", false },
        { "encodedSurrogate", "[\"\xED\xA0\x80\"]", false },
        { "truncatedSequence", "[\"\xE2\x82\"]", false },
        { "beyondUnicode", "[\"\xF4\x90\x80\x80\"]", false },
        { "latin1", "[\"caf\xE9\"]", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        bool result = ! c.passes;
        EXPECT_NO_THROW (result = passes (c.bytes));
        EXPECT_EQ (result, c.passes);
    }
}

TEST (UpdateFeedRules, BoundIsTheCallersChoice)
{
    EXPECT_TRUE (passes ("1", 0));
    EXPECT_FALSE (passes ("[]", 0));
    EXPECT_TRUE (passes ("[]", 1));
    EXPECT_FALSE (passes ("[[]]", 1));

    // Checking does not recurse: a million levels are checked on this thread's
    // stack, where a recursive parser runs out after some tens of thousands.
    EXPECT_TRUE (passes (arrays (1000000), std::numeric_limits<int>::max()));
    EXPECT_FALSE (passes (arrays (1000000) + "]", std::numeric_limits<int>::max()));
}
