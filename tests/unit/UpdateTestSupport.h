#pragma once

// Shared pieces of the update check tests: a feed server on 127.0.0.1 run by
// the test itself, a message pump, a recording stand-in for the browser and a
// stand-in editor that tears down as the real one does.

#include "editor/VorlaneLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace updatetest
{
// Runs the message loop of this (the message) thread for a while, or until
// done() holds. Returns done()'s last value.
bool pumpMessagesUntil (const std::function<bool()>& done, int timeoutMs);
void pumpMessagesFor (int milliseconds);

class FeedServer
{
public:
    enum class Mode
    {
        http,
        https,
        untrustedHttps, // a certificate that no trusted CA vouches for
        hold
    };

    // https needs VORLANE_TEST_TLS_DIR (server.crt, server.key), set by the
    // wrapper that trusts the test CA for this process only; untrustedHttps
    // its untrusted.crt and untrusted.key.
    explicit FeedServer (Mode mode);
    ~FeedServer();

    bool isRunning() const { return port > 0; }

    // A feed document served at /feed/<name>.
    void addFeed (const juce::String& name, const juce::String& body, int status = 200);
    // An answer at /feed/<name> with the given status and Location header.
    void addRedirect (const juce::String& name, int status, const juce::String& location);
    juce::URL feedUrl (const juce::String& name) const;
    juce::String origin() const; // scheme://127.0.0.1:port
    juce::URL hangingUrl() const;

    juce::StringArray requestLog() const;
    int acceptedConnections() const;

    static bool httpsAvailable();

private:
    juce::TemporaryFile dir;
    juce::ChildProcess process;
    juce::String scheme;
    int port = 0;
};

// A port on 127.0.0.1 where nothing listens.
int unusedLocalPort();

// Puts a program of the browser launcher's list that only records what it was
// started with first on PATH for as long as it exists; with alone, PATH holds
// nothing else, so every program before it in the list fails to start first.
class RecordingBrowser
{
public:
    explicit RecordingBrowser (const juce::String& programName = "xdg-open", bool alone = false);
    ~RecordingBrowser();

    juce::StringArray launches() const; // the argument of each launch

    // The open descriptors the last launch started with, as "n -> target"
    // (less the one the shell reads the script through).
    juce::StringArray descriptors() const;
    // A field of the last launch's /proc/<pid>/status, e.g. "SigIgn".
    juce::String statusField (const juce::String& name) const;

private:
    juce::TemporaryFile dir;
    juce::File script;
    juce::String savedPath;
};

// Stands in for the plug-in's editor: owns its look-and-feel and deletes any
// notice before that goes, as the real editor's destructor does.
class StandInEditor : public juce::Component
{
public:
    StandInEditor (int width, int height);
    ~StandInEditor() override;

    juce::Component* notice() const; // the update notice among the children, if any
    int numNotices() const;

    VorlaneLookAndFeel lookAndFeel;
};

juce::ToggleButton* findButton (juce::Component& notice, const juce::String& text);
} // namespace updatetest
