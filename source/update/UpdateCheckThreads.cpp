#include "update/UpdateCheckThreads.h"

#include "update/LibraryPinning.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <condition_variable>
#include <list>
#include <mutex>
#include <thread>

#if ! JUCE_WINDOWS
extern "C" int __cxa_atexit (void (*function) (void*), void* argument, void* library);
extern "C" void* __dso_handle;
#endif

struct UpdateCheckThreads::Worker
{
    std::thread thread;
    FeedRequest* request = nullptr; // the request in flight, if any
    bool finished = false;
    bool detached = false; // left to end by itself (see stop)
};

namespace
{
using Worker = UpdateCheckThreads::Worker;

// A cancelled request ends at once, but work of its own in progress runs to
// its end (a TLS set-up, the request's clean-up: milliseconds; on Windows a
// name lookup, which closing the request's handles does not end, and under
// Wine anything). When the checks stop for the framework's shutdown, a thread
// still running this long after its cancellation is left to finish by itself,
// with the library kept loaded for it, so that unloading never waits long.
constexpr auto cancelledChecksEndWithin = std::chrono::milliseconds (50);

bool keepThisLibraryLoaded()
{
    static const char marker = 0; // an address inside this library
    return keepLibraryLoadedUntilExit (&marker);
}

class CheckThreads
{
public:
    static CheckThreads& get()
    {
        // Made before the exit handler below is registered, so destroyed
        // after it has run.
        static CheckThreads instance;
        return instance;
    }

    ~CheckThreads()
    {
        // Only at a Windows process exit can threads be left (there is no
        // exit handler): the system has ended them already, and a joinable
        // std::thread would terminate the process.
        for (auto& worker : workers)
            if (worker.thread.joinable())
                worker.thread.detach();
    }

    void launch (std::function<void()> task)
    {
        const std::lock_guard<std::mutex> guard (lock);

        if (stopping)
            return;

        workers.emplace_back();
        const auto self = std::prev (workers.end());

        try
        {
            self->thread = std::thread ([this, self, task = std::move (task)]() mutable { run (self, std::move (task)); });
        }
        catch (...)
        {
            workers.erase (self);
        }
    }

    void post (std::function<void()> call)
    {
        const std::lock_guard<std::mutex> guard (lock);

        // A thread left running at a shutdown belongs to a message loop that
        // has gone, even when a later start of the framework has made another.
        const auto* worker = currentWorker;

        if (! stopping && (worker == nullptr || ! worker->detached))
            juce::MessageManager::callAsync (std::move (call));
    }

    Worker* track (FeedRequest& request)
    {
        auto* worker = currentWorker;

        if (worker == nullptr)
            return nullptr;

        const std::lock_guard<std::mutex> guard (lock);

        if (stopping)
            request.cancel();

        worker->request = &request;
        return worker;
    }

    void untrack (Worker& worker)
    {
        const std::lock_guard<std::mutex> guard (lock);
        worker.request = nullptr;
    }

    // Cancels every request and ends every check thread. Until it returns,
    // no check starts and nothing is posted; with forGood, never again.
    // forGood is for the end of the process (or of this library), where
    // nothing may be left running: it waits for every thread. Otherwise a
    // thread still busy after a short wait may be left to end by itself.
    void stop (bool forGood)
    {
        std::list<Worker> ended;

        {
            std::unique_lock<std::mutex> guard (lock);
            stopping = true;
            stoppedForGood = stoppedForGood || forGood;

            for (auto& worker : workers)
                if (worker.request != nullptr)
                    worker.request->cancel();

            const auto allEnded = [this] {
                return std::all_of (workers.begin(), workers.end(), [] (const Worker& w) { return w.finished || w.detached; });
            };

            if (forGood)
            {
                // Threads left earlier remove their own entries as they end.
                workerEnded.wait (guard, [this] {
                    return std::all_of (workers.begin(), workers.end(), [] (const Worker& w) { return w.finished; });
                });
            }
            else if (! workerEnded.wait_for (guard, cancelledChecksEndWithin, allEnded) && keepThisLibraryLoaded())
            {
                // Even a finished thread may not be scheduled soon on a busy
                // machine: none is waited for.
                for (auto it = workers.begin(); it != workers.end();)
                {
                    const auto next = std::next (it);

                    if (it->finished)
                        it->thread.detach(), workers.erase (it);
                    else if (! it->detached)
                        it->thread.detach(), it->detached = true;

                    it = next;
                }
            }
            else
            {
                workerEnded.wait (guard, allEnded);
            }

            takeFinished (ended);
        }

        for (auto& worker : ended)
            worker.thread.join();

        const std::lock_guard<std::mutex> guard (lock);
        stopping = stoppedForGood;
    }

private:
    CheckThreads() = default;

    void run (std::list<Worker>::iterator self, std::function<void()> task)
    {
        currentWorker = &*self;
        joinFinishedWorkers();

        task();
        task = nullptr; // the task's members go on this thread, as with a self-deleting thread

        const std::lock_guard<std::mutex> guard (lock);

        if (self->detached)
            workers.erase (self); // nobody else looks at it any more
        else
            self->finished = true;

        // Under the lock: once a waiter at exit sees this, nothing here is
        // touched again.
        workerEnded.notify_all();
    }

    // Threads that have finished their work are joined by the next check's
    // thread, so the message thread never waits for one.
    void joinFinishedWorkers()
    {
        std::list<Worker> done;

        {
            const std::lock_guard<std::mutex> guard (lock);
            takeFinished (done);
        }

        for (auto& worker : done)
            worker.thread.join();
    }

    void takeFinished (std::list<Worker>& out)
    {
        for (auto it = workers.begin(); it != workers.end();)
        {
            const auto next = std::next (it);

            if (it->finished)
                out.splice (out.end(), workers, it);

            it = next;
        }
    }

    std::mutex lock;
    std::condition_variable workerEnded;
    bool stopping = false;
    bool stoppedForGood = false;
    std::list<Worker> workers; // a list, so that each thread's entry stays put

    static inline thread_local Worker* currentWorker = nullptr;

    JUCE_DECLARE_NON_COPYABLE (CheckThreads)
};

#if ! JUCE_WINDOWS
// At exit, the handlers run in the reverse order of their registration, and
// the TLS library's clean-up frees what a request in flight still uses. This
// one is registered after the HTTP and TLS libraries have registered theirs,
// so it runs first and ends every check before they clean up. It is
// registered for this library (its __dso_handle, as atexit does it), so that
// it also runs when the library is unloaded and never after. (On Windows the
// system ends other threads before any exit handler runs.)
void stopChecksAtExit (void*)
{
    CheckThreads::get().stop (true);
}
#endif

void prepareForFirstCheck()
{
    static std::once_flag once;

    std::call_once (once, [] {
        FeedRequest::initialiseLibraries();
#if ! JUCE_WINDOWS
        __cxa_atexit (stopChecksAtExit, nullptr, &__dso_handle);
#endif
    });
}

// Stops the checks when the framework shuts down: it does so when the host
// releases the plug-in's last object, before it may unload the library, and
// the message loop goes with it. A later start of the framework may run
// checks again.
class StopChecksAtShutdown final : public juce::DeletedAtShutdown
{
public:
    static void ensureExists()
    {
        if (instance == nullptr)
            instance = new StopChecksAtShutdown();
    }

    ~StopChecksAtShutdown() override
    {
        instance = nullptr;
        CheckThreads::get().stop (false);
    }

private:
    StopChecksAtShutdown() = default;

    static inline StopChecksAtShutdown* instance = nullptr; // message thread only
};
} // namespace

void UpdateCheckThreads::launch (std::function<void()> task)
{
    auto& threads = CheckThreads::get();
    prepareForFirstCheck();
    StopChecksAtShutdown::ensureExists();
    threads.launch (std::move (task));
}

void UpdateCheckThreads::post (std::function<void()> call)
{
    CheckThreads::get().post (std::move (call));
}

UpdateCheckThreads::RequestScope::RequestScope (FeedRequest& request)
    : worker (CheckThreads::get().track (request))
{
}

UpdateCheckThreads::RequestScope::~RequestScope()
{
    if (worker != nullptr)
        CheckThreads::get().untrack (*worker);
}
