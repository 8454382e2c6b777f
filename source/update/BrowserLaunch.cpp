#include "update/BrowserLaunch.h"

#if JUCE_LINUX || JUCE_BSD
#include <cerrno>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

#if JUCE_LINUX || JUCE_BSD
bool openInDefaultBrowser (const juce::URL& address)
{
    // The framework's own launch forks once and never waits, so every launch
    // leaves a zombie until the host exits, and a failed exec runs exit(),
    // i.e. the host's exit handlers, in the copy of the host. This starts the
    // same programs in the same order, but from a grandchild: the short-lived
    // child is waited for at once, the grandchild belongs to init, and a
    // failed exec ends with _exit. Everything the child needs is prepared
    // before the fork: after it, only async-signal-safe calls are made.
    // The address goes to the shell as an argument, never as command text.
    const auto text = address.toString (true).trim();
    const char* const command = "xdg-open \"$1\" || /etc/alternatives/x-www-browser \"$1\" || firefox \"$1\" || mozilla \"$1\""
                                " || google-chrome \"$1\" || chromium-browser \"$1\" || opera \"$1\" || konqueror \"$1\"";
    const char* const argv[] = { "/bin/sh", "-c", command, "sh", text.toRawUTF8(), nullptr };

    const auto child = ::fork();

    if (child < 0)
        return false;

    if (child == 0)
    {
        const auto grandchild = ::fork();

        if (grandchild == 0)
        {
            ::setsid();
            ::execve (argv[0], const_cast<char* const*> (argv), environ);
            ::_exit (127);
        }

        ::_exit (grandchild < 0 ? 1 : 0);
    }

    int status = 0;

    while (::waitpid (child, &status, 0) < 0)
        if (errno != EINTR)
            return true; // reaped elsewhere (a host that ignores SIGCHLD): the launch went ahead

    return WIFEXITED (status) && WEXITSTATUS (status) == 0;
}
#else
bool openInDefaultBrowser (const juce::URL& address)
{
    return address.launchInDefaultBrowser();
}
#endif
