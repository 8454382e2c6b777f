#pragma once

#include <juce_core/juce_core.h>

// Rules the update check applies to what the feed's server sends, before the
// framework's HTTP and JSON code acts on it.

// The feed is one flat object; its members may hold small values of any type.
// A deeper answer is not a feed.
constexpr int maxUpdateFeedNesting = 8;

// The framework's default for redirects.
constexpr int maxUpdateFeedRedirects = 5;

// True when the bytes are one JSON text as RFC 8259 defines it (UTF-8, no
// comments, single quotes or trailing commas, nothing but whitespace after the
// value; a leading UTF-8 byte order mark is allowed, as the framework's text
// conversion drops it) that opens at most maxDepth arrays or objects inside
// each other. The check does not recurse, so any bytes are safe to give it.
// The framework's parser recurses once per level and takes more than strict
// JSON (a sign followed by any character, single-quoted strings), so only what
// passes this may reach it.
bool isStrictJsonWithinDepth (const void* data, std::size_t numBytes, int maxDepth);

// A feed answer as the framework's JSON parser reads it, when it passes
// isStrictJsonWithinDepth with maxUpdateFeedNesting; otherwise void.
juce::var parseFeedAnswer (const void* data, std::size_t numBytes);

// True for the HTTP status codes that redirect a GET to the Location header.
bool isRedirectStatus (int statusCode);

// The address a redirect from currentAddress to location leads to, when that
// is an https address; empty otherwise (relative references are resolved as
// RFC 3986 describes; the fragment is dropped, as it never goes to a server).
juce::String httpsRedirectTarget (const juce::String& currentAddress, const juce::String& location);
