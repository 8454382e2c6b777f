// The update notice over a stand-in editor that owns a VorlaneLookAndFeel.

#include "UpdateTestSupport.h"

#include "update/UpdatePopup.h"

#include <gtest/gtest.h>

#if JUCE_LINUX
#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using updatetest::findButton;
using updatetest::StandInEditor;

namespace
{
void show (StandInEditor& editor, const juce::String& url = "https://hvtx.example/vorlane", const juce::String& notes = "Notes")
{
    showUpdatePopup (&editor, "1.2.3", url, notes);
}

bool closed (StandInEditor& editor)
{
    return editor.numNotices() == 0 && juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0;
}

void click (juce::Component& notice, const char* text)
{
    auto* button = findButton (notice, text);
    ASSERT_NE (button, nullptr);
    button->triggerClick();
}

// Pixels that differ from the background inside a rectangle.
// An http address of exactly the given length in UTF-8 bytes.
juce::String addressOfBytes (int bytes, const char* filler = "a")
{
    const juce::String head ("https://hvtx.example/");
    const auto fillerBytes = static_cast<int> (juce::String (juce::CharPointer_UTF8 (filler)).getNumBytesAsUTF8());
    const auto count = (bytes - static_cast<int> (head.getNumBytesAsUTF8())) / fillerBytes;
    return head + juce::String::repeatedString (juce::CharPointer_UTF8 (filler), count)
           + juce::String::repeatedString ("b", bytes - static_cast<int> (head.getNumBytesAsUTF8()) - count * fillerBytes);
}

// Addresses the browser must get exactly as the feed wrote them. juce::URL
// would decode the query and the fragment and encode them again, changing
// the first rows.
juce::StringArray addressesToOpen()
{
    juce::StringArray urls;

    for (auto url : { "https://x.example/dl?file=a+b.zip#/release/2.0?os=linux",
                      "https://x.example/dl?a=&b=1",
                      "https://x.example/dl?x=%ZZ",
                      "https://x.example/dl?path=a%2Fb&q=%3d%26#top",
                      "https://x.example/notes?v=2#part?x=1#y",
                      "https://hvtx.example/vorlane/download?from=1.0.0",
                      "https://b\xc3\xbc"
                      "cher.example/vorlane/\xc3\xbc"
                      "ber?gr\xc3\xb6\xc3\x9f"
                      "e=1#\xe6\x9b\xb4\xe6\x96\xb0" })
        urls.add (juce::CharPointer_UTF8 (url));

    urls.add (addressOfBytes (8192)); // the longest address that is opened
    return urls;
}

int inkIn (const juce::Image& image, juce::Rectangle<int> area)
{
    int ink = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y) != VorlaneLookAndFeel::backgroundColour)
                ++ink;

    return ink;
}
} // namespace

TEST (UpdatePopup, CentredOverTheEditorAndNeverResized)
{
    struct Case
    {
        int w, h;
        juce::Rectangle<int> bounds;
    };

    const Case cases[] = {
        { 620, 420, { 110, 90, 400, 240 } },
        { 621, 421, { 110, 90, 400, 240 } },
        { 310, 210, { -45, -15, 400, 240 } },
        { 311, 211, { -44, -14, 400, 240 } },
        { 1240, 840, { 420, 300, 400, 240 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + "x" + juce::String (c.h));
        StandInEditor editor (c.w, c.h);
        show (editor);

        ASSERT_EQ (editor.numNotices(), 1);
        auto& notice = *editor.notice();
        EXPECT_EQ (notice.getBounds(), c.bounds);
        EXPECT_TRUE (notice.isVisible());
        EXPECT_TRUE (notice.isCurrentlyModal());
        EXPECT_EQ (&notice.getLookAndFeel(), &editor.lookAndFeel);

        editor.setSize (c.w * 2, c.h * 2);
        EXPECT_EQ (notice.getBounds(), c.bounds);
    }
}

TEST (UpdatePopup, ButtonsAndPaintedRowsAtItsFixedSize)
{
    StandInEditor editor (620, 420);
    show (editor, "https://hvtx.example/vorlane", "Line one of the notes");
    auto& notice = *editor.notice();

    auto* download = findButton (notice, "Download");
    auto* later = findButton (notice, "Later");
    ASSERT_NE (download, nullptr);
    ASSERT_NE (later, nullptr);
    EXPECT_EQ (later->getBounds(), juce::Rectangle<int> (158, 188, 104, 28));
    EXPECT_EQ (download->getBounds(), juce::Rectangle<int> (272, 188, 104, 28));
    EXPECT_TRUE (download->getToggleState());
    EXPECT_FALSE (later->getToggleState());

    // The rows alone, without the buttons drawn over them.
    download->setVisible (false);
    later->setVisible (false);
    const auto image = notice.createComponentSnapshot (notice.getLocalBounds(), false, 1.0f);

    // Border all round.
    for (auto p : { juce::Point<int> (0, 0), juce::Point<int> (399, 0), juce::Point<int> (0, 239), juce::Point<int> (399, 239),
                    juce::Point<int> (200, 0), juce::Point<int> (0, 120) })
        EXPECT_EQ (image.getPixelAt (p.x, p.y), VorlaneLookAndFeel::outlineColour) << p.toString();

    EXPECT_GT (inkIn (image, { 24, 24, 352, 30 }), 0); // title row
    EXPECT_EQ (inkIn (image, { 1, 1, 398, 23 }), 0);   // above the title
    EXPECT_EQ (inkIn (image, { 24, 54, 352, 6 }), 0);  // gap before the rule

    for (int x = 24; x < 376; ++x) // the rule
        ASSERT_EQ (image.getPixelAt (x, 60), VorlaneLookAndFeel::outlineColour) << x;
    EXPECT_EQ (inkIn (image, { 1, 60, 23, 1 }), 0);
    EXPECT_EQ (inkIn (image, { 376, 60, 23, 1 }), 0);

    EXPECT_EQ (inkIn (image, { 24, 61, 352, 13 }), 0);  // gap after the rule
    EXPECT_GT (inkIn (image, { 24, 74, 352, 14 }), 0);  // version row
    EXPECT_EQ (inkIn (image, { 24, 88, 352, 12 }), 0);  // gap before the notes
    EXPECT_GT (inkIn (image, { 24, 100, 352, 68 }), 0); // notes
    EXPECT_EQ (inkIn (image, { 1, 168, 398, 71 }), 0);  // below the notes, buttons hidden
    EXPECT_EQ (inkIn (image, { 1, 24, 23, 215 }), 0);   // left margin
    EXPECT_EQ (inkIn (image, { 376, 24, 23, 215 }), 0); // right margin

    // The version line is dim, the title bright.
    bool dimSeen = false;
    for (int y = 74; y < 88 && ! dimSeen; ++y)
        for (int x = 24; x < 376 && ! dimSeen; ++x)
            dimSeen = image.getPixelAt (x, y) == VorlaneLookAndFeel::dimColour;
    EXPECT_TRUE (dimSeen);
}

TEST (UpdatePopup, EmptyNotesLeaveTheNotesAreaBlank)
{
    StandInEditor editor (620, 420);
    show (editor, "https://hvtx.example/", "");
    auto& notice = *editor.notice();
    findButton (notice, "Download")->setVisible (false);
    findButton (notice, "Later")->setVisible (false);

    const auto image = notice.createComponentSnapshot (notice.getLocalBounds(), false, 1.0f);
    EXPECT_EQ (inkIn (image, { 24, 100, 352, 68 }), 0);
    EXPECT_GT (inkIn (image, { 24, 74, 352, 14 }), 0);
}

TEST (UpdatePopup, DownloadLaunchesTheUrlAndCloses)
{
    for (const auto& url : addressesToOpen())
    {
        SCOPED_TRACE (url.substring (0, 80).toStdString());
        updatetest::RecordingBrowser browser;
        StandInEditor editor (620, 420);
        show (editor, url);

        click (*editor.notice(), "Download");

        ASSERT_TRUE (updatetest::pumpMessagesUntil ([&] { return closed (editor); }, 5000));
        ASSERT_TRUE (updatetest::pumpMessagesUntil ([&] { return browser.launches().size() == 1; }, 5000));
        EXPECT_EQ (browser.launches()[0].toStdString(), url.toStdString());
    }
}

// What the Windows build hands ShellExecute (launchInDefaultBrowser opens
// toString (true)).
TEST (UpdatePopup, AnUnparsedUrlIsItsTextUnchanged)
{
    for (const auto& url : addressesToOpen())
        EXPECT_EQ (juce::URL::createWithoutParsing (url).toString (true).toStdString(), url.toStdString());
}

TEST (UpdatePopup, LaterOnlyCloses)
{
    updatetest::RecordingBrowser browser;
    StandInEditor editor (620, 420);
    show (editor);

    click (*editor.notice(), "Later");

    ASSERT_TRUE (updatetest::pumpMessagesUntil ([&] { return closed (editor); }, 5000));
    updatetest::pumpMessagesFor (300);
    EXPECT_TRUE (browser.launches().isEmpty());
}

TEST (UpdatePopup, DownloadNeverHandsOtherAddressesToTheBrowser)
{
    updatetest::RecordingBrowser browser;
    const auto marker = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("vorlane-launch-marker");
    marker.deleteFile();

    const juce::String urls[] = {
        "file:///etc/passwd",
        "javascript:alert(1)",
        "/usr/bin/xterm",
        "/bin/true",
        "vorlane-update://open",
        "ftp://hvtx.example/vorlane",
        "https:/hvtx.example",
        "https://",
        "https:///path",
        "https://hvtx.example/$(touch " + marker.getFullPathName() + ")",
        "https://hvtx.example/\"; touch " + marker.getFullPathName() + "; \"",
        "https://hvtx.example/`touch " + marker.getFullPathName() + "`",
        "https://hvtx.example/a b",
        " https://hvtx.example/",
        // Longer than any real download page; the browser launcher cannot take
        // 16 KB and more.
        addressOfBytes (8193),
        addressOfBytes (16 * 1024),
        addressOfBytes (200 * 1024),
        addressOfBytes (8193, "\xc3\xbc"), // fewer characters than bytes
    };

    for (const auto& url : urls)
    {
        SCOPED_TRACE (url.substring (0, 80).toStdString());
        EXPECT_FALSE (isLaunchableUpdateUrl (url));

        StandInEditor editor (620, 420);
        show (editor, url);
        click (*editor.notice(), "Download");
        EXPECT_TRUE (updatetest::pumpMessagesUntil ([&] { return closed (editor); }, 5000));
    }

    updatetest::pumpMessagesFor (300);
    EXPECT_TRUE (browser.launches().isEmpty());
    EXPECT_FALSE (marker.exists());

    for (auto url : { "https://hvtx.example/vorlane", "HTTP://hvtx.example:8080/a?b=c#d", "https://user@[::1]:443/x",
                      "https://hvtx.example/a-b_c.d~e/%20(1)!*'+,;=",
                      "https://xn--bcher-kva.example/%C3%BCber?q=a%20b&r=1#notes" })
        EXPECT_TRUE (isLaunchableUpdateUrl (url)) << url;

    // Internationalised addresses, written with their own letters.
    for (auto url : { juce::CharPointer_UTF8 ("https://b\xc3\xbc"
                                              "cher.example/\xc3\xbc"
                                              "ber"),
                      juce::CharPointer_UTF8 ("https://\xe4\xbe\x8b\xe3\x81\x88.example/?q=\xe6\x9b\xb4\xe6\x96\xb0#\xf0\x9f\x8e\xb5") })
        EXPECT_TRUE (isLaunchableUpdateUrl (url)) << juce::String (url);

    // Control characters stay out, also those beyond ASCII.
    for (auto url : { juce::String ("https://hvtx.example/a\tb"), juce::String ("https://hvtx.example/a\nb"),
                      juce::String ("https://hvtx.example/a") + juce::String::charToString (0x85) + "b",
                      juce::String ("https://hvtx.example/a") + juce::String::charToString (0x9b) + "b" })
        EXPECT_FALSE (isLaunchableUpdateUrl (url)) << url;
}

TEST (UpdatePopup, EscapeLeavesItOpen)
{
    StandInEditor editor (620, 420);
    show (editor);
    auto& notice = *editor.notice();

    // Offer the key as a window would: to the focused component (the notice
    // or one of its buttons), then up through its parents until one takes it.
    const juce::KeyPress escape (juce::KeyPress::escapeKey);

    for (auto* start : { &notice, static_cast<juce::Component*> (findButton (notice, "Download")),
                         static_cast<juce::Component*> (findButton (notice, "Later")) })
        for (auto* c = start; c != nullptr; c = c->getParentComponent())
            if (c->keyPressed (escape))
                break;

    updatetest::pumpMessagesFor (200);

    EXPECT_EQ (editor.numNotices(), 1);
    EXPECT_TRUE (editor.notice()->isCurrentlyModal());
}

TEST (UpdatePopup, EditorGoneBeforeTheRequestShowsNothing)
{
    juce::Component::SafePointer<juce::Component> gone;

    {
        StandInEditor editor (620, 420);
        gone = &editor;
    }

    showUpdatePopup (gone, "2.0", "https://hvtx.example/", "n");
    updatetest::pumpMessagesFor (100);
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
}

TEST (UpdatePopup, EditorClosedWhileShowingTakesTheNoticeWithIt)
{
    updatetest::RecordingBrowser browser;

    enum class Before
    {
        nothing,
        dismissed,
        downloadClicked
    };

    for (const auto before : { Before::nothing, Before::dismissed, Before::downloadClicked })
    {
        SCOPED_TRACE (static_cast<int> (before));
        juce::Component::SafePointer<juce::Component> notice;

        {
            StandInEditor editor (620, 420);
            show (editor);
            notice = editor.notice();

            if (before == Before::dismissed)
                notice->exitModalState (0);

            if (before == Before::downloadClicked)
                click (*notice, "Download"); // its click is still a pending message
        }

        // Gone with the editor, before its look-and-feel (a look-and-feel still
        // in use asserts when it is destroyed).
        EXPECT_EQ (notice.getComponent(), nullptr);
        updatetest::pumpMessagesFor (200);
        EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    }

    EXPECT_TRUE (browser.launches().isEmpty());
}

#if JUCE_LINUX
namespace
{
int exitHandlerReport = -1;

void reportExitHandler()
{
    const char message[] = "exit handler ran\n";
    [[maybe_unused]] const auto written = ::write (exitHandlerReport, message, sizeof (message) - 1);
}

// Runs a Download in a copy of this process that has an exit handler of its
// own, as a host has, and reports what the launch left behind: whether any
// process ran that handler, and how many children of the copy remain once the
// browser stand-in has run (a finished child that nobody waited for is a zombie).
std::string downloadInCopyOfThisProcess (const updatetest::RecordingBrowser& browser, bool everyProgramFailsToStart)
{
    int fds[2];

    if (::pipe (fds) != 0)
        return "no pipe";

    const auto pid = ::fork();

    if (pid == 0)
    {
        ::close (fds[0]);
        exitHandlerReport = fds[1];
        std::atexit (reportExitHandler);

        // An environment larger than the system takes makes every exec fail
        // with E2BIG, as an over-long address did.
        if (everyProgramFailsToStart)
            ::setenv ("VORLANE_TEST_OVERSIZED", std::string (256 * 1024, 'x').c_str(), 1);

        openUpdateUrl ("https://hvtx.example/vorlane");

        for (int i = 0; i < 500 && browser.launches().isEmpty() && ! everyProgramFailsToStart; ++i)
            ::usleep (10 * 1000);

        ::usleep (300 * 1000); // time for the launcher to finish

        int children = 0;

        for (;;)
        {
            const auto child = ::waitpid (-1, nullptr, WNOHANG);

            if (child == 0)
            {
                ++children;
                break;
            }                     // still running
            if (child < 0) break; // no children left
            ++children;           // a zombie, reaped only now
        }

        const auto line = "children " + std::to_string (children) + " launches "
                          + std::to_string (browser.launches().size()) + "\n";
        [[maybe_unused]] const auto written = ::write (fds[1], line.data(), line.size());
        ::_exit (0);
    }

    ::close (fds[1]);

    if (pid < 0)
    {
        ::close (fds[0]);
        return "no fork";
    }

    // Everything the copy and any process it started wrote, up to the moment
    // the last of them closes the pipe.
    std::string report;
    char buffer[256];
    pollfd p { fds[0], POLLIN, 0 };

    while (::poll (&p, 1, 10000) > 0)
    {
        const auto n = ::read (fds[0], buffer, sizeof (buffer));

        if (n <= 0)
            break;

        report.append (buffer, static_cast<size_t> (n));
    }

    ::close (fds[0]);
    ::waitpid (pid, nullptr, 0);
    return report;
}
} // namespace

TEST (UpdatePopup, DownloadLeavesNoChildProcessAndAFailedLaunchRunsNoExitHandler)
{
    {
        updatetest::RecordingBrowser browser;
        EXPECT_EQ (downloadInCopyOfThisProcess (browser, false), "children 0 launches 1\n");
    }

    {
        updatetest::RecordingBrowser browser;
        EXPECT_EQ (downloadInCopyOfThisProcess (browser, true), "children 0 launches 0\n");
    }
}

namespace
{
// What a host may have set up: SIGPIPE ignored (as network code does), a
// signal blocked on the message thread, and a listening socket without
// close-on-exec. All undone on destruction.
class HostLikeProcessState
{
public:
    HostLikeProcessState()
    {
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset (&ignore.sa_mask);
        ::sigaction (SIGPIPE, &ignore, &savedPipeAction);

        sigset_t usr1;
        sigemptyset (&usr1);
        sigaddset (&usr1, SIGUSR1);
        ::pthread_sigmask (SIG_BLOCK, &usr1, &savedMask);

        listener = ::socket (AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);

        if (::bind (listener, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0 || ::listen (listener, 1) != 0)
            ADD_FAILURE() << "no listening socket";
    }

    ~HostLikeProcessState()
    {
        ::close (listener);
        ::pthread_sigmask (SIG_SETMASK, &savedMask, nullptr);
        ::sigaction (SIGPIPE, &savedPipeAction, nullptr);
    }

private:
    struct sigaction savedPipeAction = {};
    sigset_t savedMask {};
    int listener = -1;
};

// Points this process's standard error at a file for its lifetime.
class StandardErrorToFile
{
public:
    explicit StandardErrorToFile (const juce::File& file)
        : saved (::fcntl (2, F_DUPFD_CLOEXEC, 3))
    {
        const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ::dup2 (fd, 2);
        ::close (fd);
    }

    ~StandardErrorToFile()
    {
        ::dup2 (saved, 2);
        ::close (saved);
    }

private:
    int saved;
};

void downloadAndWaitForTheBrowser (const updatetest::RecordingBrowser& browser)
{
    StandInEditor editor (620, 420);
    show (editor);
    click (*editor.notice(), "Download");
    ASSERT_TRUE (updatetest::pumpMessagesUntil ([&] { return closed (editor); }, 5000));
    ASSERT_TRUE (updatetest::pumpMessagesUntil ([&] { return browser.launches().size() == 1; }, 5000));
}
} // namespace

// The browser may outlive the host: a descriptor it inherited (such as a
// listening socket) would stay open after the host quits, and a signal the
// host ignores or blocks would stay so in the browser.
TEST (UpdatePopup, TheBrowserStartsWithOnlyStandardDescriptorsAndDefaultSignals)
{
    updatetest::RecordingBrowser browser;

    {
        HostLikeProcessState hostState;
        downloadAndWaitForTheBrowser (browser);
    }

    EXPECT_EQ (browser.descriptors().joinIntoString ("\n"), "0 -> /dev/null\n1 -> /dev/null\n2 -> /dev/null");
    EXPECT_EQ (browser.statusField ("SigIgn"), "0000000000000000");
    // dash empties its signal mask when it starts, so a blocked signal shows
    // here only where /bin/sh is a shell that keeps the mask it was given.
    EXPECT_EQ (browser.statusField ("SigBlk"), "0000000000000000");
}

TEST (UpdatePopup, ALaunchWhereNoBrowserIsInstalledPrintsNothing)
{
    if (juce::File ("/etc/alternatives/x-www-browser").exists())
        GTEST_SKIP() << "a browser is installed here";

    // The launcher's last program: when it runs, every one before it has failed.
    updatetest::RecordingBrowser browser ("konqueror", true);
    juce::TemporaryFile errors;

    {
        StandardErrorToFile redirect (errors.getFile());
        downloadAndWaitForTheBrowser (browser);
    }

    EXPECT_EQ (browser.launches().size(), 1);
    EXPECT_EQ (errors.getFile().loadFileAsString(), "");
}
#endif
