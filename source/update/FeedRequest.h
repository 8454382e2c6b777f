#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// One GET request at a time on the update check's thread, which another
// thread can end at once: shutdown and a quitting host must never wait for
// the network. Redirects are never followed here; the caller decides.
class FeedRequest
{
public:
    struct Answer
    {
        int status = 0;
        juce::String location;    // the Location header, if any
        juce::MemoryBlock body;   // empty for a redirect
        bool bodyTooLong = false; // more than the limit arrived; body holds none of it
    };

    FeedRequest();
    ~FeedRequest();

    // Asks address and waits for its answer: true when a response arrived
    // (with whatever body arrived before the transfer ended), false when the
    // request failed or was cancelled. The connection time-out also bounds a
    // transfer that stalls.
    bool perform (const juce::URL& address, int connectionTimeoutMs, size_t maxBodyBytes, Answer& answer);

    // From any thread: a perform in progress returns false at once, and every
    // later one without asking the network.
    void cancel();

    // Call once per library load, before the first request, on a thread that
    // is not racing the host's exit: it initialises the platform's HTTP and
    // TLS libraries, which register their own exit handlers, and what every
    // request shares. An exit handler registered after it runs before theirs.
    static void initialiseLibraries();

private:
    struct Impl;
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE (FeedRequest)
};
