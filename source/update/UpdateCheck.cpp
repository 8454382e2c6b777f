#include "update/UpdateCheck.h"

#include "update/UpdateCheckWorker.h"
#include "update/UpdateFeedRules.h"
#include "update/UpdatePopup.h"

#include <limits>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
constexpr int connectionTimeoutMs = 5000;

//==============================================================================
// Every check thread goes through this registry so that none can outlive the
// library's code. JUCE deletes it in its shutdown, which runs when the host
// releases the plug-in's last object (before it may unload the library, and
// never from inside the loader): the requests in flight are cancelled and the
// threads joined. A JUCE thread is not used because it cannot be joined: it
// reports itself finished before it has left its own code.
class UpdateCheckRegistry final : public juce::DeletedAtShutdown
{
public:
    static UpdateCheckRegistry& getInstance()
    {
        const std::lock_guard<std::mutex> guard (instanceLock());

        if (instance == nullptr)
            instance = new UpdateCheckRegistry();

        return *instance;
    }

    ~UpdateCheckRegistry() override
    {
        {
            const std::lock_guard<std::mutex> guard (instanceLock());

            if (instance == this)
                instance = nullptr;
        }

        std::list<Worker> all;

        {
            const std::lock_guard<std::mutex> guard (lock);
            shuttingDown = true;

            // A cancelled request ends its blocking connect or read within
            // about a second; the 5 s connection and low-speed time-outs bound
            // every stage in any case.
            for (auto* stream : streams)
                stream->cancel();

            all.splice (all.end(), workers);
        }

        for (auto& worker : all)
            if (worker.thread.joinable())
                worker.thread.join();
    }

    // Runs fn on a new thread that nobody waits for. When no thread can be
    // started, fn is discarded.
    void launch (std::function<void()> fn)
    {
        const std::lock_guard<std::mutex> guard (lock);

        if (shuttingDown)
            return;

        workers.emplace_back();
        auto& worker = workers.back();

        try
        {
            worker.thread = std::thread ([this, &worker, task = std::move (fn)]() mutable
                                         {
                                             run (worker, std::move (task));
                                         });
        }
        catch (...)
        {
            workers.pop_back();
        }
    }

    // The registry of the check running on the calling thread, if any.
    static UpdateCheckRegistry* current() { return currentRegistry; }

    bool track (juce::WebInputStream& stream)
    {
        const std::lock_guard<std::mutex> guard (lock);

        if (shuttingDown)
            return false;

        streams.push_back (&stream);
        return true;
    }

    void untrack (juce::WebInputStream& stream)
    {
        const std::lock_guard<std::mutex> guard (lock);
        streams.erase (std::remove (streams.begin(), streams.end(), &stream), streams.end());
    }

    // Nothing is handed to the message thread once shutdown has begun.
    void post (std::function<void()> request)
    {
        const std::lock_guard<std::mutex> guard (lock);

        if (! shuttingDown)
            juce::MessageManager::callAsync (std::move (request));
    }

private:
    struct Worker
    {
        std::thread thread;
        bool finished = false;
    };

    UpdateCheckRegistry() = default;

    void run (Worker& self, std::function<void()> task)
    {
        currentRegistry = this;
        joinFinishedWorkers();

        task();
        task = nullptr; // the task's members go on this thread, as with a self-deleting thread

        const std::lock_guard<std::mutex> guard (lock);
        self.finished = true;
    }

    // Threads that have finished their work are joined by the next check's
    // thread, so the message thread never waits for one.
    void joinFinishedWorkers()
    {
        std::list<Worker> done;

        {
            const std::lock_guard<std::mutex> guard (lock);

            for (auto it = workers.begin(); it != workers.end();)
            {
                auto next = std::next (it);

                if (it->finished)
                    done.splice (done.end(), workers, it);

                it = next;
            }
        }

        for (auto& worker : done)
            worker.thread.join();
    }

    static std::mutex& instanceLock()
    {
        static std::mutex m;
        return m;
    }

    static inline UpdateCheckRegistry* instance = nullptr;
    static inline thread_local UpdateCheckRegistry* currentRegistry = nullptr;

    std::mutex lock;
    bool shuttingDown = false;
    std::vector<juce::WebInputStream*> streams;
    std::list<Worker> workers; // a list, so that each thread's entry stays put

    JUCE_DECLARE_NON_COPYABLE (UpdateCheckRegistry)
};

// Makes a request cancellable at shutdown for as long as it exists.
class TrackedStream
{
public:
    TrackedStream (juce::WebInputStream& s, UpdateCheckRegistry* r)
        : stream (s), registry (r), allowed (r == nullptr || r->track (s)) {}

    ~TrackedStream()
    {
        if (registry != nullptr && allowed)
            registry->untrack (stream);
    }

    juce::WebInputStream& stream;
    UpdateCheckRegistry* const registry;
    const bool allowed;

    JUCE_DECLARE_NON_COPYABLE (TrackedStream)
};

//==============================================================================
struct UpdatePopupRequest
{
    juce::Component::SafePointer<juce::Component> editor;
    juce::String version;
    juce::String url;
    juce::String notes;

    void operator()() const
    {
        showUpdatePopup (editor, version, url, notes);
    }
};

struct UpdateCheckTask
{
    juce::URL feedUrl;
    juce::String currentVersion;
    juce::Component::SafePointer<juce::Component> editor;

    void operator()() const
    {
        runUpdateCheck (feedUrl, currentVersion, [this] (const juce::String& version, const juce::String& url, const juce::String& notes)
        {
            // Every task runs on a thread that the registry started.
            UpdateCheckRegistry::current()->post (UpdatePopupRequest { editor, version, url, notes });
        });
    }
};

// atoi, with the out-of-range case defined: it saturates at the 32-bit limits.
int partToInt (const char* text)
{
    auto isSpace = [] (char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; };

    while (isSpace (*text))
        ++text;

    bool negative = false;

    if (*text == '+' || *text == '-')
        negative = (*text++ == '-');

    constexpr juce::int64 limit = static_cast<juce::int64> (std::numeric_limits<int>::max()) + 1;
    juce::int64 magnitude = 0;

    for (; *text >= '0' && *text <= '9'; ++text)
        magnitude = juce::jmin (limit, magnitude * 10 + (*text - '0'));

    if (negative)
        return static_cast<int> (-magnitude);

    return static_cast<int> (juce::jmin (magnitude, limit - 1));
}
} // namespace

//==============================================================================
namespace
{
// Reads the answer on an open stream and posts an offer when it names a newer
// version; the stream stays open until post has returned.
void readFeedAnswer (juce::WebInputStream& stream, const juce::String& currentVersion, const UpdateOfferSink& post)
{
    juce::MemoryOutputStream body;
    body.writeFromInputStream (stream, maxUpdateFeedBytes + 1);

    if (body.getDataSize() > static_cast<size_t> (maxUpdateFeedBytes))
        return;

    const auto text = body.toString();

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
    // Redirects are followed here rather than by the framework, which follows
    // them to any scheme (http and ftp included): only https addresses are
    // asked, at most as many times as the framework would.
    auto address = feedUrl;

    for (int redirects = 0;; ++redirects)
    {
        // What URL::createInputStream does for a GET, with the stream in our
        // hands so that shutdown can cancel it.
        juce::WebInputStream stream (address, false);
        stream.withConnectionTimeout (connectionTimeoutMs).withNumRedirectsToFollow (0);

        const TrackedStream tracked (stream, UpdateCheckRegistry::current());

        if (! tracked.allowed)
            return;

        if (! stream.connect (nullptr) || stream.isError())
            return;

        if (! isRedirectStatus (stream.getStatusCode()))
        {
            readFeedAnswer (stream, currentVersion, post);
            return;
        }

        if (redirects == maxUpdateFeedRedirects)
            return;

        const auto target = httpsRedirectTarget (address.toString (true), stream.getResponseHeaders()["Location"]);

        if (target.isEmpty())
            return;

        // Unparsed, so that the address is asked exactly as the server gave it.
        address = juce::URL::createWithoutParsing (target);
    }
}

void startUpdateCheck (const juce::URL& feedUrl, const juce::String& currentVersion, juce::Component* editor)
{
    juce::Component::SafePointer<juce::Component> safeEditor (editor);
    std::function<void()> task = UpdateCheckTask { feedUrl, currentVersion, safeEditor };
    UpdateCheckRegistry::getInstance().launch (std::move (task));
}

juce::Array<int> parseVersion (const juce::String& version)
{
    juce::StringArray parts;
    parts.addTokens (version, ".", "");

    juce::Array<int> result;

    for (const auto& part : parts)
        result.add (partToInt (part.toRawUTF8()));

    return result;
}

bool isNewerVersion (const juce::String& candidate, const juce::String& current)
{
    const auto a = parseVersion (candidate);
    const auto b = parseVersion (current);

    for (int i = 0; i < juce::jmax (a.size(), b.size()); ++i)
    {
        const auto x = i < a.size() ? a[i] : 0;
        const auto y = i < b.size() ? b[i] : 0;

        if (x != y)
            return x > y;
    }

    return false;
}
