// The update check against a real feed server on 127.0.0.1, over plain HTTP
// and over HTTPS with a test CA that only this process trusts.

#include "UpdateTestSupport.h"

#include "update/UpdateCheck.h"
#include "update/FeedRequest.h"
#include "update/UpdateCheckWorker.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using updatetest::FeedServer;

namespace
{
struct Offer
{
    juce::String version, url, notes;
};

std::vector<Offer> check (const juce::URL& feed)
{
    std::vector<Offer> offers;
    runUpdateCheck (feed, "1.0.0", [&] (const juce::String& v, const juce::String& u, const juce::String& n) { offers.push_back ({ v, u, n }); });
    return offers;
}

struct FeedCase
{
    const char* name;
    int status;
    juce::String body;
    bool posts;
    juce::String version, url, notes; // what a posted request carries
};

juce::String paddedFeed (int totalBytes)
{
    const juce::String head = R"({"version":"2.0.0","url":"https://hvtx.example/get","pad":")";
    const juce::String tail = "\"}";
    return head + juce::String::repeatedString ("x", totalBytes - head.length() - tail.length()) + tail;
}

FeedCase ends (const char* name, int status, const juce::String& body)
{
    return { name, status, body, false, {}, {}, {} };
}

juce::String repeated (const char* text, int times)
{
    return juce::String::repeatedString (text, times);
}

// A newer feed with one more member whose value is the given JSON.
juce::String feedWith (const juce::String& extraValue)
{
    return R"({"version":"2.0","url":"u","x":)" + extraValue + "}";
}

std::vector<FeedCase> feedCases()
{
    const juce::String dl = "https://hvtx.example/vorlane/download";

    return {
        { "newer", 200, R"({"version":"1.0.1","url":"https://hvtx.example/vorlane/download","notes":"Fixes and more"})",
          true, "1.0.1", dl, "Fixes and more" },
        { "noNotes", 200, R"({"version":"1.2","url":"https://hvtx.example/vorlane/download"})", true, "1.2", dl, "" },
        { "otherMembers", 200, R"({"channel":"stable","version":"3","url":"u","notes":"n","size":7})", true, "3", "u", "n" },
        ends ("equal", 200, R"({"version":"1.0.0","url":"https://hvtx.example/"})"),
        ends ("equalLonger", 200, R"({"version":"1.0.0.0","url":"https://hvtx.example/"})"),
        ends ("older", 200, R"({"version":"0.9.9","url":"https://hvtx.example/"})"),
        ends ("errorHtml", 404, "<html><body><h1>Not Found</h1></body></html>"),
        { "errorWithFeed", 500, R"({"version":"2.0","url":"https://hvtx.example/x","notes":"n"})",
          true, "2.0", "https://hvtx.example/x", "n" },
        ends ("invalidJson", 200, R"({"version":"2.0","url":)"),
        ends ("emptyBody", 200, ""),
        ends ("topLevelArray", 200, R"([{"version":"2.0","url":"https://hvtx.example/"}])"),
        ends ("topLevelString", 200, R"("2.0")"),
        ends ("topLevelNull", 200, "null"),
        ends ("versionMissing", 200, R"({"url":"https://hvtx.example/"})"),
        ends ("versionNull", 200, R"({"version":null,"url":"https://hvtx.example/"})"),
        ends ("versionEmpty", 200, R"({"version":"","url":"https://hvtx.example/"})"),
        ends ("versionSpaces", 200, R"({"version":"   ","url":"https://hvtx.example/"})"),
        { "versionNumber", 200, R"({"version":2,"url":"u"})", true, "2", "u", "" },
        { "versionJsonNumber110", 200, R"({"version":1.10,"url":"u"})", true, "1.1", "u", "" },
        ends ("versionTrue", 200, R"({"version":true,"url":"u"})"),
        ends ("versionObject", 200, R"({"version":{"major":9},"url":"u"})"),
        ends ("versionArray", 200, R"({"version":[9],"url":"u"})"),
        ends ("urlMissing", 200, R"({"version":"2.0"})"),
        ends ("urlNull", 200, R"({"version":"2.0","url":null})"),
        ends ("urlEmpty", 200, R"({"version":"2.0","url":""})"),
        { "urlSpaces", 200, R"({"version":"2.0","url":"  "})", true, "2.0", "  ", "" },
        { "urlNumber", 200, R"({"version":"2.0","url":5})", true, "2.0", "5", "" },
        { "urlFalse", 200, R"({"version":"2.0","url":false})", true, "2.0", "0", "" },
        { "notesNumber", 200, R"({"version":"2.0","url":"u","notes":3})", true, "2.0", "u", "3" },
        ends ("versionCase", 200, R"({"Version":"2.0","url":"https://hvtx.example/"})"),
        ends ("urlCase", 200, R"({"version":"2.0","URL":"https://hvtx.example/"})"),
        { "atSizeLimit", 200, paddedFeed (maxUpdateFeedBytes), true, "2.0.0", "https://hvtx.example/get", "" },
        ends ("overSizeLimit", 200, paddedFeed (maxUpdateFeedBytes + 1)),

        // Nesting: the feed is one flat object, so a few levels are plenty;
        // deeper answers end the check without reaching the recursive parser.
        { "nestedAtBound", 200, feedWith (repeated ("[", 7) + repeated ("]", 7)), true, "2.0", "u", "" },
        ends ("nestedOverBound", 200, feedWith (repeated ("[", 8) + repeated ("]", 8))),
        ends ("deepArrays", 200, repeated ("[", 60000)),
        ends ("deepObjects", 200, repeated (R"({"a":)", 13000)),
        ends ("deepInsideFeed", 200, feedWith (repeated ("[", 60000))),
        ends ("deepObjectsClosed", 200, feedWith (repeated (R"({"a":)", 6000) + "1" + repeated ("}", 6000))),
        // Brackets inside strings are text, with escapes honoured.
        { "bracketsInStrings", 200, R"({"version":"2.0","url":"u","notes":")" + repeated ("[{", 30000) + "\"}",
          true, "2.0", "u", repeated ("[{", 30000) },
        { "escapedQuotes", 200, R"({"version":"2.0","url":"u","notes":"\"[[[[[[[[[[\\"})", true, "2.0", "u", "\"[[[[[[[[[[\\" },
        // The framework's parser takes a sign followed by any character as a
        // number, so a quote after a sign opens no string for it: a check that
        // reads quotes as strings would miss every bracket after one.
        ends ("signThenQuote", 200, R"([-",)" + repeated ("[", 60000)),
        ends ("signThenSingleQuote", 200, "[-'," + repeated ("[", 60000)),
        ends ("signSpacesThenQuote", 200, R"([-  ",)" + repeated ("[", 60000)),
        ends ("signThenQuoteInFeed", 200, feedWith (R"(-","deep":)" + repeated ("[", 60000))),
        // Only strict JSON reaches the parser; the framework's parser would
        // also take single quotes, a trailing comma or text after the object.
        ends ("singleQuotedBrackets", 200, feedWith ("['[[[[[[[[[[\\'[[[[']")),
        ends ("singleQuotedDoubleQuote", 200, feedWith (R"(['"',)" + repeated ("[", 60000))),
        ends ("singleQuotedVersion", 200, R"({"version":'2.0',"url":"u"})"),
        ends ("trailingComma", 200, R"({"version":"2.0","url":"u",})"),
        ends ("textAfterObject", 200, R"({"version":"2.0","url":"u"} x)"),
        { "surroundingWhitespace", 200, " \r\n\t{\"version\":\"2.0\",\"url\":\"u\"}\n", true, "2.0", "u", "" },
        // The framework drops a UTF-8 byte order mark before parsing, and so
        // does the check.
        { "byteOrderMark", 200, juce::String::charToString (0xfeff) + R"({"version":"2.0","url":"u"})", true, "2.0", "u", "" },
    };
}

class UpdateFeed : public ::testing::TestWithParam<FeedServer::Mode>
{
protected:
    void SetUp() override
    {
        server = std::make_unique<FeedServer> (GetParam());
        ASSERT_TRUE (server->isRunning());
    }

    std::unique_ptr<FeedServer> server;
};

std::string modeName (const ::testing::TestParamInfo<FeedServer::Mode>& info)
{
    return info.param == FeedServer::Mode::https ? "Https" : "Http";
}

// HTTPS only where the wrapper that trusts a test CA has set it up.
std::vector<FeedServer::Mode> schemes()
{
    if (FeedServer::httpsAvailable())
        return { FeedServer::Mode::http, FeedServer::Mode::https };

    return { FeedServer::Mode::http };
}
} // namespace

namespace updatetest
{
void PrintTo (FeedServer::Mode mode, std::ostream* os)
{
    *os << (mode == FeedServer::Mode::https ? "https" : "http");
}
} // namespace updatetest

TEST_P (UpdateFeed, AnswersAndWhatTheyPost)
{
    for (const auto& c : feedCases())
        server->addFeed (c.name, c.body, c.status);

    for (const auto& c : feedCases())
    {
        SCOPED_TRACE (c.name);
        const auto offers = check (server->feedUrl (c.name));

        if (! c.posts)
        {
            EXPECT_TRUE (offers.empty());
            continue;
        }

        ASSERT_EQ (offers.size(), 1u);
        EXPECT_EQ (offers[0].version, c.version);
        EXPECT_EQ (offers[0].url, c.url);
        EXPECT_EQ (offers[0].notes, c.notes);
    }

    // Every answer really came from the server: nothing was skipped.
    EXPECT_EQ (server->requestLog().size(), static_cast<int> (feedCases().size()));
}

TEST_P (UpdateFeed, NestedObjectUrlBecomesText)
{
    server->addFeed ("urlObject", R"({"version":"2.0","url":{"href":"x"}})");
    const auto offers = check (server->feedUrl ("urlObject"));
    ASSERT_EQ (offers.size(), 1u);
    EXPECT_TRUE (offers[0].url.startsWith ("Object 0x")) << offers[0].url;
}

TEST_P (UpdateFeed, ServerThatNeverAnswersEndsWithinTheTimeOut)
{
    const auto start = juce::Time::getMillisecondCounterHiRes();
    const auto offers = check (server->hangingUrl());
    const auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;

    EXPECT_TRUE (offers.empty());
    EXPECT_EQ (server->requestLog().size(), 1);
    // The 5 s time-out, not forever (a generous margin for a loaded machine).
    EXPECT_LT (elapsed, 20000.0);
}

// Shutdown and a quitting host end a check by cancelling its request. The
// server holds the request for good and the time-out here is ten minutes: only
// the cancellation can end it (ctest's time-out would fail a request that
// waited). Once cancelled, a request never asks the network again.
TEST_P (UpdateFeed, CancellingEndsARequestInFlightAndEveryLaterOne)
{
    server->addFeed ("newer", R"({"version":"2.0","url":"u"})");
    constexpr int tenMinutes = 10 * 60 * 1000;
    FeedRequest request;
    bool answered = true;

    std::thread check ([&] {
        FeedRequest::Answer answer;
        answered = request.perform (server->hangingUrl(), tenMinutes, 1024, answer);
    });

    const auto asked = [&] { return server->requestLog().size() == 1; };

    for (int i = 0; i < 1000 && ! asked(); ++i)
        juce::Thread::sleep (10);

    EXPECT_TRUE (asked());
    request.cancel();
    check.join();
    EXPECT_FALSE (answered);

    FeedRequest::Answer answer;
    EXPECT_FALSE (request.perform (server->feedUrl ("newer"), tenMinutes, 1024, answer));
    EXPECT_EQ (server->requestLog().size(), 1);
}

TEST_P (UpdateFeed, StartingACheckDoesNotWaitForTheNetwork)
{
    updatetest::StandInEditor editor (620, 420);

    const auto start = juce::Time::getMillisecondCounterHiRes();
    startUpdateCheck (server->hangingUrl(), "1.0.0", &editor);
    const auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;

    // The server holds the request for good; waiting for it would take seconds.
    EXPECT_LT (elapsed, 1000.0);

    // The editor stays usable meanwhile: its messages are handled.
    bool handled = false;
    juce::MessageManager::callAsync ([&] { handled = true; });
    EXPECT_TRUE (updatetest::pumpMessagesUntil ([&] { return handled; }, 1000));
    EXPECT_EQ (editor.numNotices(), 0);
}

TEST_P (UpdateFeed, NewerVersionShowsOneNoticeOverTheEditor)
{
    server->addFeed ("newer", R"({"version":"1.1.0","url":"https://hvtx.example/","notes":"n"})");
    updatetest::StandInEditor editor (620, 420);

    startUpdateCheck (server->feedUrl ("newer"), "1.0.0", &editor);

    ASSERT_TRUE (updatetest::pumpMessagesUntil ([&] { return editor.numNotices() > 0; }, 15000));
    updatetest::pumpMessagesFor (200);
    EXPECT_EQ (editor.numNotices(), 1);
    EXPECT_EQ (editor.notice()->getBounds(), juce::Rectangle<int> (110, 90, 400, 240));
    EXPECT_TRUE (editor.notice()->isCurrentlyModal());
}

TEST_P (UpdateFeed, EditorClosedBeforeTheAnswerShowsNothing)
{
    server->addFeed ("newer", R"({"version":"1.1.0","url":"https://hvtx.example/"})");
    auto editor = std::make_unique<updatetest::StandInEditor> (620, 420);

    startUpdateCheck (server->feedUrl ("newer"), "1.0.0", editor.get());
    editor.reset();

    ASSERT_TRUE (updatetest::pumpMessagesUntil ([&] { return server->requestLog().size() == 1; }, 15000));
    updatetest::pumpMessagesFor (500);
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
}

// Redirects are followed only from HTTPS to HTTPS, at most five in a row; any
// other redirect ends the check like a failed request. Over plain HTTP (the
// Http variant) nothing is followed at all. Each followed chain ends at
// /feed/target, a newer feed; every redirect answer itself carries a newer
// feed (9.9.9) as its body, which must never be read.
TEST_P (UpdateFeed, RedirectsAreFollowedOnlyToHttps)
{
    const bool https = GetParam() == FeedServer::Mode::https;
    FeedServer plain (FeedServer::Mode::http); // answers a newer version to anyone redirected to it
    ASSERT_TRUE (plain.isRunning());
    plain.addFeed ("target", R"({"version":"3.0","url":"http://hvtx.example/plain"})");

    const auto origin = server->origin();
    const auto hostAndPort = origin.fromFirstOccurrenceOf ("://", false, false);
    server->addFeed ("target", R"({"version":"2.0.0","url":"https://hvtx.example/get"})");

    // chain1 -> chain2 -> ... -> chain5 -> target: five redirects.
    for (int i = 1; i <= 5; ++i)
        server->addRedirect ("chain" + juce::String (i), 302,
                             i == 5 ? "/feed/target" : "/feed/chain" + juce::String (i + 1));

    struct RedirectCase
    {
        const char* name;
        int status;
        juce::String location;
        bool followed; // over HTTPS
        int requests;  // to this server, when followed over HTTPS
    };

    const RedirectCase cases[] = {
        { "absolute302", 302, origin + "/feed/target", true, 2 },
        { "absolute301", 301, origin + "/feed/target", true, 2 },
        { "absolute303", 303, origin + "/feed/target", true, 2 },
        { "absolute307", 307, origin + "/feed/target", true, 2 },
        { "absolute308", 308, origin + "/feed/target", true, 2 },
        { "upperCaseScheme", 302, "HTTPS://" + hostAndPort + "/feed/target", true, 2 },
        { "rootRelative", 302, "/feed/target", true, 2 },
        { "pathRelative", 302, "target", true, 2 },
        { "dotSegments", 302, "../feed/./x/../target", true, 2 },
        { "schemeRelative", 302, "//" + hostAndPort + "/feed/target", true, 2 },
        { "fiveRedirects", 302, "/feed/chain2", true, 6 },
        { "sixRedirects", 302, "/feed/chain1", false, 6 },
        { "loop", 302, "/feed/loop", false, 6 },
        { "toHttp", 302, "http://" + plain.origin().fromFirstOccurrenceOf ("://", false, false) + "/feed/target", false, 1 },
        { "toFtp", 302, "ftp://" + hostAndPort + "/feed/target", false, 1 },
        { "toFile", 302, "file:///etc/hostname", false, 1 },
        { "noLocation", 302, {}, false, 1 },
        { "emptyLocation", 302, " ", false, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto before = server->requestLog().size();

        if (c.location.isEmpty())
            server->addFeed (c.name, R"({"version":"9.9.9","url":"https://hvtx.example/redirect-body"})", c.status);
        else
            server->addRedirect (c.name, c.status, c.location);

        const auto offers = check (server->feedUrl (c.name));
        const auto requests = server->requestLog().size() - before;

        if (https && c.followed)
        {
            EXPECT_EQ (offers.size(), 1u);
            EXPECT_TRUE (! offers.empty() && offers[0].version == "2.0.0");
            EXPECT_EQ (requests, c.requests);
        }
        else
        {
            EXPECT_TRUE (offers.empty());
            EXPECT_LE (requests, https ? c.requests : 1);
        }
    }

    // The plain server was never asked.
    EXPECT_TRUE (plain.requestLog().isEmpty());
}

INSTANTIATE_TEST_SUITE_P (Scheme, UpdateFeed,
                          ::testing::ValuesIn (schemes()), modeName);

// The feed is asked over HTTPS with the peer verified against the system's
// certificates: a server that no trusted CA vouches for never gets the request.
TEST (UpdateFeedUntrusted, ServerWithAnUntrustedCertificateNeverGetsTheRequest)
{
    if (! FeedServer::httpsAvailable())
        GTEST_SKIP() << "needs the wrapper that makes the test certificates";

    FeedServer server (FeedServer::Mode::untrustedHttps);
    ASSERT_TRUE (server.isRunning());
    server.addFeed ("newer", R"({"version":"2.0","url":"https://hvtx.example/"})");

    EXPECT_TRUE (check (server.feedUrl ("newer")).empty());
    EXPECT_TRUE (server.requestLog().isEmpty());
}

TEST (UpdateFeedWithoutServer, NoServerEndsTheCheckQuietly)
{
    const auto offers = check (juce::URL ("http://127.0.0.1:" + juce::String (updatetest::unusedLocalPort())
                                          + "/vorlane/latest.json"));
    EXPECT_TRUE (offers.empty());
}
