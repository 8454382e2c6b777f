#include "UpdateTestSupport.h"

#include "update/UpdateCheck.h"
#include "update/UpdatePopup.h"

#include <cstdlib>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace juce
{
// JUCE's own step of the Linux message loop (what a plug-in's message thread runs).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace updatetest
{
bool pumpMessagesUntil (const std::function<bool()>& done, int timeoutMs)
{
    // With timeoutMs 50 and a counter of 1000, the loop gives up once the counter reaches 1050. It
    // then reports what done() says at that moment, so a condition met on the last step still
    // counts.
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);

    while (! done())
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return done();

        // Passing true makes the step return at once when nothing is queued. The loop sleeps 2 ms
        // only when the step reports false, so queued messages are handled back to back.
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (2);
    }

    return true;
}

void pumpMessagesFor (int milliseconds)
{
    // A condition that never holds turns the pump into a fixed-length run of the loop; the result,
    // always false, is dropped.
    pumpMessagesUntil ([] { return false; }, milliseconds);
}

//==============================================================================
namespace
{
juce::File tlsDir()
{
    // An unset variable gives a default File, which httpsAvailable takes as no TLS material.
    const auto* dir = std::getenv ("VORLANE_TEST_TLS_DIR");
    return dir != nullptr ? juce::File (dir) : juce::File();
}

juce::File serverScript()
{
    // The path is built from a compile-time source directory, not from the working directory.
    return juce::File (VORLANE_SOURCE_DIR).getChildFile ("tests/update/feed_server.py");
}
} // namespace

bool FeedServer::httpsAvailable()
{
    const auto dir = tlsDir();
    // Only server.crt is checked here; the key and the untrusted pair are assumed to sit beside
    // it.
    return dir != juce::File() && dir.getChildFile ("server.crt").existsAsFile();
}

FeedServer::FeedServer (Mode mode)
    : dir (juce::String(), juce::File::tempDirectory), scheme (mode == Mode::https || mode == Mode::untrustedHttps ? "https" : "http")
{
    dir.getFile().createDirectory();

    // The directory is the server's one positional argument; feeds are read from it and the port
    // and logs are written into it.
    juce::StringArray args { "python3", serverScript().getFullPathName(), dir.getFile().getFullPathName() };

    if (scheme == "https")
    {
        // Mode https picks server.crt and server.key, and untrustedHttps picks untrusted.crt and
        // untrusted.key, both from the same TLS directory.
        const juce::String name (mode == Mode::https ? "server" : "untrusted");
        args.addArray ({ "--tls", tlsDir().getChildFile (name + ".crt").getFullPathName(),
                         tlsDir().getChildFile (name + ".key").getFullPathName() });
    }

    if (mode == Mode::hold)
        args.add ("--hold");

    // If the process fails to start, port stays 0, so isRunning() reports false and the destructor
    // still removes the directory.
    if (! process.start (args, 0))
        return;

    const auto portFile = dir.getFile().getChildFile ("port");
    // The constructor waits up to 10 s for the port file, stopping early if the process exits. If
    // the file never appears, the loaded text is empty and getIntValue gives 0, leaving the server
    // not running.
    const auto end = juce::Time::getMillisecondCounter() + 10000;

    while (! portFile.existsAsFile() && juce::Time::getMillisecondCounter() < end && process.isRunning())
        juce::Thread::sleep (10);

    port = portFile.loadFileAsString().getIntValue();
}

FeedServer::~FeedServer()
{
    // The server is killed first so it stops writing into the directory before the directory is
    // deleted.
    process.kill();
    dir.getFile().deleteRecursively();
}

void FeedServer::addFeed (const juce::String& name, const juce::String& body, int status)
{
    // Each feed is two files named after it. Writing again replaces both, so a feed can change
    // between requests.
    dir.getFile().getChildFile (name + ".body").replaceWithText (body, false, false, nullptr);
    dir.getFile().getChildFile (name + ".status").replaceWithText (juce::String (status), false, false, nullptr);
}

void FeedServer::addRedirect (const juce::String& name, int status, const juce::String& location)
{
    // The body is a newer feed: a redirect that is not followed must not be
    // read as an answer either.
    addFeed (name, R"({"version":"9.9.9","url":"https://hvtx.example/redirect-body"})", status);
    // The Location target goes into a third file beside the body and status.
    dir.getFile().getChildFile (name + ".location").replaceWithText (location, false, false, nullptr);
}

juce::String FeedServer::origin() const
{
    return scheme + "://127.0.0.1:" + juce::String (port);
}

juce::URL FeedServer::feedUrl (const juce::String& name) const
{
    return juce::URL (origin() + "/feed/" + name);
}

juce::URL FeedServer::hangingUrl() const
{
    // The URL is built from the scheme and port directly, so the request goes to the /hang/ path
    // rather than /feed/.
    return juce::URL (scheme + "://127.0.0.1:" + juce::String (port) + "/hang/vorlane/latest.json");
}

juce::StringArray FeedServer::requestLog() const
{
    juce::StringArray lines;
    // Empty lines, including the one after a final newline, are dropped. A missing log loads as
    // empty text and gives an empty list.
    lines.addLines (dir.getFile().getChildFile ("requests.log").loadFileAsString());
    lines.removeEmptyStrings();
    return lines;
}

int FeedServer::acceptedConnections() const
{
    juce::StringArray lines;
    lines.addLines (dir.getFile().getChildFile ("accepted.log").loadFileAsString());
    lines.removeEmptyStrings();
    // The result is the number of non-empty lines in accepted.log so far, or 0 when the file does
    // not exist yet.
    return lines.size();
}

int unusedLocalPort()
{
    // Binding to port 0 lets the kernel choose a free loopback port, which getsockname reads back.
    // The socket is closed before returning, so nothing listens there.
    const int fd = ::socket (AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof (address);
    ::bind (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address));
    ::getsockname (fd, reinterpret_cast<sockaddr*> (&address), &length);
    ::close (fd);
    return ntohs (address.sin_port);
}

//==============================================================================
RecordingBrowser::RecordingBrowser (const juce::String& programName, bool alone)
    : dir (juce::String(), juce::File::tempDirectory),
      script (dir.getFile().getChildFile (programName)),
      savedPath (juce::SystemStats::getEnvironmentVariable ("PATH", {}))
{
    dir.getFile().createDirectory();
    // Quotes the full path of a file in this directory, so the script's shell takes it as one word
    // even if it holds spaces.
    const auto record = [this] (const char* name) { return "'" + dir.getFile().getChildFile (name).getFullPathName() + "'"; };

    // Programs by full path, as PATH may hold only this one. find writes its
    // own file: dash (which uses vfork) makes a command's redirections in the
    // shell itself, where they would show among its descriptors. The status is
    // read by the shell itself: while a vfork child runs, dash blocks every
    // signal. The launch is logged last, so the other records are complete
    // once it shows.
    script.replaceWithText ("#!/bin/sh\n"
                            "/usr/bin/find /proc/$$/fd -mindepth 1 -fprintf "
                                + record ("descriptors") + " '%f -> %l\\n'\n"
                                + "while read -r line; do printf '%s\\n' \"$line\"; done < /proc/$$/status > " + record ("status") + "\n"
                                + "printf '%s\\n' \"$1\" >> " + record ("launches.log") + "\n",
                            false, false, "\n");
    // The launcher can only run the script by name from PATH if it is executable.
    script.setExecutePermission (true);
    // With alone, PATH is just the temporary directory; otherwise that directory comes first,
    // ahead of the saved PATH.
    const auto path = dir.getFile().getFullPathName() + (alone ? juce::String() : ":" + savedPath);
    ::setenv ("PATH", path.toRawUTF8(), 1);
}

// PATH is restored before the directory is deleted, so later launches no longer find the recorder.
RecordingBrowser::~RecordingBrowser()
{
    ::setenv ("PATH", savedPath.toRawUTF8(), 1);
    dir.getFile().deleteRecursively();
}

juce::StringArray RecordingBrowser::launches() const
{
    juce::StringArray lines;
    // The script appends its first argument to launches.log on every launch, one line each.
    lines.addLines (dir.getFile().getChildFile ("launches.log").loadFileAsString());
    lines.removeEmptyStrings();
    return lines;
}

juce::StringArray RecordingBrowser::descriptors() const
{
    juce::StringArray lines;
    // Lines look like "3 -> /dev/null". The line whose target is the script itself is left out,
    // and sortNatural orders descriptor numbers numerically, so 10 follows 9.
    lines.addLines (dir.getFile().getChildFile ("descriptors").loadFileAsString());
    juce::StringArray result;

    for (const auto& line : lines)
        if (line.isNotEmpty() && ! line.endsWith (" -> " + script.getFullPathName()))
            result.add (line);

    result.sortNatural();
    return result;
}

juce::String RecordingBrowser::statusField (const juce::String& name) const
{
    juce::StringArray lines;
    // Each launch overwrites the status file, so only the last launch is read.
    lines.addLines (dir.getFile().getChildFile ("status").loadFileAsString());

    // For the name "Name" and the line "Name:\tsh", the result is "sh". The colon in the match
    // keeps "Sig" from matching "SigIgn", and a missing field gives an empty string.
    for (const auto& line : lines)
        if (line.startsWith (name + ":"))
            return line.fromFirstOccurrenceOf (":", false, false).trim();

    return {};
}

//==============================================================================
StandInEditor::StandInEditor (int width, int height)
{
    // Child components without their own look-and-feel use their parent's, so notices added here
    // draw with this one.
    setLookAndFeel (&lookAndFeel);
    setSize (width, height);
}

StandInEditor::~StandInEditor()
{
    // The look-and-feel is detached before the notices are deleted. The member itself is destroyed
    // only after this body runs, so it outlives every child.
    setLookAndFeel (nullptr);
    deleteUpdateNotices (*this);
}

juce::ToggleButton* findButton (juce::Component& notice, const juce::String& text)
{
    // Only direct children are searched, and the button text must match exactly.
    for (auto* child : notice.getChildren())
        if (auto* button = dynamic_cast<juce::ToggleButton*> (child))
            if (button->getButtonText() == text)
                return button;

    return nullptr;
}

juce::Component* StandInEditor::notice() const
{
    // A child counts as a notice when one of its direct ToggleButton children is labelled
    // Download; the first such child in child order is returned.
    for (auto* child : getChildren())
        if (findButton (*child, "Download") != nullptr)
            return child;

    return nullptr;
}

// Uses the same test as notice(), counted over all children, so a test can see that a second
// notice was added.
int StandInEditor::numNotices() const
{
    int n = 0;

    for (auto* child : getChildren())
        if (findButton (*child, "Download") != nullptr)
            ++n;

    return n;
}
} // namespace updatetest
