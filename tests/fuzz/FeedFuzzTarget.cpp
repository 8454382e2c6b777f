/*
 * Hands each fuzzer input to readFeedBytes; always returns 0.
 */
#include "FeedReader.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    readFeedBytes (data, size);
    return 0;
}
