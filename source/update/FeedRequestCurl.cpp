#include "update/FeedRequest.h"

#if ! JUCE_WINDOWS

#include "update/LibraryPinning.h"
#include "update/UpdateFeedRules.h"

#include <curl/curl.h>

#include <atomic>
#include <cstring>
#include <mutex>

// libcurl directly rather than the framework's stream: its multi interface
// can be woken from another thread (curl_multi_wakeup), where the framework
// only looks at a cancel flag between waits of up to a second, and only a
// handle of our own can be told not to wait for a name lookup at clean-up.

namespace
{
// A name lookup that never answers outlives its request on libcurl's resolver
// thread (CURLOPT_QUICK_EXIT leaves it to end by itself); libcurl must then
// stay loaded until that thread has left it, i.e. for the rest of the process.
void keepLibcurlLoaded()
{
    static std::once_flag once;
    std::call_once (once, [] { keepLibraryLoadedUntilExit (reinterpret_cast<const void*> (&curl_easy_init)); });
}

struct Transfer
{
    CURL* easy;
    size_t maxBodyBytes;
    FeedRequest::Answer& answer;
};

size_t receiveBody (char* data, size_t size, size_t count, void* user)
{
    auto& transfer = *static_cast<Transfer*> (user);
    const auto bytes = size * count;

    long status = 0;
    curl_easy_getinfo (transfer.easy, CURLINFO_RESPONSE_CODE, &status);

    // A redirect's body is never read: only its Location matters.
    if (isRedirectStatus (static_cast<int> (status)))
        return 0;

    if (bytes > transfer.maxBodyBytes - transfer.answer.body.getSize())
    {
        transfer.answer.bodyTooLong = true;
        transfer.answer.body.reset();
        return 0; // ends the transfer
    }

    transfer.answer.body.append (data, bytes);
    return bytes;
}

juce::String locationOf (CURL* easy)
{
    curl_header* header = nullptr;

    if (curl_easy_header (easy, "Location", 0, CURLH_HEADER, -1, &header) != CURLHE_OK || header == nullptr
        || header->value == nullptr)
        return {};

    const auto length = static_cast<int> (std::strlen (header->value));

    // Not UTF-8: no address the check would follow.
    if (! juce::CharPointer_UTF8::isValidString (header->value, length))
        return {};

    return juce::String::fromUTF8 (header->value, length);
}
} // namespace

struct FeedRequest::Impl
{
    CURLM* const multi = curl_multi_init();
    std::atomic<bool> cancelled { false };

    ~Impl()
    {
        if (multi != nullptr)
            curl_multi_cleanup (multi);
    }
};

FeedRequest::FeedRequest() : impl (std::make_unique<Impl>()) {}

FeedRequest::~FeedRequest() = default;

void FeedRequest::initialiseLibraries()
{
    curl_global_init (CURL_GLOBAL_DEFAULT);
}

void FeedRequest::cancel()
{
    impl->cancelled = true;

    if (impl->multi != nullptr)
        curl_multi_wakeup (impl->multi);
}

bool FeedRequest::perform (const juce::URL& address, int connectionTimeoutMs, size_t maxBodyBytes, Answer& answer)
{
    answer = {};
    auto* const multi = impl->multi;

    if (multi == nullptr || impl->cancelled)
        return false;

    std::unique_ptr<CURL, decltype (&curl_easy_cleanup)> easy (curl_easy_init(), &curl_easy_cleanup);

    if (easy == nullptr)
        return false;

    Transfer transfer { easy.get(), maxBodyBytes, answer };
    const auto url = address.toString (true);
    const auto userAgent = juce::String ("curl/") + curl_version_info (CURLVERSION_NOW)->version;
    const long stallSeconds = (connectionTimeoutMs + 999) / 1000;

    // What the framework's stream sets for a GET with a connection time-out
    // and no redirects, plus: only web protocols; a clean-up that does not
    // wait for a name lookup in progress; and the system's certificates looked
    // up in its certificate folder as verification needs them, instead of its
    // whole bundle read for every request (tens of milliseconds of CPU that no
    // cancellation can cut short, and far more when many checks read it at
    // once). Both hold the same certificates.
    const bool configured = curl_easy_setopt (easy.get(), CURLOPT_URL, url.toRawUTF8()) == CURLE_OK
                            && curl_easy_setopt (easy.get(), CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK
                            && curl_easy_setopt (easy.get(), CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK
                            && curl_easy_setopt (easy.get(), CURLOPT_NOSIGNAL, 1L) == CURLE_OK
                            && curl_easy_setopt (easy.get(), CURLOPT_USERAGENT, userAgent.toRawUTF8()) == CURLE_OK
                            && curl_easy_setopt (easy.get(), CURLOPT_CONNECTTIMEOUT_MS, static_cast<long> (connectionTimeoutMs)) == CURLE_OK
                            && curl_easy_setopt (easy.get(), CURLOPT_LOW_SPEED_LIMIT, 100L) == CURLE_OK
                            && curl_easy_setopt (easy.get(), CURLOPT_LOW_SPEED_TIME, stallSeconds) == CURLE_OK
                            && curl_easy_setopt (easy.get(), CURLOPT_QUICK_EXIT, 1L) == CURLE_OK
                            && curl_easy_setopt (easy.get(), CURLOPT_CAINFO, nullptr) == CURLE_OK
                            && curl_easy_setopt (easy.get(), CURLOPT_WRITEFUNCTION, receiveBody) == CURLE_OK
                            && curl_easy_setopt (easy.get(), CURLOPT_WRITEDATA, &transfer) == CURLE_OK;

    if (! configured || curl_multi_add_handle (multi, easy.get()) != CURLM_OK)
        return false;

    for (int running = 1; running > 0;)
    {
        if (impl->cancelled || curl_multi_perform (multi, &running) != CURLM_OK)
            break;

        // Woken by the transfer's sockets, its timers or cancel().
        if (running > 0 && curl_multi_poll (multi, nullptr, 0, 1000, nullptr) != CURLM_OK)
            break;
    }

    long status = 0;
    curl_easy_getinfo (easy.get(), CURLINFO_RESPONSE_CODE, &status);
    curl_off_t lookupMicroseconds = 0;
    curl_easy_getinfo (easy.get(), CURLINFO_NAMELOOKUP_TIME_T, &lookupMicroseconds);
    answer.status = static_cast<int> (status);
    answer.location = locationOf (easy.get());

    curl_multi_remove_handle (multi, easy.get());
    easy.reset();

    if (lookupMicroseconds == 0)
        keepLibcurlLoaded();

    // A response counts with whatever body arrived before the transfer ended,
    // as the framework's stream would read it; a cancelled one never does.
    return status > 0 && ! impl->cancelled;
}

#endif
