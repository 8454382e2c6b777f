#include "update/UpdateCheck.h"

#include "update/UpdateCheckWorker.h"
#include "update/UpdateFeedRules.h"
#include "update/UpdatePopup.h"

#include <limits>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#if JUCE_WINDOWS
#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#elif JUCE_LINUX
#include <dlfcn.h>
#include <link.h>
#endif

namespace
{
constexpr int connectionTimeoutMs = 5000;

//==============================================================================
// What the check threads share with the registry that started them. Each
// thread owns a reference, so the threads that shutdown leaves running keep it
// after the registry has gone; the last owner frees it.
class CheckThreads
{
public:
    // False once shutdown has begun: a request not yet made is not made.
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

    // Nothing is handed to the message thread once shutdown has begun: the
    // message loop is about to go, and a later one belongs to a new registry.
    void post (std::function<void()> request)
    {
        const std::lock_guard<std::mutex> guard (lock);

        if (! shuttingDown)
            juce::MessageManager::callAsync (std::move (request));
    }

private:
    friend class UpdateCheckRegistry;

    struct Worker
    {
        std::thread thread;
        bool finished = false;
        bool detached = false; // left to end by itself at shutdown
    };

    std::mutex lock;
    bool shuttingDown = false;
    std::vector<juce::WebInputStream*> streams;
    std::list<Worker> workers; // a list, so that each thread's entry stays put
};

// Keeps this library loaded until the process ends, so that threads left
// running at shutdown never run unloaded code: unloading cannot wait for them,
// since a request may stay blocked on the network for the connection time-out
// and the resolver's own (10 s for a name server that never answers). Only
// done when a check is in flight at shutdown. False when it cannot be done, and
// in a program that has this code built in: there the threads would outlive
// the framework's shutdown only to meet the process's exit.
bool keepLibraryLoaded()
{
    static const char marker = 0; // an address inside this library

#if JUCE_WINDOWS
    HMODULE module = nullptr;

    if (GetModuleHandleExW (GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR> (&marker), &module)
            == 0
        || module == GetModuleHandleW (nullptr))
        return false;

    return GetModuleHandleExW (GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                               reinterpret_cast<LPCWSTR> (&marker), &module)
           != 0;
#elif JUCE_LINUX
    Dl_info info {};
    link_map* library = nullptr;

    if (dladdr1 (&marker, &info, reinterpret_cast<void**> (&library), RTLD_DL_LINKMAP) == 0
        || library == nullptr || library->l_name == nullptr
        || library->l_name[0] == 0) // the program itself
        return false;

    // A reference on the library that is already loaded, under the name it was
    // loaded by; it is never released, and with RTLD_NODELETE even a host's
    // extra dlclose cannot unmap the library.
    return dlopen (library->l_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE) != nullptr;
#else
    return false;
#endif
}

//==============================================================================
// Every check thread goes through this registry so that none can run code of
// an unloaded library or post to a message loop that has gone. JUCE deletes it
// in its shutdown, which runs when the host releases the plug-in's last object
// (before it may unload the library, and never from inside the loader). Threads
// that have finished are joined; threads still waiting for the network are
// left to end by themselves within their time-outs, with the library kept
// loaded for them, so that neither closing the editor nor unloading waits for
// the network. A JUCE thread is not used because it cannot be joined: it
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

        std::list<CheckThreads::Worker> finished;
        std::list<CheckThreads::Worker> running;

        {
            const std::lock_guard<std::mutex> guard (threads->lock);
            threads->shuttingDown = true;

            for (auto it = threads->workers.begin(); it != threads->workers.end();)
            {
                auto next = std::next (it);

                if (it->finished)
                    finished.splice (finished.end(), threads->workers, it);

                it = next;
            }

            if (! threads->workers.empty() && keepLibraryLoaded())
            {
                // Each of these threads removes its own entry when it ends.
                for (auto& worker : threads->workers)
                {
                    worker.thread.detach();
                    worker.detached = true;
                }
            }
            else
            {
                // Without the library kept loaded, the threads must end
                // before it can go: cancelled requests end within about a
                // second, and the time-outs bound every stage in any case.
                for (auto* stream : threads->streams)
                    stream->cancel();

                running.splice (running.end(), threads->workers);
            }
        }

        for (auto* list : { &finished, &running })
            for (auto& worker : *list)
                worker.thread.join();
    }

    // Runs fn on a new thread that nobody waits for. When no thread can be
    // started, fn is discarded.
    void launch (std::function<void()> fn)
    {
        const std::lock_guard<std::mutex> guard (threads->lock);

        if (threads->shuttingDown)
            return;

        threads->workers.emplace_back();
        const auto self = std::prev (threads->workers.end());

        try
        {
            self->thread = std::thread ([shared = threads, self, task = std::move (fn)]() mutable {
                run (std::move (shared), self, std::move (task));
            });
        }
        catch (...)
        {
            threads->workers.erase (self);
        }
    }

    // What the check running on the calling thread shares with its registry, if any.
    static CheckThreads* current() { return currentThreads; }

private:
    UpdateCheckRegistry() = default;

    static void run (std::shared_ptr<CheckThreads> shared, std::list<CheckThreads::Worker>::iterator self,
                     std::function<void()> task)
    {
        currentThreads = shared.get();
        joinFinishedWorkers (*shared);

        task();
        task = nullptr; // the task's members go on this thread, as with a self-deleting thread

        const std::lock_guard<std::mutex> guard (shared->lock);

        if (self->detached)
            shared->workers.erase (self); // nobody else looks at it any more
        else
            self->finished = true;
    }

    // Threads that have finished their work are joined by the next check's
    // thread, so the message thread never waits for one.
    static void joinFinishedWorkers (CheckThreads& shared)
    {
        std::list<CheckThreads::Worker> done;

        {
            const std::lock_guard<std::mutex> guard (shared.lock);

            for (auto it = shared.workers.begin(); it != shared.workers.end();)
            {
                auto next = std::next (it);

                if (it->finished)
                    done.splice (done.end(), shared.workers, it);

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
    static inline thread_local CheckThreads* currentThreads = nullptr;

    const std::shared_ptr<CheckThreads> threads = std::make_shared<CheckThreads>();

    JUCE_DECLARE_NON_COPYABLE (UpdateCheckRegistry)
};

// Registers a request for as long as it exists: once shutdown has begun it is
// not made, and a shutdown that has to wait for the thread cancels it.
class TrackedStream
{
public:
    TrackedStream (juce::WebInputStream& s, CheckThreads* r)
        : stream (s), registry (r), allowed (r == nullptr || r->track (s)) {}

    ~TrackedStream()
    {
        if (registry != nullptr && allowed)
            registry->untrack (stream);
    }

    juce::WebInputStream& stream;
    CheckThreads* const registry;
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
        runUpdateCheck (feedUrl, currentVersion, [this] (const juce::String& version, const juce::String& url, const juce::String& notes) {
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

    // The framework's parser recurses once per level and takes more than
    // JSON: only strict JSON, nested no deeper than a feed needs, reaches it.
    // Bytes that pass are UTF-8, which toString() leaves as they are (a
    // leading byte order mark aside, which both skip).
    if (! isStrictJsonWithinDepth (body.getData(), body.getDataSize(), maxUpdateFeedNesting))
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
