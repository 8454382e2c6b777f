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

    // The framework's parser recurses once per level and takes more than
    // JSON: only strict JSON, nested no deeper than a feed needs, reaches it.
    const auto feed = parseFeedAnswer (answer.body.getData(), answer.body.getSize());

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
