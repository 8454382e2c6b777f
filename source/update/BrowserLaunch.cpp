#include "update/BrowserLaunch.h"

#if JUCE_LINUX || JUCE_BSD
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

#if JUCE_LINUX || JUCE_BSD
namespace
{
// Everything the browser's process needs, prepared before the fork: after it,
// only async-signal-safe calls are made.
struct LaunchPlan
{
    const char* const* argv;
    int fallbackCloseLimit; // where close_range is missing (Linux before 5.9)
    struct sigaction defaultAction;
    sigset_t emptyMask;
};

[[noreturn]] void becomeBrowserLauncher (const LaunchPlan& plan)
{
    ::setsid();

    // The browser may well outlive the host. Any descriptor it inherited
    // would stay open after the host quits (a listening socket would keep its
    // port, and the restarted host's bind would fail), so it keeps only
    // standard input, output and error.
    if (::close_range (3, ~0U, 0) != 0)
        for (int fd = 3; fd < plan.fallbackCloseLimit; ++fd)
            ::close (fd);

    // All three on /dev/null rather than only hushing the shell's "not
    // found" for each missing browser: the host's output may be a pipe whose
    // reader would wait for a browser that holds it, and a browser's own
    // messages do not belong in the host's log either.
    const auto devNull = ::open ("/dev/null", O_RDWR);

    if (devNull >= 0)
    {
        ::dup2 (devNull, 0);
        ::dup2 (devNull, 1);
        ::dup2 (devNull, 2);

        if (devNull > 2)
            ::close (devNull);
    }

    // A signal the host ignores (such as SIGPIPE) would stay ignored across
    // execve, and so would its blocked ones. All signals are blocked until
    // here, so none reaches a handler of the host in this copy.
    for (int number = 1; number < NSIG; ++number)
        ::sigaction (number, &plan.defaultAction, nullptr);

    ::sigprocmask (SIG_SETMASK, &plan.emptyMask, nullptr);
    ::execve (plan.argv[0], const_cast<char* const*> (plan.argv), environ);
    ::_exit (127);
}
} // namespace

bool openInDefaultBrowser (const juce::String& address)
{
    // The framework's own launch forks once and never waits, so every launch
    // leaves a zombie until the host exits, and a failed exec runs exit(),
    // i.e. the host's exit handlers, in the copy of the host. This starts the
    // same programs in the same order, but from a grandchild: the short-lived
    // child is waited for at once, the grandchild belongs to init, and a
    // failed exec ends with _exit. The address goes to the shell as an
    // argument, never as command text, and unchanged.
    const char* const command = "xdg-open \"$1\" || /etc/alternatives/x-www-browser \"$1\" || firefox \"$1\" || mozilla \"$1\""
                                " || google-chrome \"$1\" || chromium-browser \"$1\" || opera \"$1\" || konqueror \"$1\"";
    const char* const argv[] = { "/bin/sh", "-c", command, "sh", address.toRawUTF8(), nullptr };

    LaunchPlan plan {};
    plan.argv = argv;
    // The descriptor limit, capped: where it is near a billion, a loop up to
    // it would hold up the browser for minutes.
    const auto openMax = ::sysconf (_SC_OPEN_MAX);
    plan.fallbackCloseLimit = static_cast<int> (openMax > 0 ? std::min (openMax, 1L << 20) : 1024);
    plan.defaultAction.sa_handler = SIG_DFL;
    sigemptyset (&plan.defaultAction.sa_mask);
    sigemptyset (&plan.emptyMask);

    sigset_t allSignals, previousMask;
    sigfillset (&allSignals);
    ::pthread_sigmask (SIG_SETMASK, &allSignals, &previousMask);

    const auto child = ::fork();

    if (child == 0)
    {
        const auto grandchild = ::fork();

        if (grandchild == 0)
            becomeBrowserLauncher (plan);

        ::_exit (grandchild < 0 ? 1 : 0);
    }

    ::pthread_sigmask (SIG_SETMASK, &previousMask, nullptr);

    if (child < 0)
        return false;

    int status = 0;

    while (::waitpid (child, &status, 0) < 0)
        if (errno != EINTR)
            return true; // reaped elsewhere (a host that ignores SIGCHLD): the launch went ahead

    return WIFEXITED (status) && WEXITSTATUS (status) == 0;
}
#else
bool openInDefaultBrowser (const juce::String& address)
{
    // Unparsed, the URL's text is the address itself, which is what
    // launchInDefaultBrowser hands the system (ShellExecute on Windows).
    return juce::URL::createWithoutParsing (address).launchInDefaultBrowser();
}
#endif
