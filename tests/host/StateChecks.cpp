// The state a host stores with its project: the bytes it gets from the
// processor component, and what handing modified bytes back does.

#include "HostPlugin.h"

#include "public.sdk/source/common/memorystream.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using namespace Steinberg;

namespace
{
using vhost::ByteVector;

const char marker[] = "JUCEPrivateData";
constexpr std::size_t suffixSize = 31;
constexpr std::size_t freshTreeSize = 506;

// Where the 8 bytes of a parameter's "value" double start in the tree, or 0.
std::size_t valueOffset (const ByteVector& bytes, const std::string& id)
{
    // "id", its string value, then "value" with count 9 and the number marker.
    std::string pattern ("id\0", 3);
    pattern += '\x01';
    pattern += static_cast<char> (id.size() + 2);
    pattern += '\x05';
    pattern += id;
    pattern += std::string ("\0value\0\x01\x09\x04", 10);

    const std::string text (bytes.begin(), bytes.end());
    const auto at = text.find (pattern);
    return at == std::string::npos ? 0 : at + pattern.size();
}

double readDouble (const ByteVector& bytes, std::size_t offset)
{
    std::uint64_t bits = 0;

    for (int i = 0; i < 8; ++i)
        bits |= static_cast<std::uint64_t> (bytes[offset + static_cast<std::size_t> (i)]) << (8 * i);

    double value = 0;
    std::memcpy (&value, &bits, sizeof (value));
    return value;
}

void writeDouble (ByteVector& bytes, std::size_t offset, double value)
{
    std::uint64_t bits = 0;
    std::memcpy (&bits, &value, sizeof (value));

    for (int i = 0; i < 8; ++i)
        bytes[offset + static_cast<std::size_t> (i)] = static_cast<std::uint8_t> ((bits >> (8 * i)) & 0xff);
}
} // namespace

HOST_CHECK (stateBytesAsTheHostStoresThem)
{
    vhost::PluginInstance plugin (ctx.factory);
    HOST_REQUIRE (plugin.isValid());

    ByteVector bytes;
    HOST_REQUIRE (vhost::getComponentState (plugin.component, bytes));
    HOST_REQUIRE (bytes.size() == freshTreeSize + suffixSize);

    HOST_EXPECT_EQ (std::string (bytes.begin(), bytes.begin() + 7), std::string ("Params\0", 7));

    // The client's suffix: a zero field, no private data, its size 0, the marker.
    HOST_EXPECT (std::all_of (bytes.begin() + freshTreeSize, bytes.begin() + freshTreeSize + 16,
                              [] (std::uint8_t b) { return b == 0; }));
    HOST_EXPECT_EQ (std::string (bytes.end() - 15, bytes.end()), std::string (marker));

    const auto drive = valueOffset (bytes, "drive");
    HOST_REQUIRE (drive != 0);
    HOST_EXPECT_EQ (readDouble (bytes, drive), 0.0);
}

HOST_CHECK (stateRestoredFromModifiedBytes)
{
    vhost::PluginInstance plugin (ctx.factory);
    HOST_REQUIRE (plugin.isValid());

    ByteVector saved;
    HOST_REQUIRE (vhost::getComponentState (plugin.component, saved));

    const auto drive = valueOffset (saved, "drive");
    const auto wave = valueOffset (saved, "wave");
    HOST_REQUIRE (drive != 0 && wave != 0);

    struct Variant
    {
        const char* name;
        bool withSuffix;
        double drive, wave;
    };

    const Variant variants[] = {
        { "with the client's suffix", true, 12.0, 2.0 },
        { "without the suffix", false, -6.0, 3.0 },
    };

    for (const auto& v : variants)
    {
        auto bytes = saved;

        if (! v.withSuffix)
            bytes.resize (bytes.size() - suffixSize);

        writeDouble (bytes, drive, v.drive);
        writeDouble (bytes, wave, v.wave);
        HOST_EXPECT (vhost::setComponentAndControllerState (plugin, bytes));

        // The processor holds the values ...
        ByteVector now;
        HOST_EXPECT (vhost::getComponentState (plugin.component, now));
        HOST_EXPECT_EQ (now.size(), saved.size());

        if (now.size() == saved.size())
        {
            HOST_EXPECT_EQ (readDouble (now, drive), v.drive);
            HOST_EXPECT_EQ (readDouble (now, wave), v.wave);
        }

        // ... and the edit controller shows them.
        HOST_EXPECT_NEAR (plugin.controller->getParamNormalized (vhost::hostParameterNumber ("drive")), (v.drive + 12.0) / 36.0, 1.0e-6);
        HOST_EXPECT_NEAR (plugin.controller->getParamNormalized (vhost::hostParameterNumber ("wave")), v.wave / 3.0, 1.0e-6);
        HOST_EXPECT_NEAR (plugin.controller->getParamNormalized (vhost::hostParameterNumber ("depth")), 0.5, 1.0e-6);
    }

    // The bytes as saved bring the defaults back.
    HOST_EXPECT (vhost::setComponentAndControllerState (plugin, saved));
    HOST_EXPECT_NEAR (plugin.controller->getParamNormalized (vhost::hostParameterNumber ("drive")), 1.0 / 3.0, 1.0e-6);
    HOST_EXPECT_NEAR (plugin.controller->getParamNormalized (vhost::hostParameterNumber ("wave")), 0.0, 1.0e-6);
}

// A state whose private-data size (the 8 bytes before the marker) does not
// fit in the bytes given is corrupt: it leaves the state as it was, reads
// nothing outside the host's bytes, and no foreign bytes reach the next save.
HOST_CHECK (stateWithALyingPrivateDataSizeIsIgnored)
{
    vhost::PluginInstance plugin (ctx.factory);
    HOST_REQUIRE (plugin.isValid());

    // A state of its own first, so that a change would show.
    ByteVector saved;
    HOST_REQUIRE (vhost::getComponentState (plugin.component, saved));
    const auto drive = valueOffset (saved, "drive");
    HOST_REQUIRE (drive != 0);
    writeDouble (saved, drive, 12.0);
    HOST_REQUIRE (vhost::setComponentAndControllerState (plugin, saved));

    ByteVector before;
    HOST_REQUIRE (vhost::getComponentState (plugin.component, before));
    HOST_REQUIRE (readDouble (before, drive) == 12.0);

    // The bytes in front of the size start a tree whose one binary property
    // runs to the end of 112 bytes: what the wrapper made of a 48-byte state
    // with the first size below, i.e. 64 bytes after the state restored.
    const std::uint8_t treeStart[] = { 'P', 'a', 'r', 'a', 'm', 's', 0, 1, 1, 'x', 0, 1, 99, 8 };

    struct Case
    {
        const char* name;
        std::size_t size; // of the whole state
        std::uint64_t privateSize;
    };

    const Case cases[] = {
        { "a size that wraps to 64 bytes past the end", 48, 0xffffffffffffffa1ull },
        { "a size that wraps to 2 GB past the end", 48, 0xffffffff80010011ull },
        { "the largest size", 48, 0xffffffffffffffffull },
        { "one byte more than the zero field leaves room for", 48, 48 - suffixSize + 1 },
        { "one byte more than the bytes before the size", 48, 48 - 23 + 1 },
        { "only the size and the marker", 23, 0 },
        { "a size that fits, before a tree cut short", 48, 0 },
        { "private data filling all bytes but the zero field", 48, 48 - suffixSize },
    };

    for (const auto& c : cases)
    {
        ByteVector bytes (c.size, 0);
        const auto sizeAt = c.size - 23;
        std::copy (treeStart, treeStart + std::min (sizeof (treeStart), sizeAt), bytes.begin());

        for (int i = 0; i < 8; ++i)
            bytes[sizeAt + static_cast<std::size_t> (i)] = static_cast<std::uint8_t> ((c.privateSize >> (8 * i)) & 0xff);

        std::copy (marker, marker + 15, bytes.begin() + static_cast<std::ptrdiff_t> (sizeAt + 8));

        vhost::setComponentAndControllerState (plugin, bytes);

        ByteVector now;
        HOST_EXPECT (vhost::getComponentState (plugin.component, now));

        if (now != before)
        {
            ctx.fail (std::string ("state changed by ") + c.name + " (" + std::to_string (now.size()) + " bytes saved, "
                          + std::to_string (before.size()) + " before)",
                      __FILE__, __LINE__);
            HOST_REQUIRE (vhost::setComponentAndControllerState (plugin, before));
        }

        HOST_EXPECT_NEAR (plugin.controller->getParamNormalized (vhost::hostParameterNumber ("drive")), 24.0 / 36.0, 1.0e-6);
    }

    // A valid state whose private data fills the room exactly still restores.
    auto withPrivateData = saved;
    withPrivateData.resize (freshTreeSize);
    writeDouble (withPrivateData, drive, -6.0);

    for (int i = 0; i < 8; ++i)
        withPrivateData.push_back (0);

    for (const std::uint8_t b : { 1, 2, 3, 4, 4, 0, 0, 0, 0, 0, 0, 0 })
        withPrivateData.push_back (b);

    withPrivateData.insert (withPrivateData.end(), marker, marker + 15);
    HOST_EXPECT (vhost::setComponentAndControllerState (plugin, withPrivateData));

    ByteVector restored;
    HOST_EXPECT (vhost::getComponentState (plugin.component, restored));
    HOST_EXPECT_EQ (restored.size(), saved.size());

    if (restored.size() == saved.size())
        HOST_EXPECT_EQ (readDouble (restored, drive), -6.0);
}
