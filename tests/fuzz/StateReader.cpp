/*
 * Drives the saved-state path for the fuzzer and writes its seed corpus. readStateBytes admits
 * only bytes that isReadableValueTreeStream accepts, reads them with JUCE while a process-wide
 * logger keeps the last assertion message, then writes the tree back and requires the check to
 * accept that too. writeSeedStates serialises the trees from seedTrees, each once bare and once
 * with a host suffix.
 */
#include "StateReader.h"

#include "processor/StateStreamCheck.h"

#include <juce_data_structures/juce_data_structures.h>

#include <cstdio>
#include <cstdlib>
#include <limits>

namespace
{
// JUCE's reader reports corrupt data through assertions, which are logged here.
struct AssertionLog : public juce::Logger
{
    // Keeps only text that starts as JUCE's assertion reports do; a later one replaces an earlier
    // one.
    void logMessage (const juce::String& message) override
    {
        if (message.startsWith ("JUCE Assertion failure"))
            lastAssertion = message;
    }

    juce::String lastAssertion;
};

AssertionLog& assertionLog()
{
    static AssertionLog log;
    // The static initialiser runs the comma expression once, so the logger is installed on the
    // first call only.
    static const bool installed = (juce::Logger::setCurrentLogger (&log), true);
    juce::ignoreUnused (installed);
    return log;
}

// The abort makes the fuzzer record the input as a crash, after the reason is printed.
[[noreturn]] void fail (const char* what, const juce::String& detail)
{
    std::fprintf (stderr, "%s %s\n", what, detail.toRawUTF8());
    std::abort();
}

std::vector<juce::ValueTree> seedTrees()
{
    struct Param
    {
        const char* id;
        double value, other;
    };

    // The processor's tree: children in identifier order. "speed" holds its
    // default after the parameter's single-precision range round trip.
    const Param params[] = {
        { "bias", 0.0, -0.25 },
        { "bypass", 0.0, 1.0 },
        { "depth", 0.5, 0.75 },
        { "drive", 0.0, 12.5 },
        { "level", 0.0, -20.0 },
        { "mode", 0.0, 1.0 },
        { "offset", 0.0, 0.5 },
        { "shape", 0.5, 0.2 },
        { "speed", 2.0000004768371582, 7.5 },
        { "spread", 0.0, 0.4 },
        { "sync", 0.0, 1.0 },
        { "syncRate", 2.0, 4.0 },
        { "wave", 0.0, 3.0 },
    };

    const auto makeState = [&] (const char* type, bool other) {
        juce::ValueTree tree (type);

        for (const auto& p : params)
        {
            juce::ValueTree child ("PARAM");
            child.setProperty ("id", p.id, nullptr).setProperty ("value", other ? p.other : p.value, nullptr);
            tree.appendChild (child, nullptr);
        }

        return tree;
    };

    std::vector<juce::ValueTree> trees { makeState ("Params", false), makeState ("Params", true) };

    // Varies what a restore must tolerate: another type name, a missing "level" child, a child
    // without "value", a changed value, and an unknown child inserted at position 3.
    auto edited = makeState ("Other", true);
    edited.removeChild (edited.getChildWithProperty ("id", "level"), nullptr);
    edited.getChildWithProperty ("id", "speed").removeProperty ("value", nullptr);
    edited.getChildWithProperty ("id", "syncRate").setProperty ("value", 7.0, nullptr);
    juce::ValueTree unknown ("PARAM");
    unknown.setProperty ("id", "future", nullptr).setProperty ("value", "text", nullptr);
    edited.addChild (unknown, 3, nullptr);
    trees.push_back (edited);

    // Holds an int, an int64, a bool, a double, a string, binary data and a nested array, with
    // children two levels deep.
    juce::ValueTree everything ("Params");
    everything.setProperty ("int", 42, nullptr)
        .setProperty ("int64", (juce::int64) 1 << 40, nullptr)
        .setProperty ("bool", true, nullptr)
        .setProperty ("double", -1.5, nullptr)
        .setProperty ("string", "abc", nullptr)
        .setProperty ("binary", juce::var (juce::MemoryBlock ("\x01\x02\x03", 3)), nullptr)
        .setProperty ("array", juce::Array<juce::var> { 1, "two", juce::var (juce::Array<juce::var> { 3.0 }) }, nullptr);
    juce::ValueTree child ("Child");
    child.appendChild (juce::ValueTree ("Grandchild"), nullptr);
    everything.appendChild (child, nullptr);
    trees.push_back (everything);

    return trees;
}
} // namespace

void readStateBytes (const std::uint8_t* data, std::size_t size)
{
    auto& log = assertionLog();

    // The processor is handed an int size.
    if (size > static_cast<std::size_t> (std::numeric_limits<int>::max()))
        return;

    if (! isReadableValueTreeStream (data, size))
        return;

    // Cleared before the read so that only an assertion raised by this read counts.
    log.lastAssertion.clear();
    juce::MemoryInputStream input (data, size, false);
    const auto tree = juce::ValueTree::readFromStream (input);

    if (log.lastAssertion.isNotEmpty())
        fail ("passed the check, but the reader saw corrupt data:", log.lastAssertion);

    // The reader rejected the bytes without an assertion, which is accepted; there is nothing to
    // write back.
    if (! tree.isValid())
        return;

    juce::MemoryOutputStream output;
    tree.writeToStream (output);

    if (! isReadableValueTreeStream (output.getData(), output.getDataSize()))
        fail ("a tree that was read and written again fails the check; written bytes:",
              juce::String::toHexString (output.getData(), (int) output.getDataSize()));
}

bool writeSeedStates (const char* directory)
{
    const juce::File dir (juce::File::getCurrentWorkingDirectory().getChildFile (directory));

    if (! dir.createDirectory())
        return false;

    // One counter across both files of each tree: the first tree gives state-0 and host-state-1,
    // the second state-2 and host-state-3.
    int index = 0;

    for (const auto& tree : seedTrees())
    {
        juce::MemoryOutputStream bytes;
        tree.writeToStream (bytes);

        if (! dir.getChildFile ("state-" + juce::String (index++)).replaceWithData (bytes.getData(), bytes.getDataSize()))
            return false;

        // As the host stores it: with the VST3 client's 31-byte suffix.
        bytes.writeInt64 (0);
        bytes.writeInt64 (0);
        bytes << "JUCEPrivateData";

        if (! dir.getChildFile ("host-state-" + juce::String (index++)).replaceWithData (bytes.getData(), bytes.getDataSize()))
            return false;
    }

    return true;
}
