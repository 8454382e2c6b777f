#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// The part of the update check that runs on its own thread, callable directly
// so that the handling of feed answers can be exercised without an editor.

// A feed longer than this is not a feed: the check ends as for an invalid answer.
constexpr int maxUpdateFeedBytes = 64 * 1024;

using UpdateOfferSink = std::function<void (const juce::String& version, const juce::String& url, const juce::String& notes)>;

// Asks the feed and, only when it names a version newer than currentVersion,
// calls post once, while the answer's connection is still open. Every failure
// returns silently. Blocks the calling thread for the duration of the request.
void runUpdateCheck (const juce::URL& feedUrl, const juce::String& currentVersion, const UpdateOfferSink& post);
