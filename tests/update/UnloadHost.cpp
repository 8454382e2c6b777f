// Opens the plug-in's editor while the update feed never answers, closes it,
// releases the plug-in and unloads the library at once, as a host does when it
// closes a project. That must not wait for the network: the time from closing
// the editor to the unload returning is printed and must stay under 1 s (a
// bound generous enough for a loaded machine). The library is then loaded and
// unloaded once more while the first checks may still be running, as a host
// does when it reopens a project.
//
// Afterwards the process stays alive past every time-out of the check: a check
// thread left running in unloaded code would crash it, and every thread that a
// check started must be gone by then.
//
// With --quits N (Linux), it instead quits N times in each of two ways, each
// in a process of its own, 0 to 300 ms after the check reached the network:
// closing the editor, releasing the plug-in, unloading the library and then
// exiting; and closing the editor and exiting with the plug-in never released,
// as many hosts quit. No quit may crash or hang; the time from calling exit()
// to the process's end, and the unload time, are printed and must stay under
// 1 s.
//
// With --quit-once (any system) it makes one such quit in its own process.
//
// usage: vorlane_unload_host <module .so> <server dir> <condition>
//            [--quits N | --quit-once unloaded|left-loaded <delay ms>]
// (conditions: see run-unload-test.sh)

#include "HostPlugin.h"

#include "pluginterfaces/gui/iplugview.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#if defined(_WIN32)
#include <windows.h>
#include <tlhelp32.h>
#else
#include <algorithm>
#include <csignal>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <random>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#endif

using namespace Steinberg;

namespace
{
using Clock = std::chrono::steady_clock;

constexpr double unloadBoundSeconds = 1.0;

// Opening an editor does real work (the first one initialises the framework's
// GUI; over a second on a loaded machine), so its bound is looser; it is still
// below the 5 s that a wait for a network that never answers would last.
constexpr double editorBoundSeconds = 4.0;

// Connection time-out of the check (5 s) plus the C library's resolver
// (two tries of 5 s), with room for a loaded machine.
constexpr double checksEndBoundSeconds = 20.0;

int linesIn (const std::string& file)
{
    std::ifstream log (file);
    int n = 0;

    for (std::string line; std::getline (log, line);)
        ++n;

    return n;
}

int threadCount()
{
    int n = 0;

#if defined(_WIN32)
    const HANDLE snapshot = CreateToolhelp32Snapshot (TH32CS_SNAPTHREAD, 0);
    THREADENTRY32 entry {};
    entry.dwSize = sizeof (entry);

    for (BOOL more = Thread32First (snapshot, &entry); more; more = Thread32Next (snapshot, &entry))
        if (entry.th32OwnerProcessID == GetCurrentProcessId())
            ++n;

    CloseHandle (snapshot);
#else
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator ("/proc/self/task"))
        ++n;
#endif

    return n;
}

// Wine's WinINet does not end a stalled request at the time-outs the check
// sets, so there the threads' lifetime is shown, not judged.
bool runningUnderWine()
{
#if defined(_WIN32)
    const auto ntdll = GetModuleHandleA ("ntdll.dll");
    return ntdll != nullptr && GetProcAddress (ntdll, "wine_get_version") != nullptr;
#else
    return false;
#endif
}

double secondsSince (Clock::time_point start)
{
    return std::chrono::duration<double> (Clock::now() - start).count();
}

bool waitFor (double seconds, const std::function<bool()>& condition, int pollMs = 10)
{
    const auto start = Clock::now();

    while (! condition())
    {
        if (secondsSince (start) > seconds)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (pollMs));
    }

    return true;
}

//==============================================================================
// The module as a host loads it: dlopen and ModuleEntry/ModuleExit on Linux,
// LoadLibrary and InitDll/ExitDll on Windows.
#if defined(_WIN32)
using ModuleHandle = HMODULE;
constexpr const char* entryName = "InitDll";
constexpr const char* exitName = "ExitDll";
using EntryProc = bool (PLUGIN_API*)();

ModuleHandle loadModule (const char* path) { return LoadLibraryA (path); }
void* findSymbol (ModuleHandle m, const char* name) { return reinterpret_cast<void*> (GetProcAddress (m, name)); }
bool callEntry (void* entry, ModuleHandle) { return reinterpret_cast<EntryProc> (entry)(); }
void unloadModule (ModuleHandle m) { FreeLibrary (m); }
bool isLoaded (const char* path) { return GetModuleHandleA (path) != nullptr; }
const char* loadError() { return "LoadLibrary failed"; }
#else
using ModuleHandle = void*;
constexpr const char* entryName = "ModuleEntry";
constexpr const char* exitName = "ModuleExit";
using EntryProc = bool (PLUGIN_API*) (void*);

ModuleHandle loadModule (const char* path) { return dlopen (path, RTLD_NOW | RTLD_LOCAL); }
void* findSymbol (ModuleHandle m, const char* name) { return dlsym (m, name); }
bool callEntry (void* entry, ModuleHandle m) { return reinterpret_cast<EntryProc> (entry) (m); }
void unloadModule (ModuleHandle m) { dlclose (m); }
const char* loadError() { return dlerror(); }

bool isLoaded (const char* path)
{
    void* handle = dlopen (path, RTLD_NOW | RTLD_NOLOAD);

    if (handle == nullptr)
        return false;

    dlclose (handle);
    return true;
}
#endif

struct Options
{
    const char* module;
    std::string serverDir;
    std::string condition;
    int baselineThreads;
};

// Connection attempts that the kernel dropped because the listener's queue
// was full (this network namespace only).
long droppedConnectionAttempts()
{
#if defined(_WIN32)
    std::ifstream netstat ("Z:\\proc\\net\\netstat"); // Wine's view of the file system
#else
    std::ifstream netstat ("/proc/net/netstat");
#endif
    std::string names, values;

    while (std::getline (netstat, names) && std::getline (netstat, values))
    {
        if (names.rfind ("TcpExt:", 0) != 0)
            continue;

        std::istringstream n (names), v (values);

        for (std::string name, value; n >> name && v >> value;)
            if (name == "ListenOverflows")
                return std::stol (value);
    }

    return 0;
}

// What the network has seen of the checks so far.
long networkEvents (const Options& options)
{
    if (options.condition == "dns")
        return linesIn (options.serverDir + "/queries.log");

    if (options.condition == "drop-syn")
        return droppedConnectionAttempts();

    return linesIn (options.serverDir + "/accepted.log");
}

// One load, some editor openings, and the unload. Prints the times; false on
// a failure, which it has described.
bool loadOpenAndUnload (const Options& options, int round, int openings)
{
    ModuleHandle module = loadModule (options.module);

    if (module == nullptr)
        return std::fprintf (stderr, "FAILED: %s\n", loadError()), false;

    using ExitProc = bool (PLUGIN_API*)();
    using FactoryProc = IPluginFactory*(PLUGIN_API*) ();

    void* entry = findSymbol (module, entryName);
    auto moduleExit = reinterpret_cast<ExitProc> (findSymbol (module, exitName));
    auto getFactory = reinterpret_cast<FactoryProc> (findSymbol (module, "GetPluginFactory"));

    if (entry == nullptr || moduleExit == nullptr || getFactory == nullptr || ! callEntry (entry, module))
        return std::fprintf (stderr, "FAILED: module entry points\n"), false;

    auto* factory = getFactory();

    if (factory == nullptr)
        return std::fprintf (stderr, "FAILED: no factory\n"), false;

    auto* plugin = new vhost::PluginInstance (factory);

    if (! plugin->isValid())
        return std::fprintf (stderr, "FAILED: plug-in instance\n"), false;

    const long eventsBefore = networkEvents (options);

    // All but the last editor are opened and closed in a row; each starts a check.
    double slowestOpen = 0.0, slowestClose = 0.0;
    IPlugView* view = nullptr;

    for (int i = 0; i < openings; ++i)
    {
        const auto openStart = Clock::now();
        view = plugin->controller->createView (Vst::ViewType::kEditor);
        slowestOpen = std::max (slowestOpen, secondsSince (openStart));

        if (view == nullptr)
            return std::fprintf (stderr, "FAILED: createView returned no editor\n"), false;

        if (i + 1 < openings)
        {
            const auto closeStart = Clock::now();
            view->release();
            slowestClose = std::max (slowestClose, secondsSince (closeStart));
        }
    }

    if (options.condition == "refused")
    {
        // Nothing to wait for: the check fails at once.
        std::this_thread::sleep_for (std::chrono::seconds (1));
    }
    else
    {
        // Each check has reached the network (a DNS query may be retried).
        const long expected = options.condition == "dns" ? 1 : openings;

        if (! waitFor (10.0, [&] { return networkEvents (options) - eventsBefore >= expected; }))
            return std::fprintf (stderr, "FAILED: the editor started no update check that reached the network (%ld of %ld)\n", networkEvents (options) - eventsBefore, expected), false;

        std::this_thread::sleep_for (std::chrono::milliseconds (500));
    }

    // From closing the editor to the unload returning, as a host closing a
    // project does it.
    const auto closeStart = Clock::now();
    view->release();
    const double closeTime = secondsSince (closeStart);
    slowestClose = std::max (slowestClose, closeTime);

    const auto releaseStart = Clock::now();
    delete plugin; // releases the plug-in's last objects
    factory->release();
    moduleExit();
    const auto dlcloseStart = Clock::now();
    unloadModule (module);
    const double unloadTime = secondsSince (closeStart);
    const double releaseTime = std::chrono::duration<double> (dlcloseStart - releaseStart).count();
    const double dlcloseTime = secondsSince (dlcloseStart);

    const bool stillLoaded = isLoaded (options.module);

    std::printf ("BENCHMARK unload/%s/round%d/openings:%d  close_to_unloaded=%.1f ms (editor close %.1f, "
                 "release %.1f, unload %.1f)  editor_open_max=%.1f ms  editor_close_max=%.1f ms  "
                 "library_still_mapped=%s\n",
                 options.condition.c_str(), round, openings, unloadTime * 1000.0, closeTime * 1000.0,
                 releaseTime * 1000.0, dlcloseTime * 1000.0, slowestOpen * 1000.0, slowestClose * 1000.0,
                 stillLoaded ? "yes" : "no");

    bool ok = true;

    if (unloadTime > unloadBoundSeconds)
        ok = false, std::fprintf (stderr, "FAILED: closing and unloading took %.2f s\n", unloadTime);

    if (slowestOpen > editorBoundSeconds || slowestClose > editorBoundSeconds)
        ok = false, std::fprintf (stderr, "FAILED: opening or closing the editor waited for the network\n");

    // With no check in flight there is no reason to keep the library.
    if (options.condition == "refused" && stillLoaded)
        ok = false, std::fprintf (stderr, "FAILED: the library stayed loaded though no check was running\n");

    return ok;
}

//==============================================================================
// One quit: this process loads the module, opens the editor, waits for the
// check to reach the network and then for delayMs, closes the editor and, in
// the unloaded form, releases the plug-in and unloads the module. It then
// writes its unload time and the moment it calls exit() to report and exits
// as a host does, through exit() and its handlers.
[[noreturn]] void quitOnce (const Options& options, bool unloadFirst, int delayMs, std::FILE* report)
{
    ModuleHandle module = loadModule (options.module);

    if (module == nullptr)
        std::fprintf (stderr, "FAILED: %s\n", loadError()), std::_Exit (3);

    using FactoryProc = IPluginFactory*(PLUGIN_API*) ();
    using ExitProc = bool (PLUGIN_API*)();
    void* entry = findSymbol (module, entryName);
    auto moduleExit = reinterpret_cast<ExitProc> (findSymbol (module, exitName));
    auto getFactory = reinterpret_cast<FactoryProc> (findSymbol (module, "GetPluginFactory"));

    if (entry == nullptr || moduleExit == nullptr || getFactory == nullptr || ! callEntry (entry, module))
        std::fprintf (stderr, "FAILED: module entry points\n"), std::_Exit (3);

    auto* factory = getFactory();
    auto* plugin = factory != nullptr ? new vhost::PluginInstance (factory) : nullptr;

    if (plugin == nullptr || ! plugin->isValid())
        std::fprintf (stderr, "FAILED: plug-in instance\n"), std::_Exit (3);

    const long eventsBefore = networkEvents (options);
    IPlugView* view = plugin->controller->createView (Vst::ViewType::kEditor);

    if (view == nullptr)
        std::fprintf (stderr, "FAILED: createView returned no editor\n"), std::_Exit (3);

    if (! waitFor (
            10.0, [&] { return networkEvents (options) > eventsBefore; }, 1))
        std::fprintf (stderr, "FAILED: the update check did not reach the network\n"), std::_Exit (4);

    std::this_thread::sleep_for (std::chrono::milliseconds (delayMs));
    view->release();

    double unloadMs = 0.0;
    static vhost::PluginInstance* volatile heldUntilExit = nullptr; // where leak checkers see it

    if (! unloadFirst)
    {
        heldUntilExit = plugin; // never released, as such a host does
    }
    else
    {
        const auto start = Clock::now();
        delete plugin;
        factory->release();
        moduleExit();
        unloadModule (module);
        unloadMs = secondsSince (start) * 1000.0;
    }

    const auto quitAt = std::chrono::duration_cast<std::chrono::nanoseconds> (Clock::now().time_since_epoch()).count();
    std::fprintf (report, "%.3f %lld\n", unloadMs, static_cast<long long> (quitAt));
    std::fflush (report);
    std::exit (0);
}

#if ! defined(_WIN32)
struct QuitResult
{
    enum class Outcome
    {
        quit,
        crashed,
        hung,
        failed
    };

    Outcome outcome = Outcome::failed;
    int detail = 0; // signal or exit status
    double quitMs = 0.0, unloadMs = 0.0;
};

QuitResult runQuit (const Options& options, bool unloadFirst, int delayMs)
{
    int fds[2];

    if (pipe2 (fds, O_CLOEXEC) != 0)
        return {};

    // The form that never releases the plug-in leaks it, which the framework's
    // leak detector reports: its output is shown only when the quit failed.
    char logName[] = "/tmp/vorlane-quit-XXXXXX";
    const int log = unloadFirst ? -1 : mkstemp (logName);

    if (log >= 0)
        unlink (logName);

    const pid_t child = fork();

    if (child == 0)
    {
        close (fds[0]);

        if (log >= 0)
            dup2 (log, 2);

        quitOnce (options, unloadFirst, delayMs, fdopen (fds[1], "w"));
    }

    close (fds[1]);
    QuitResult result;
    std::string received;
    bool ended = false;
    const auto deadline = Clock::now() + std::chrono::seconds (15);

    while (! ended && Clock::now() < deadline)
    {
        pollfd p { fds[0], POLLIN, 0 };

        if (poll (&p, 1, 50) <= 0)
            continue;

        char buffer[128];
        const auto n = read (fds[0], buffer, sizeof (buffer));

        if (n > 0)
            received.append (buffer, static_cast<size_t> (n));
        else
            ended = true; // every copy of the pipe is closed: the process is gone
    }

    const auto endedAt = std::chrono::duration_cast<std::chrono::nanoseconds> (Clock::now().time_since_epoch()).count();
    close (fds[0]);

    if (! ended)
    {
        kill (child, SIGKILL);
        result.outcome = QuitResult::Outcome::hung;
    }

    int status = 0;
    waitpid (child, &status, 0);

    if (ended)
    {
        if (WIFSIGNALED (status))
            result.outcome = QuitResult::Outcome::crashed, result.detail = WTERMSIG (status);
        else if (WEXITSTATUS (status) != 0 || received.empty())
            result.outcome = QuitResult::Outcome::failed, result.detail = WEXITSTATUS (status);
        else
            result.outcome = QuitResult::Outcome::quit;
    }

    long long quitAt = 0;

    if (std::sscanf (received.c_str(), "%lf %lld", &result.unloadMs, &quitAt) == 2)
        result.quitMs = static_cast<double> (endedAt - quitAt) / 1.0e6;

    if (log >= 0)
    {
        if (result.outcome != QuitResult::Outcome::quit)
        {
            lseek (log, 0, SEEK_SET);
            char buffer[4096];

            for (ssize_t n; (n = read (log, buffer, sizeof (buffer))) > 0;)
                [[maybe_unused]] const auto written = write (2, buffer, static_cast<size_t> (n));
        }

        close (log);
    }

    return result;
}

// Quits `runs` times in each form, 0 to 300 ms after the check reached the
// network; every other quit comes within its first 30 ms, while the check is
// still setting up its TLS connection (loading the CA certificates). Prints a BENCHMARK line per form; false if any quit crashed, hung
// or failed, or took longer than the bound.
bool quitRepeatedly (const Options& options, int runs)
{
    std::mt19937 random (12345);
    std::uniform_int_distribution<int> delays (0, 300), earlyDelays (0, 30);
    bool ok = true;

    for (const bool unloadFirst : { true, false })
    {
        const char* const form = unloadFirst ? "unloaded" : "left-loaded";
        std::vector<double> quitTimes, unloadTimes;
        int crashed = 0, hung = 0, failed = 0;

        for (int run = 0; run < runs; ++run)
        {
            const int delay = run % 2 == 0 ? earlyDelays (random) : delays (random);
            const auto r = runQuit (options, unloadFirst, delay);

            switch (r.outcome)
            {
                case QuitResult::Outcome::quit:
                    quitTimes.push_back (r.quitMs);
                    unloadTimes.push_back (r.unloadMs);
                    break;
                case QuitResult::Outcome::crashed:
                    ++crashed;
                    std::fprintf (stderr, "FAILED: %s quit %d (%d ms after the connection) died of signal %d\n", form, run, delay, r.detail);
                    break;
                case QuitResult::Outcome::hung:
                    ++hung;
                    std::fprintf (stderr, "FAILED: %s quit %d (%d ms after the connection) hung\n", form, run, delay);
                    break;
                case QuitResult::Outcome::failed:
                    ++failed;
                    std::fprintf (stderr, "FAILED: %s quit %d ended with status %d\n", form, run, r.detail);
                    break;
            }
        }

        const auto maxOf = [] (const std::vector<double>& v) { return v.empty() ? 0.0 : *std::max_element (v.begin(), v.end()); };
        const auto medianOf = [] (std::vector<double> v) {
            if (v.empty())
                return 0.0;
            std::nth_element (v.begin(), v.begin() + static_cast<long> (v.size() / 2), v.end());
            return v[v.size() / 2];
        };

        std::printf ("BENCHMARK quit/%s/%s  quits=%d crashed=%d hung=%d failed=%d  quit_median=%.1f ms quit_max=%.1f ms",
                     options.condition.c_str(), form, runs, crashed, hung, failed, medianOf (quitTimes), maxOf (quitTimes));

        if (unloadFirst)
            std::printf ("  unload_median=%.1f ms unload_max=%.1f ms", medianOf (unloadTimes), maxOf (unloadTimes));

        std::printf ("\n");
        std::fflush (stdout);

        if (crashed + hung + failed > 0)
            ok = false;

        if (maxOf (quitTimes) > unloadBoundSeconds * 1000.0 || maxOf (unloadTimes) > unloadBoundSeconds * 1000.0)
            ok = false, std::fprintf (stderr, "FAILED: a %s quit or unload took over %.0f s\n", form, unloadBoundSeconds);
    }

    return ok;
}
#endif
} // namespace

int main (int argc, char** argv)
{
    const bool quits = argc == 6 && std::strcmp (argv[4], "--quits") == 0;
    const bool quitOnceOnly = argc == 7 && std::strcmp (argv[4], "--quit-once") == 0;

    if (argc != 4 && ! quits && ! quitOnceOnly)
    {
        std::fprintf (stderr, "usage: %s <module .so> <server dir> <condition> "
                              "[--quits N | --quit-once unloaded|left-loaded <delay ms>]\n",
                      argv[0]);
        return 2;
    }

    Options options { argv[1], argv[2], argv[3], threadCount() };

    // One quit in this process, for systems without fork() (Windows under
    // Wine): its exit status and output tell how it went.
    if (quitOnceOnly)
        quitOnce (options, std::strcmp (argv[5], "unloaded") == 0, std::atoi (argv[6]), stdout);

    if (quits)
    {
#if defined(_WIN32)
        std::fprintf (stderr, "--quits needs fork(): Linux only\n");
        return 2;
#else
        return quitRepeatedly (options, std::atoi (argv[5])) ? 0 : 1;
#endif
    }
    const int openings = options.condition == "many" ? 200 : 1;

    bool ok = loadOpenAndUnload (options, 1, openings);

    // Again at once, while the first checks may still be waiting for the network.
    ok = loadOpenAndUnload (options, 2, 1) && ok;
    const auto lastUnload = Clock::now();

    // Every thread a check started ends by itself within its time-outs.
    if (waitFor (checksEndBoundSeconds, [&] { return threadCount() <= options.baselineThreads; }))
    {
        std::printf ("check threads gone %.1f s after the last unload\n", secondsSince (lastUnload));
    }
    else if (runningUnderWine())
    {
        std::printf ("under Wine, %d threads of the checks still run %.0f s after the unload\n",
                     threadCount() - options.baselineThreads, checksEndBoundSeconds);
    }
    else
    {
        ok = false;
        std::fprintf (stderr, "FAILED: %d threads of the checks still run %.0f s after the unload\n",
                      threadCount() - options.baselineThreads, checksEndBoundSeconds);
    }

    // Longer than every time-out of a check (5 s connection and low-speed
    // time-outs, 10 s for a resolver that never answers).
    std::this_thread::sleep_for (std::chrono::seconds (15) - (Clock::now() - lastUnload));

    std::printf ("no crash after unloading\n");
    return ok ? 0 : 1;
}
