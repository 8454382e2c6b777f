#pragma once

#include <juce_core/juce_core.h>

// Rules the update check applies to what the feed's server sends, before the
// framework's HTTP and JSON code acts on it.

// The feed is one flat object; its members may hold small values of any type.
// A deeper answer is not a feed.
constexpr int maxUpdateFeedNesting = 8;

// The framework's default for redirects.
constexpr int maxUpdateFeedRedirects = 5;

// True when the JSON text opens more than maxDepth arrays or objects inside
// each other. Text in quotes (double or single, as the framework's parser
// takes them; backslash escapes honoured) does not count. The framework's
// parser recurses once per level, so a deep answer must never reach it.
bool nestsDeeperThan (const juce::String& json, int maxDepth);

// True for the HTTP status codes that redirect a GET to the Location header.
bool isRedirectStatus (int statusCode);

// The address a redirect from currentAddress to location leads to, when that
// is an https address; empty otherwise (relative references are resolved as
// RFC 3986 describes; the fragment is dropped, as it never goes to a server).
juce::String httpsRedirectTarget (const juce::String& currentAddress, const juce::String& location);
