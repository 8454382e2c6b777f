#include "processor/StateStreamCheck.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace
{
// Type markers of JUCE's binary var format.
enum : std::uint8_t
{
    markerInt = 1,
    markerBoolTrue = 2,
    markerBoolFalse = 3,
    markerDouble = 4,
    markerString = 5,
    markerInt64 = 6,
    markerArray = 7,
    markerBinary = 8
};

// JUCE grows an array to count * 1.5 + 8 elements in an int; larger counts
// overflow that sum before any byte is read.
constexpr std::int64_t maxCount = (std::int64_t { 1 } << 30);

// Follows juce::ValueTree::readFromStream and juce::var::readFromStream over a
// juce::MemoryInputStream: a read past the end yields zeros and consumes only
// the bytes that are there.
class StreamWalk
{
public:
    StreamWalk (const std::uint8_t* bytes, std::size_t numBytes) noexcept
        : data (bytes), size (numBytes)
    {
    }

    // False: the bytes are rejected. isTree is false when the type read is
    // empty, where the reader gives an invalid tree.
    bool walkTree (int depth, bool& isTree) noexcept
    {
        if (depth > maxValueTreeStreamDepth)
            return false;

        bool typeIsEmpty = true;

        if (! readName (typeIsEmpty))
            return false;

        isTree = ! typeIsEmpty;

        if (! isTree)
            return true;

        std::int32_t numProperties = 0;

        // A negative count or an empty name is what the reader itself
        // reports as corrupt data.
        if (! readCount (numProperties) || numProperties < 0 || ! claim (numProperties))
            return false;

        for (std::int32_t i = 0; i < numProperties; ++i)
        {
            bool nameIsEmpty = true;

            if (! readName (nameIsEmpty) || nameIsEmpty || ! walkValue (depth))
                return false;
        }

        std::int32_t numChildren = 0;

        if (! readCount (numChildren))
            return false;

        // The reader reserves room for this many children before reading any.
        if (numChildren > 0 && ! claim (numChildren))
            return false;

        for (std::int32_t i = 0; i < numChildren; ++i)
        {
            bool childIsTree = false;

            if (! walkTree (depth + 1, childIsTree))
                return false;

            // The reader stops this tree at a child without a type.
            if (! childIsTree)
                return true;
        }

        return true;
    }

private:
    std::size_t remaining() const noexcept { return size - position; }

    void skip (std::size_t numBytes) noexcept { position += std::min (numBytes, remaining()); }

    // Reads a type or a property name. Empty: a zero byte first, or no bytes
    // left. False: a text the writer would not write back whole.
    bool readName (bool& isEmpty) noexcept
    {
        isEmpty = true;

        if (remaining() == 0)
            return true;

        const auto* start = data + position;
        const auto* terminator = static_cast<const std::uint8_t*> (std::memchr (start, 0, remaining()));
        const auto* end = terminator != nullptr ? terminator : data + size;

        position = terminator != nullptr ? static_cast<std::size_t> (terminator - data) + 1 : size;
        isEmpty = end == start;
        return writesBackWhole (start, static_cast<std::size_t> (end - start));
    }

    // The reader keeps a text's bytes as they are, but the writer measures the
    // text by decoding it as JUCE does and writes only that many bytes before
    // the zero. Where the two differ (a stray continuation byte, an overlong
    // form, anything that decodes to 0) the next save would lose the
    // terminating zero and with it the rest of the tree.
    static bool writesBackWhole (const std::uint8_t* text, std::size_t numBytes) noexcept
    {
        for (std::size_t i = 0; i < numBytes;)
        {
            std::uint32_t c = text[i];
            std::size_t used = 1;

            if (c >= 0x80)
            {
                std::uint32_t mask = 0x7f, bit = 0x40;
                int numExtra = 0;

                while ((c & bit) != 0 && bit > 0x8)
                {
                    mask >>= 1;
                    bit >>= 1;
                    ++numExtra;
                }

                c &= mask;

                for (int k = 0; k < numExtra && i + used < numBytes; ++k)
                {
                    const auto next = text[i + used];

                    if ((next & 0xc0) != 0x80)
                        break;

                    c = (c << 6) | (next & 0x3fu);
                    ++used;
                }
            }

            const std::size_t needed = c < 0x80 ? 1 : c < 0x800 ? 2
                                                  : c < 0x10000 ? 3
                                                                : 4;

            if (c == 0 || needed != used)
                return false;

            i += used;
        }

        return true;
    }

    // juce::InputStream::readCompressedInt. False for a length byte above 4.
    bool readCount (std::int32_t& result) noexcept
    {
        result = 0;

        if (remaining() == 0)
            return true;

        const auto lengthByte = data[position++];
        const auto numBytes = static_cast<std::size_t> (lengthByte & 0x7f);

        if (numBytes > 4)
            return false;

        if (numBytes > remaining())
        {
            position = size;
            return true;
        }

        std::uint32_t magnitude = 0;

        for (std::size_t i = 0; i < numBytes; ++i)
            magnitude |= static_cast<std::uint32_t> (data[position + i]) << (8 * i);

        position += numBytes;

        // The reader negates the 32-bit value as an int when bit 7 is set,
        // so a large magnitude can turn either way.
        const auto value = (lengthByte & 0x80) != 0 ? 0u - magnitude : magnitude;
        result = static_cast<std::int32_t> (value);
        return true;
    }

    // A count of elements that each take at least one byte when present.
    bool claim (std::int32_t count) noexcept
    {
        const auto n = static_cast<std::int64_t> (count);

        if (n > static_cast<std::int64_t> (remaining()) || n > maxCount)
            return false;

        totalClaimed += static_cast<std::uint64_t> (n);
        return totalClaimed <= size;
    }

    bool walkValue (int depth) noexcept
    {
        std::int32_t numBytes = 0;

        if (! readCount (numBytes))
            return false;

        if (numBytes <= 0)
            return true;

        const auto marker = remaining() > 0 ? data[position++] : std::uint8_t { 0 };
        const auto statedSize = static_cast<std::size_t> (numBytes) - 1;

        switch (marker)
        {
            case markerInt:
                skip (4);
                return true;

            case markerInt64:
            case markerDouble:
                skip (8);
                return true;

            case markerBoolTrue:
            case markerBoolFalse:
                return true;

            case markerBinary:
                // The reader allocates the stated size before it reads.
                if (statedSize > remaining())
                    return false;

                skip (statedSize);
                return true;

            case markerArray:
            {
                if (depth + 1 > maxValueTreeStreamDepth)
                    return false;

                std::int32_t numElements = 0;

                if (! readCount (numElements))
                    return false;

                if (numElements > 0 && ! claim (numElements))
                    return false;

                for (std::int32_t i = 0; i < numElements; ++i)
                    if (! walkValue (depth + 1))
                        return false;

                return true;
            }

            case markerString:
            default:
                // Read or skipped only as far as the bytes go.
                skip (statedSize);
                return true;
        }
    }

    const std::uint8_t* data;
    std::size_t size;
    std::size_t position = 0;
    std::uint64_t totalClaimed = 0;
};
} // namespace

bool isReadableValueTreeStream (const void* data, std::size_t numBytes) noexcept
{
    if (numBytes == 0)
        return true;

    if (data == nullptr)
        return false;

    StreamWalk walk (static_cast<const std::uint8_t*> (data), numBytes);
    bool isTree = false;
    return walk.walkTree (0, isTree);
}
