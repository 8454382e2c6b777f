#pragma once

#include <cstddef>

// A bounded walk over bytes in JUCE's binary value-tree stream, made before the
// bytes reach juce::ValueTree::readFromStream. It follows the reader byte for
// byte (including how it reads a stream that ends early: missing strings are
// empty, missing counts and numbers are zero) and says whether the reader can
// be trusted with the bytes.
//
// JUCE's reader believes every count it reads: it reserves room for the stated
// number of children, loops over the stated number of properties and array
// elements, and allocates a binary value's stated size before reading it. A few
// corrupt bytes can therefore ask for gigabytes or billions of iterations. The
// walk rejects:
//
//  - a property, child or array-element count larger than the bytes left after
//    it (every such element takes at least one byte when it is really there);
//  - counts that add up to more than the whole input, over the whole walk
//    (bounds the reader's total reservations and iterations, also for counts
//    that each fit but are nested inside one another);
//  - a binary value whose stated size is larger than the bytes left after it;
//  - trees and arrays nested deeper than maxValueTreeStreamDepth (the reader
//    and everything that later copies or destroys the tree recurse per level);
//  - what the reader itself treats as corrupt data: a count whose length byte
//    is above 4, a negative property count, a property with an empty name
//    (which includes a property that a truncated stream no longer holds);
//  - a type or property name that is not well-formed UTF-8 in the way JUCE
//    decodes it (a stray continuation byte, an overlong form, anything that
//    decodes to a zero):
//    the reader keeps such bytes, but the writer measures the text shorter and
//    the next save would be corrupt.
//
// Everything else passes, among it every tree that writeToStream writes, bytes
// that hold no tree at all (the reader gives an invalid tree for those), bytes
// after the end of the tree, and streams cut short inside a string, a number, a
// value or a list of children. The walk takes time linear in the input and
// allocates nothing.
constexpr int maxValueTreeStreamDepth = 256;

bool isReadableValueTreeStream (const void* data, std::size_t numBytes) noexcept;
