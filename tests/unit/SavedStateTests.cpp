/*
 * Tests how VorlaneAudioProcessor saves and restores its state, and how isReadableValueTreeStream
 * judges byte streams. A Bytes builder writes the value-tree stream encoding by hand, so tests can
 * compare a save byte for byte and craft truncated, oversized or deeply nested inputs. Those
 * inputs go through a fixture that starts from known non-default values. The fixture counts bytes
 * allocated during each restore and reports whether the saved state changed. Small helpers convert
 * between processor, bytes and ValueTree, so a test can edit a saved tree and feed it back.
 */
#include "AllocationCounter.h"

#include "processor/StateStreamCheck.h"
#include "processor/VorlaneAudioProcessor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace
{
// Bytes in the value-tree stream encoding, written out by hand.
struct Bytes
{
    // The encoded bytes in the order the builder methods were called; every method returns *this
    // so calls chain.
    std::vector<std::uint8_t> data;

    Bytes& raw (std::initializer_list<int> values)
    {
        for (auto v : values)
            data.push_back (static_cast<std::uint8_t> (v));
        return *this;
    }

    // Writes the characters, then a terminating zero byte, the form that type and property names
    // take.
    Bytes& string (const std::string& s)
    {
        data.insert (data.end(), s.begin(), s.end());
        data.push_back (0);
        return *this;
    }

    // Length byte (bit 7 for a negative count), then the magnitude, least significant first.
    Bytes& count (std::int64_t n)
    {
        // Example: 13 gives the bytes 1, 13 and -5 gives 0x81, 5. Zero has no digits, so it is the
        // single byte 0, and 0x7fffffff gives 4, 0xff, 0xff, 0xff, 0x7f.
        auto magnitude = static_cast<std::uint64_t> (n < 0 ? -n : n);
        std::vector<std::uint8_t> digits;

        for (; magnitude > 0; magnitude >>= 8)
            digits.push_back (static_cast<std::uint8_t> (magnitude & 0xff));

        data.push_back (static_cast<std::uint8_t> (digits.size() | (n < 0 ? 0x80u : 0u)));
        data.insert (data.end(), digits.begin(), digits.end());
        return *this;
    }

    Bytes& number (double value)
    {
        // A stated size of 9 covers the type byte 4 and the eight bytes of the double that follow,
        // least significant first.
        count (9).raw ({ 4 });
        std::uint64_t bits = 0;
        std::memcpy (&bits, &value, sizeof (bits));

        for (int i = 0; i < 8; ++i)
            data.push_back (static_cast<std::uint8_t> ((bits >> (8 * i)) & 0xff));
        return *this;
    }

    Bytes& text (const std::string& s)
    {
        // The size counts the type byte and the terminating zero, so "ab" states 4.
        count (static_cast<std::int64_t> (s.size()) + 2).raw ({ 5 });
        return string (s);
    }

    Bytes& paramChild (const std::string& id, double value)
    {
        // A "PARAM" child with two properties, "id" as text and "value" as a double, and no
        // children. It takes 33 bytes plus the length of its id.
        return string ("PARAM").count (2).string ("id").text (id).string ("value").number (value).count (0);
    }

    Bytes& append (const Bytes& other)
    {
        data.insert (data.end(), other.data.begin(), other.data.end());
        return *this;
    }
};

// An id with a plain value, used for both the default and the non-default tables.
struct Default
{
    const char* id;
    double value;
};

// Children in code point order of their identifiers, at their defaults.
const Default sortedDefaults[] = {
    { "bias", 0.0 },
    { "bypass", 0.0 },
    { "depth", 0.5 },
    { "drive", 0.0 },
    { "level", 0.0 },
    { "mode", 0.0 },
    { "offset", 0.0 },
    { "shape", 0.5 },
    { "speed", 2.0 },
    { "spread", 0.0 },
    { "sync", 0.0 },
    { "syncRate", 2.0 },
    { "wave", 0.0 },
};

// Saves into a fresh, empty block, so the result holds only what getStateInformation appends.
std::vector<std::uint8_t> save (VorlaneAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    const auto* d = static_cast<const std::uint8_t*> (block.getData());
    return { d, d + block.getSize() };
}

void restore (VorlaneAudioProcessor& p, const std::vector<std::uint8_t>& bytes)
{
    p.setStateInformation (bytes.data(), static_cast<int> (bytes.size()));
}

juce::ValueTree readTree (const std::vector<std::uint8_t>& bytes)
{
    return juce::ValueTree::readFromData (bytes.data(), bytes.size());
}

std::vector<std::uint8_t> toBytes (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    const auto* d = static_cast<const std::uint8_t*> (out.getData());
    return { d, d + out.getDataSize() };
}

// Reads the raw atomic, in plain units.
float value (VorlaneAudioProcessor& p, const char* id) { return p.parameters.getRawParameterValue (id)->load(); }

void setValue (VorlaneAudioProcessor& p, const char* id, float plainValue)
{
    auto* param = p.parameters.getParameter (id);
    // setValueNotifyingHost takes a normalised value, so the plain value is first converted
    // through the parameter's own range.
    param->setValueNotifyingHost (param->convertTo0to1 (plainValue));
}

// The "id" of each child in tree order, so tests can compare the order of children.
std::vector<juce::String> childIds (const juce::ValueTree& tree)
{
    std::vector<juce::String> ids;

    for (const auto& child : tree)
        ids.push_back (child.getProperty ("id").toString());

    return ids;
}

// Non-default values for every parameter, each on its parameter's grid.
const Default otherValues[] = {
    { "bias", -0.25 },
    { "bypass", 1.0 },
    { "depth", 0.75 },
    { "drive", 12.5 },
    { "level", -20.0 },
    { "mode", 1.0 },
    { "offset", 0.5 },
    { "shape", 0.2 },
    { "speed", 7.5 },
    { "spread", 0.4 },
    { "sync", 1.0 },
    { "syncRate", 4.0 },
    { "wave", 3.0 },
};

// Moves every parameter off its default, so a restore that falls back to a default shows in the
// values and in the saved bytes.
void setOtherValues (VorlaneAudioProcessor& p)
{
    for (const auto& v : otherValues)
        setValue (p, v.id, static_cast<float> (v.value));
}
} // namespace

TEST (SavedState, FreshProcessorSavesTheDefaultTreeByteForByte)
{
    VorlaneAudioProcessor processor;
    Bytes expected;
    // Root type "Params", no properties, and 13 children.
    expected.string ("Params").count (0).count (13);

    for (const auto& d : sortedDefaults)
    {
        // The value a parameter holds is its default passed through its
        // normalised range in single precision: "speed" holds 2.0000005.
        const auto* param = processor.parameters.getParameter (d.id);
        const auto held = param->convertFrom0to1 (param->getDefaultValue());
        EXPECT_NEAR (held, d.value, 1.0e-6) << d.id;
        // The expected bytes hold the double of the held float, so its single-precision error is
        // part of the comparison.
        expected.paramChild (d.id, static_cast<double> (held));
    }

    // The encoding as laid out by hand: count 13 is the two bytes 1 and 13.
    ASSERT_EQ (expected.data.size(), 506u);
    // "Params" with its terminator fills indices 0 to 6, so index 7 is the property count 0. The
    // 506 bytes are this 10-byte header plus 13 children of 33 bytes each plus the 67 bytes of
    // their ids.
    EXPECT_EQ (expected.data[7], 0);
    EXPECT_EQ (expected.data[8], 1);
    EXPECT_EQ (expected.data[9], 13);

    EXPECT_EQ (save (processor), expected.data);
}

TEST (SavedState, SavingAppendsToWhatTheBlockHolds)
{
    VorlaneAudioProcessor processor;
    // The block already holds three bytes; the state must be written after them, not over them.
    juce::MemoryBlock block ("abc", 3);
    processor.getStateInformation (block);

    ASSERT_EQ (block.getSize(), 3u + 506u);
    EXPECT_EQ (std::memcmp (block.getData(), "abcParams", 9), 0);
}

TEST (SavedState, SavingStoresAValueChangedJustBefore)
{
    VorlaneAudioProcessor processor;
    setValue (processor, "drive", 9.0f);

    // No message loop has run, so the tree's own timer has not copied the value yet.
    const auto tree = readTree (save (processor));
    EXPECT_DOUBLE_EQ (static_cast<double> (tree.getChildWithProperty ("id", "drive").getProperty ("value")), 9.0);
}

TEST (SavedState, RoundTripRestoresEveryValueInTheSameOrder)
{
    VorlaneAudioProcessor processor;
    setOtherValues (processor);
    const auto saved = save (processor);
    // The child order is read from the saved bytes, not from the live tree.
    const auto savedOrder = childIds (readTree (saved));

    // Resetting to defaults first means only the restore can bring the other values back.
    for (const auto& d : sortedDefaults)
        setValue (processor, d.id, static_cast<float> (d.value));

    restore (processor, saved);

    for (const auto& v : otherValues)
        EXPECT_FLOAT_EQ (value (processor, v.id), static_cast<float> (v.value)) << v.id;

    // Restoring must keep the children in the saved order, and saving again must reproduce the
    // same bytes.
    EXPECT_EQ (childIds (processor.parameters.state), savedOrder);
    EXPECT_EQ (save (processor), saved);
}

TEST (SavedState, RestoreRules)
{
    struct Case
    {
        const char* name;
        // edit changes a saved tree before it is restored; check inspects the processor
        // afterwards.
        std::function<void (juce::ValueTree&)> edit; // applied to a saved fresh tree
        std::function<void (VorlaneAudioProcessor&)> check;
    };

    const Case cases[] = {
        { "missing level keeps its value and gets a child at the end",
          [] (juce::ValueTree& t) { t.removeChild (t.getChildWithProperty ("id", "level"), nullptr); },
          [] (VorlaneAudioProcessor& p) {
              // Level was set to -20 just before the restore and has no child, so it keeps -20;
              // drive and wave come from the tree's defaults.
              EXPECT_FLOAT_EQ (value (p, "level"), -20.0f);
              EXPECT_FLOAT_EQ (value (p, "drive"), 0.0f);
              EXPECT_FLOAT_EQ (value (p, "wave"), 0.0f);
              auto ids = childIds (p.parameters.state);
              ASSERT_EQ (ids.size(), 13u);
              // The missing child is recreated after the other twelve.
              EXPECT_EQ (ids.back(), "level");
          } },
        { "a child without value sets the default",
          [] (juce::ValueTree& t) { t.getChildWithProperty ("id", "speed").removeProperty ("value", nullptr); },
          [] (VorlaneAudioProcessor& p) { EXPECT_FLOAT_EQ (value (p, "speed"), 2.0f); } },
        { "values out of range are clamped, choices rounded to an index",
          [] (juce::ValueTree& t) {
              // Index 7 is past the last index 5, so it clamps to 5. 100 clamps to drive's top of
              // 24, and 0.333 snaps to depth's 0.01 grid.
              t.getChildWithProperty ("id", "syncRate").setProperty ("value", 7.0, nullptr);
              t.getChildWithProperty ("id", "drive").setProperty ("value", 100.0, nullptr);
              t.getChildWithProperty ("id", "depth").setProperty ("value", 0.333, nullptr);
          },
          [] (VorlaneAudioProcessor& p) {
              EXPECT_FLOAT_EQ (value (p, "syncRate"), 5.0f);
              EXPECT_EQ (p.parameters.getParameter ("syncRate")->getCurrentValueAsText(), "1/32");
              EXPECT_FLOAT_EQ (value (p, "drive"), 24.0f);
              EXPECT_FLOAT_EQ (value (p, "depth"), 0.33f);
          } },
        { "a value that is not a number sets the default",
          [] (juce::ValueTree& t) {
              // Level's NaN falls back to its default 0 and the string "nan" sends speed to its
              // default. Infinity is not treated as not a number and clamps drive to 24.
              t.getChildWithProperty ("id", "level").setProperty ("value", std::numeric_limits<double>::quiet_NaN(), nullptr);
              t.getChildWithProperty ("id", "speed").setProperty ("value", "nan", nullptr);
              t.getChildWithProperty ("id", "drive").setProperty ("value", std::numeric_limits<double>::infinity(), nullptr);
          },
          [] (VorlaneAudioProcessor& p) {
              EXPECT_FLOAT_EQ (value (p, "level"), 0.0f);
              // Speed's default is compared as held, after its normalised round trip, rather than
              // as 2.0.
              EXPECT_FLOAT_EQ (value (p, "speed"), p.parameters.getParameter ("speed")->convertFrom0to1 (
                                                       p.parameters.getParameter ("speed")->getDefaultValue()));
              EXPECT_FLOAT_EQ (value (p, "drive"), 24.0f);
          } },
        { "another tree type is accepted and written back",
          [] (juce::ValueTree& t) {
              // Copies all properties and children into a tree of another type.
              auto other = juce::ValueTree ("Other");
              other.copyPropertiesAndChildrenFrom (t, nullptr);
              other.getChildWithProperty ("id", "mode").setProperty ("value", 1.0, nullptr);
              t = other;
          },
          [] (VorlaneAudioProcessor& p) {
              EXPECT_FLOAT_EQ (value (p, "mode"), 1.0f);
              // The saved tree keeps the type it was restored from.
              EXPECT_EQ (readTree (save (p)).getType().toString(), "Other");
          } },
        { "an unknown id survives save and restore",
          [] (juce::ValueTree& t) {
              juce::ValueTree unknown ("PARAM");
              unknown.setProperty ("id", "future", nullptr).setProperty ("value", 3.5, nullptr);
              // Inserted at index 4, among the known children.
              t.addChild (unknown, 4, nullptr);
          },
          [] (VorlaneAudioProcessor& p) {
              const auto saved = save (p);
              // A second processor restores from the first one's save, so the unknown child must
              // pass through both.
              VorlaneAudioProcessor second;
              restore (second, saved);
              const auto child = readTree (save (second)).getChild (4);
              EXPECT_EQ (child.getProperty ("id").toString(), "future");
              EXPECT_DOUBLE_EQ (static_cast<double> (child.getProperty ("value")), 3.5);
              // The child must carry only its two properties, with nothing added.
              EXPECT_EQ (child.getNumProperties(), 2);
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        VorlaneAudioProcessor processor;
        // Each case starts from a fresh processor's saved tree.
        auto tree = readTree (save (processor));
        c.edit (tree);
        // Level and speed move off their defaults before the restore, so a check can tell a kept
        // value from a restored or defaulted one.
        setValue (processor, "level", -20.0f);
        setValue (processor, "speed", 10.0f);
        restore (processor, toBytes (tree));
        c.check (processor);
    }
}

TEST (SavedState, BytesWithoutATreeChangeNothing)
{
    VorlaneAudioProcessor processor;
    setOtherValues (processor);
    const auto before = save (processor);

    // Each of these inputs must leave the saved state exactly as it was.
    const std::vector<std::vector<std::uint8_t>> inputs = {
        {},
        { 0 },
        { 0, 'P', 'a', 'r', 'a', 'm', 's', 0, 0, 0 },
    };

    for (const auto& bytes : inputs)
    {
        restore (processor, bytes);
        EXPECT_EQ (save (processor), before);
    }

    // A null pointer and a negative size must be ignored as well.
    processor.setStateInformation (nullptr, 0);
    processor.setStateInformation ("Params", -5);
    EXPECT_EQ (save (processor), before);
}

TEST (StateStreamCheck, PassesEveryKindOfTreeTheWriterWrites)
{
    VorlaneAudioProcessor processor;
    setOtherValues (processor);
    // The saved state of a processor at non-default values must pass.
    EXPECT_TRUE (isReadableValueTreeStream (save (processor).data(), save (processor).size()));

    juce::ValueTree root ("Root");
    // One property of each var kind here: integers, a 64-bit value, bools, a double and strings.
    // Binary blocks of 1000 and 0 bytes and a void value are added too.
    root.setProperty ("int", 42, nullptr)
        .setProperty ("negative", -123456789, nullptr)
        .setProperty ("int64", (juce::int64) 1 << 40, nullptr)
        .setProperty ("true", true, nullptr)
        .setProperty ("false", false, nullptr)
        .setProperty ("double", -1.5e300, nullptr)
        .setProperty ("string", juce::String::fromUTF8 ("Gr\xc3\xbc\xc3\x9f"
                                                        "e \xe2\x82\xac"),
                      nullptr)
        .setProperty ("empty", juce::String(), nullptr)
        .setProperty ("binary", juce::var (juce::MemoryBlock (1000, true)), nullptr)
        .setProperty ("emptyBinary", juce::var (juce::MemoryBlock()), nullptr)
        .setProperty ("void", juce::var(), nullptr);

    // Arrays inside an array, including an empty array and a void element.
    juce::Array<juce::var> inner { 1, "two", 3.0, juce::var (juce::Array<juce::var> {}) };
    juce::Array<juce::var> outer { juce::var (inner), juce::var (inner), juce::var() };
    root.setProperty ("array", outer, nullptr);

    juce::ValueTree branch ("Branch");

    // 300 children, so the branch's child count takes two digit bytes.
    for (int i = 0; i < 300; ++i)
        branch.appendChild (juce::ValueTree ("Leaf").setProperty ("i", i, nullptr), nullptr);

    root.appendChild (branch, nullptr);
    root.appendChild (juce::ValueTree ("Empty"), nullptr);

    // Nesting as deep as the check allows.
    auto deepest = root;

    // Chains maxValueTreeStreamDepth levels below the root, so the deepest one sits exactly at the
    // bound.
    for (int depth = 1; depth <= maxValueTreeStreamDepth; ++depth)
    {
        juce::ValueTree next ("Level");
        deepest.appendChild (next, nullptr);
        deepest = next;
    }

    const auto bytes = toBytes (root);
    EXPECT_TRUE (isReadableValueTreeStream (bytes.data(), bytes.size()));
    // The reader must rebuild an equivalent tree from the same bytes.
    EXPECT_TRUE (readTree (bytes).isEquivalentTo (root));

    // Trailing bytes after the tree are not the reader's concern.
    auto withTail = bytes;
    withTail.insert (withTail.end(), { 0xff, 0x7f, 0x84, 0xff });
    EXPECT_TRUE (isReadableValueTreeStream (withTail.data(), withTail.size()));
}

namespace
{
// A processor in a known non-default state, and what it saves.
struct CorruptInputFixture : public ::testing::Test
{
    // Moves every parameter off its default and records what that saves, so any change a restore
    // makes shows as a byte difference.
    CorruptInputFixture()
    {
        setOtherValues (processor);
        reference = save (processor);
    }

    // Restores the bytes; returns whether they changed the state. Fails if the
    // restore allocates more than a small bound.
    bool restoreChanges (const std::vector<std::uint8_t>& bytes)
    {
        // Puts the reference state back first, so every call is judged from the same start.
        restore (processor, reference);
        std::size_t allocated = 0;

        {
            // Only the restore under test is counted; the reset before it and the save after it
            // fall outside this scope.
            ScopedAllocationCount count;
            restore (processor, bytes);
            allocated = count.bytes();
        }

        EXPECT_LT (allocated, allocationBound) << "input of " << bytes.size() << " bytes";
        return save (processor) != reference;
    }

    // Far below what any stated count here would reserve, far above what
    // reading and applying a real state takes.
    static constexpr std::size_t allocationBound = 1024 * 1024;

    VorlaneAudioProcessor processor;
    std::vector<std::uint8_t> reference;
};
} // namespace

TEST_F (CorruptInputFixture, EveryTruncationOfAValidState)
{
    VorlaneAudioProcessor fresh;
    // A fresh processor's state, all at defaults, so applying it differs from the fixture's
    // values.
    const auto full = save (fresh);
    ASSERT_EQ (full.size(), 506u);

    int accepted = 0;

    for (std::size_t length = 0; length <= full.size(); ++length)
    {
        const std::vector<std::uint8_t> cut (full.begin(), full.begin() + static_cast<std::ptrdiff_t> (length));
        const bool passes = isReadableValueTreeStream (cut.data(), cut.size());

        SCOPED_TRACE (length);
        // Each prefix from empty to complete, 507 in all, is both checked and restored.
        const bool changed = restoreChanges (cut);

        if (! passes)
        {
            // A prefix the check refuses must leave the state untouched; an accepted one may
            // change it.
            EXPECT_FALSE (changed);
        }
        else
        {
            ++accepted;
        }
    }

    // Cut inside the last child's children count: every value is there.
    EXPECT_TRUE (isReadableValueTreeStream (full.data(), full.size() - 1));
    restore (processor, std::vector<std::uint8_t> (full.begin(), full.end() - 1));

    // Every value comes back at its default, replacing the fixture's values, so the cut did not
    // stop the restore.
    for (const auto& d : sortedDefaults)
        EXPECT_FLOAT_EQ (value (processor, d.id), static_cast<float> (d.value)) << d.id;

    // Cut inside the last child's value: the missing bytes read as zero.
    restore (processor, reference);
    // The last four bytes are the final children count and the top three bytes of wave's double.
    restore (processor, std::vector<std::uint8_t> (full.begin(), full.end() - 4));
    EXPECT_FLOAT_EQ (value (processor, "wave"), 0.0f);
    // syncRate, the child before wave, is complete and restores its default of 2.
    EXPECT_FLOAT_EQ (value (processor, "syncRate"), 2.0f);

    // Most cuts that end inside a string, a value or the children still read.
    EXPECT_GT (accepted, 250);
}

TEST_F (CorruptInputFixture, CountsTheBytesCannotHold)
{
    // The root type alone; each case writes its own counts after it.
    const auto header = [] { return Bytes().string ("Params"); };
    // A well-formed child of 33 + 5 = 38 bytes.
    const auto goodChild = [] { return Bytes().paramChild ("drive", 3.0); };

    struct Case
    {
        const char* name;
        Bytes bytes;
        bool passes;
    };

    // Cases the check refuses must not change the state. Every case, passing or not, must restore
    // within the allocation bound. raw ({ 4, 0, 0, 0, 1 }) is a four-digit count with only its top
    // byte set. A leading 0x84 means four digits with the sign bit.
    const Case cases[] = {
        { "children 2^31 - 1", header().count (0).count (0x7fffffff).append (goodChild()), false },
        { "children 100 for one child", header().count (0).count (100).append (goodChild()), false },
        { "children 14 for one child reads the one", header().count (0).count (14).append (goodChild()), true },
        { "children 2^24 in four bytes", header().count (0).raw ({ 4, 0, 0, 0, 1 }).append (goodChild()), false },
        { "children 0xffffffff reads as -1", header().count (0).raw ({ 4, 0xff, 0xff, 0xff, 0xff }).append (goodChild()), true },
        { "children with sign and 0xffffffff reads as 1", header().count (0).raw ({ 0x84, 0xff, 0xff, 0xff, 0xff }).append (goodChild()), true },
        { "children -2^31", header().count (0).raw ({ 0x84, 0, 0, 0, 0x80 }).append (goodChild()), true },
        { "children negative", header().count (0).count (-5).append (goodChild()), true },
        { "properties 2^31 - 1", header().count (0x7fffffff).string ("a").count (0).count (0), false },
        { "properties 1000", header().count (1000).string ("a").count (0).count (0), false },
        { "properties negative", header().count (-1).count (0), false },
        { "properties -2^31", header().raw ({ 0x84, 0, 0, 0, 0x80 }).count (0), false },
        { "property with an empty name", header().count (1).string ("").count (0).count (0), false },
        { "count with five length bytes", header().raw ({ 5, 1, 0, 0, 0, 0 }).count (0), false },
        { "binary value of 2^31 - 2 bytes",
          header().count (1).string ("b").count (0x7fffffff).raw ({ 8, 1, 2, 3 }).count (0), false },
        { "binary value one byte longer than the rest",
          header().count (1).string ("b").count (6).raw ({ 8, 1, 2, 3, 4 }), false },
        { "binary value that fits",
          header().count (1).string ("b").count (5).raw ({ 8, 1, 2, 3, 4 }).count (0), true },
        { "array of 2^31 - 1 elements",
          header().count (1).string ("a").count (10).raw ({ 7 }).count (0x7fffffff).count (0).count (0), false },
        { "array of -3 elements", header().count (1).string ("a").count (10).raw ({ 7 }).count (-3).count (0), true },
        { "string value of 2^31 - 1 bytes reads what is there",
          header().count (1).string ("s").count (0x7fffffff).raw ({ 5, 'a', 'b', 0 }), true },
        { "value of unknown type skips what is there",
          header().count (1).string ("u").count (0x7fffffff).raw ({ 42, 1, 2 }), true },
        { "type with a stray continuation byte", Bytes().string ("PAR\x80").count (0).count (0), false },
        { "property name with an overlong zero", header().count (1).string ("i\xc0\x80"
                                                                            "d")
                                                     .count (0)
                                                     .count (0),
          false },
        { "type with a lead byte that decodes to zero", Bytes().string ("P\xe0"
                                                                        "A")
                                                            .count (0)
                                                            .count (0),
          false },
        { "type and name in well-formed UTF-8",
          Bytes().string ("Gr\xc3\xbc\xc3\x9f"
                          "e")
              .count (1)
              .string ("\xe2\x82\xac\xf0\x9f\x8e\xb5")
              .count (0)
              .count (0),
          true },
        { "string value of negative size is empty",
          header().count (1).string ("s").count (-9).count (0), true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (isReadableValueTreeStream (c.bytes.data.data(), c.bytes.data.size()), c.passes);
        const bool changed = restoreChanges (c.bytes.data);

        if (! c.passes)
        {
            EXPECT_FALSE (changed);
        }
    }
}

TEST_F (CorruptInputFixture, NestedCountsThatAddUpToMoreThanTheInput)
{
    // Each count fits in the bytes after it, but together they state about
    // n * n / 2 elements, and the reader reserves room for each.
    Bytes bytes;
    const int levels = 200;

    for (int i = 0; i < levels; ++i)
        bytes.string ("t").count (0).count (levels - i);

    // A childless leaf ends the chain. The stated counts total 200 + 199 + ... + 1 = 20100
    // children in about 1000 bytes.
    bytes.string ("t").count (0).count (0);
    EXPECT_FALSE (isReadableValueTreeStream (bytes.data.data(), bytes.data.size()));
    EXPECT_FALSE (restoreChanges (bytes.data));

    // Arrays inside arrays, each as long as the bytes after it.
    Bytes arrays;
    // One property, "a", on the root.
    arrays.string ("Params").count (1).string ("a");

    for (int i = 0; i < 100; ++i)
        arrays.count (1).raw ({ 7 }).count (100 - i);

    // 200 zero bytes pad the input, so each count fits in the bytes after it.
    for (int i = 0; i < 200; ++i)
        arrays.count (0);

    EXPECT_FALSE (isReadableValueTreeStream (arrays.data.data(), arrays.data.size()));
    EXPECT_FALSE (restoreChanges (arrays.data));
}

TEST_F (CorruptInputFixture, NestingDeeperThanTheBound)
{
    // Builds depth nodes, each with one child, ending in a childless leaf that sits depth levels
    // below the root.
    const auto chain = [] (int depth) {
        Bytes bytes;

        for (int i = 0; i < depth; ++i)
            bytes.string ("t").count (0).count (1);

        bytes.string ("t").count (0).count (0);
        return bytes;
    };

    const auto deepest = chain (maxValueTreeStreamDepth);
    EXPECT_TRUE (isReadableValueTreeStream (deepest.data.data(), deepest.data.size()));
    // At the bound the chain is applied, and the new tree shows as a difference in the saved
    // bytes.
    EXPECT_TRUE (restoreChanges (deepest.data));

    // One level more must fail the check and change nothing.
    const auto tooDeep = chain (maxValueTreeStreamDepth + 1);
    EXPECT_FALSE (isReadableValueTreeStream (tooDeep.data.data(), tooDeep.data.size()));
    EXPECT_FALSE (restoreChanges (tooDeep.data));

    Bytes arrays;
    arrays.string ("Params").count (1).string ("a");

    // maxValueTreeStreamDepth + 1 arrays nested one inside the next, one past the bound.
    for (int i = 0; i <= maxValueTreeStreamDepth; ++i)
        arrays.count (1).raw ({ 7 }).count (1);

    arrays.count (0).count (0);
    EXPECT_FALSE (isReadableValueTreeStream (arrays.data.data(), arrays.data.size()));
    EXPECT_FALSE (restoreChanges (arrays.data));
}

TEST (SavedState, AParameterMissingFromTheTreeKeepsItsValueAcrossTheNextSave)
{
    VorlaneAudioProcessor processor;
    setValue (processor, "level", -20.0f);
    auto tree = readTree (save (processor)); // the save copies -20 into the tree

    tree.removeChild (tree.getChildWithProperty ("id", "level"), nullptr);
    restore (processor, toBytes (tree));
    ASSERT_FLOAT_EQ (value (processor, "level"), -20.0f);

    // The child appended for "level" must carry the value, or the next
    // restore would set the default instead.
    const auto saved = save (processor);
    EXPECT_DOUBLE_EQ (static_cast<double> (readTree (saved).getChildWithProperty ("id", "level").getProperty ("value")), -20.0);

    // A second processor shows the value survives a full save and restore, not just in the live
    // tree.
    VorlaneAudioProcessor second;
    restore (second, saved);
    EXPECT_FLOAT_EQ (value (second, "level"), -20.0f);
}
