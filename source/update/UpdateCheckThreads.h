#pragma once

#include "update/FeedRequest.h"

#include <functional>

// The threads that update checks run on, and their end. A check may wait for
// the network for seconds, but neither the framework's shutdown (when the
// host releases the plug-in, before it unloads the library) nor the host's
// exit waits for it: both cancel every request in flight, whose thread then
// ends at once, and join the threads before anything they use goes away.
class UpdateCheckThreads
{
public:
    struct Worker; // one check's thread; internal
    // Runs task on a new thread. The task is discarded when checks are being
    // stopped or no thread can be started. Call on the message thread.
    static void launch (std::function<void()> task);

    // Hands call to the message thread, unless checks are being stopped or
    // the calling check outlived a shutdown: the message loop is then about
    // to go, or gone, and a later one is not the requester's.
    static void post (std::function<void()> call);

    // While it exists on a check's thread, stopping the checks cancels
    // request; made while they are being stopped, it cancels request at once.
    // Elsewhere (a test calling the check directly) it does nothing.
    class RequestScope
    {
    public:
        explicit RequestScope (FeedRequest& request);
        ~RequestScope();

    private:
        Worker* const worker;

        JUCE_DECLARE_NON_COPYABLE (RequestScope)
    };
};
