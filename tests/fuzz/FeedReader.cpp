#include "FeedReader.h"

#include "update/UpdateCheckWorker.h"
#include "update/UpdateFeedRules.h"

#include <cstdio>
#include <cstdlib>

namespace
{
// Far less than the 8 MiB of a Linux main thread: an answer that would make
// JUCE's parser recurse deeply crashes here.
constexpr std::size_t parserStackBytes = 256 * 1024;

class ParserThread final : public juce::Thread
{
public:
    ParserThread (const std::uint8_t* bytes, std::size_t numBytes)
        : juce::Thread ("feed parser", parserStackBytes), data (bytes), size (numBytes)
    {
    }

    void run() override { result = parseFeedAnswer (data, size); }

    const std::uint8_t* const data;
    const std::size_t size;
    juce::var result;
};

// How deeply arrays and objects nest in the value, counted no further than
// limit + 1, so that the walk itself stays shallow.
int nestingOf (const juce::var& value, int limit)
{
    const auto* elements = value.getArray();
    auto* object = value.getDynamicObject();

    if (elements == nullptr && object == nullptr)
        return 0;

    if (limit <= 0)
        return 1;

    int deepest = 0;

    if (elements != nullptr)
        for (const auto& element : *elements)
            deepest = juce::jmax (deepest, nestingOf (element, limit - 1));

    if (object != nullptr)
        for (const auto& property : object->getProperties())
            deepest = juce::jmax (deepest, nestingOf (property.value, limit - 1));

    return 1 + deepest;
}

[[noreturn]] void fail (const char* what)
{
    std::fprintf (stderr, "%s\n", what);
    std::abort();
}
} // namespace

void readFeedBytes (const std::uint8_t* data, std::size_t size)
{
    // Longer answers are dropped before any check.
    if (size > static_cast<std::size_t> (maxUpdateFeedBytes))
        return;

    // Most inputs end here, without the cost of a thread; the check does
    // not recurse (its unit tests give it a million levels).
    if (! isStrictJsonWithinDepth (data, size, maxUpdateFeedNesting))
        return;

    ParserThread parser (data, size);

    if (! parser.startThread())
        fail ("could not start the parser thread");

    parser.waitForThreadToExit (-1);

    if (nestingOf (parser.result, maxUpdateFeedNesting) > maxUpdateFeedNesting)
        fail ("the parser's result nests deeper than the check allows");
}
