/*
 * Hands each fuzzer input to readStateBytes; always returns 0.
 */
#include "StateReader.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    readStateBytes (data, size);
    return 0;
}
