#include "update/UpdateCheckWorker.h"

#include "update/FeedRequest.h"
#include "update/UpdateCheckThreads.h"
#include "update/UpdateFeedRules.h"
#include "update/UpdateVersion.h"

namespace
{
constexpr int connectionTimeoutMs = 5000;

// Reads a feed answer and posts an offer when it names a newer version.
void readFeedAnswer (const FeedRequest::Answer& answer, const juce::String& currentVersion, const UpdateOfferSink& post)
{
    if (answer.bodyTooLong)
        return;

    const auto text = juce::String::createStringFromData (answer.body.getData(), static_cast<int> (answer.body.getSize()));

    // The framework's parser recurses once per level and would run out of
    // stack on a hostile answer long before the size limit.
    if (nestsDeeperThan (text, maxUpdateFeedNesting))
        return;

    const auto feed = juce::JSON::parse (text);

    if (! feed.isObject())
        return;

    const auto version = feed.getProperty ("version", {}).toString();
    const auto url = feed.getProperty ("url", {}).toString();
    const auto notes = feed.getProperty ("notes", {}).toString();

    if (version.isEmpty() || url.isEmpty())
        return;

    if (! isNewerVersion (version, currentVersion))
        return;

    post (version, url, notes);
}
} // namespace

void runUpdateCheck (const juce::URL& feedUrl, const juce::String& currentVersion, const UpdateOfferSink& post)
{
    // Lives until the offer has been posted: its connection is released only
    // then. Stopping the checks cancels it.
    FeedRequest request;
    const UpdateCheckThreads::RequestScope stoppable (request);

    // Redirects are followed here rather than by the HTTP library, which
    // follows them to any scheme (http and ftp included): only https
    // addresses are asked, at most as many times as the framework would.
    auto address = feedUrl;

    for (int redirects = 0;; ++redirects)
    {
        FeedRequest::Answer answer;

        if (! request.perform (address, connectionTimeoutMs, static_cast<size_t> (maxUpdateFeedBytes), answer))
            return;

        if (! isRedirectStatus (answer.status))
        {
            readFeedAnswer (answer, currentVersion, post);
            return;
        }

        if (redirects == maxUpdateFeedRedirects)
            return;

        const auto target = httpsRedirectTarget (address.toString (true), answer.location);

        if (target.isEmpty())
            return;

        // Unparsed, so that the address is asked exactly as the server gave it.
        address = juce::URL::createWithoutParsing (target);
    }
}
