#include "update/FeedRequest.h"

#if JUCE_WINDOWS

#include "update/UpdateFeedRules.h"

#include <mutex>

// The framework's stream (WinINet): cancelling it closes its handles, which
// ends a call blocked on them in another thread.

struct FeedRequest::Impl
{
    std::mutex lock;
    bool cancelled = false;
    juce::WebInputStream* stream = nullptr; // the request in flight, if any
};

FeedRequest::FeedRequest() : impl (std::make_unique<Impl>()) {}

FeedRequest::~FeedRequest() = default;

void FeedRequest::initialiseLibraries() {}

void FeedRequest::cancel()
{
    const std::lock_guard<std::mutex> guard (impl->lock);
    impl->cancelled = true;

    if (impl->stream != nullptr)
        impl->stream->cancel();
}

bool FeedRequest::perform (const juce::URL& address, int connectionTimeoutMs, size_t maxBodyBytes, Answer& answer)
{
    answer = {};

    // What URL::createInputStream does for a GET, without following redirects.
    juce::WebInputStream stream (address, false);
    stream.withConnectionTimeout (connectionTimeoutMs).withNumRedirectsToFollow (0);

    {
        const std::lock_guard<std::mutex> guard (impl->lock);

        if (impl->cancelled)
            return false;

        impl->stream = &stream;
    }

    if (stream.connect (nullptr) && ! stream.isError())
    {
        answer.status = stream.getStatusCode();
        answer.location = stream.getResponseHeaders()["Location"];

        // A redirect's body is never read: only its Location matters.
        if (! isRedirectStatus (answer.status))
        {
            {
                juce::MemoryOutputStream body (answer.body, false);
                body.writeFromInputStream (stream, static_cast<juce::int64> (maxBodyBytes) + 1);
            }

            if (answer.body.getSize() > maxBodyBytes)
            {
                answer.bodyTooLong = true;
                answer.body.reset();
            }
        }
    }

    const std::lock_guard<std::mutex> guard (impl->lock);
    impl->stream = nullptr;
    return answer.status > 0 && ! impl->cancelled;
}

#endif
