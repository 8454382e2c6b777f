// The update check end to end with the shipped module: each opening of the
// editor view asks the feed server once, a newer version puts the notice over
// the editor, the same version shows nothing, and closing the view while the
// notice shows is clean.
//
// Explicit only: it needs the feed server and name resolution that
// tests/update/run-update-notice-test.sh sets up, which hands over the
// server's directory in VORLANE_FEED_DIR and the Host header the request must
// carry in VORLANE_FEED_HOST.

#include "HostEditorWindow.h"
#include "HostPlugin.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

using namespace Steinberg;

#if ! defined(_WIN32)
namespace
{
constexpr unsigned backgroundRgb = 0x1f1f1f;
constexpr unsigned outlineRgb = 0xededed;
constexpr unsigned foregroundRgb = 0xe8e8e8;

// The notice sits at (110, 90, 400, 240) in the 620 x 420 editor; its Download
// button at (272, 188, 104, 28) within it.
constexpr int noticeX = 110, noticeY = 90, noticeW = 400, noticeH = 240;
constexpr int downloadX = noticeX + 272, downloadY = noticeY + 188;

struct Probe
{
    int x, y;
    unsigned rgb;
    const char* what;
};

// Points that only the notice paints in these colours: its outline midway
// along each side, its background in the side margins, and the Download pill
// beside and above its text.
const Probe noticeProbes[] = {
    { noticeX + noticeW / 2, noticeY, outlineRgb, "outline top" },
    { noticeX + noticeW / 2, noticeY + noticeH - 1, outlineRgb, "outline bottom" },
    { noticeX, noticeY + noticeH / 2, outlineRgb, "outline left" },
    { noticeX + noticeW - 1, noticeY + noticeH / 2, outlineRgb, "outline right" },
    { noticeX + 12, noticeY + noticeH / 2, backgroundRgb, "background left margin" },
    { noticeX + noticeW - 12, noticeY + 40, backgroundRgb, "background right margin" },
    { downloadX + 14, downloadY + 14, foregroundRgb, "Download pill left" },
    { downloadX + 104 - 14, downloadY + 14, foregroundRgb, "Download pill right" },
    { downloadX + 52, downloadY + 4, foregroundRgb, "Download pill top" },
};

std::string hex (unsigned rgb)
{
    std::ostringstream s;
    s << std::hex << std::setw (6) << std::setfill ('0') << rgb;
    return s.str();
}

// The probes that do not show the notice's colour, described; empty when the
// notice shows.
std::string noticeMismatches (const vhost::EditorWindow::Pixels& pixels)
{
    if (pixels.width != 620 || pixels.height != 420)
        return "capture is " + std::to_string (pixels.width) + "x" + std::to_string (pixels.height);

    std::string out;

    for (const auto& p : noticeProbes)
        if (pixels.rgbAt (p.x, p.y) != p.rgb)
            out += std::string (out.empty() ? "" : "; ") + p.what + " at (" + std::to_string (p.x) + ","
                   + std::to_string (p.y) + ") is " + hex (pixels.rgbAt (p.x, p.y)) + " not " + hex (p.rgb);

    return out;
}

bool noticeRegionEqual (const vhost::EditorWindow::Pixels& a, const vhost::EditorWindow::Pixels& b)
{
    if (a.width != b.width || a.height != b.height || a.width < noticeX + noticeW || a.height < noticeY + noticeH)
        return false;

    for (int y = noticeY; y < noticeY + noticeH; ++y)
        for (int x = noticeX; x < noticeX + noticeW; ++x)
            if (a.rgbAt (x, y) != b.rgbAt (x, y))
                return false;

    return true;
}

std::vector<std::string> loggedRequests (const std::string& dir)
{
    std::ifstream log (dir + "/request-lines.log");
    std::vector<std::string> lines;

    for (std::string line; std::getline (log, line);)
        lines.push_back (line);

    return lines;
}

// The feed the server gives from the next request on.
void writeFeed (const std::string& dir, const std::string& json)
{
    const auto tmp = dir + "/latest.body.tmp";
    std::ofstream (tmp) << json;
    std::rename (tmp.c_str(), (dir + "/latest.body").c_str());
}

// Serves the window until the server has logged this many requests.
bool pumpUntilRequests (vhost::EditorWindow& window, const std::string& dir, size_t count, double seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double> (seconds);

    while (loggedRequests (dir).size() < count)
    {
        if (std::chrono::steady_clock::now() > end)
            return false;

        window.pump (20);
    }

    return true;
}
} // namespace

HOST_CHECK_EXPLICIT (updateNotice)
{
    const char* dirVariable = std::getenv ("VORLANE_FEED_DIR");
    const char* hostVariable = std::getenv ("VORLANE_FEED_HOST");
    HOST_REQUIRE (dirVariable != nullptr && hostVariable != nullptr);
    const std::string dir = dirVariable;
    const std::string expectedRequest = "https GET /vorlane/latest.json HTTP/1.1 host=" + std::string (hostVariable);

    vhost::PluginInstance plugin (ctx.factory);
    HOST_REQUIRE (plugin.isValid());

    vhost::EditorWindow window (620, 420);
    HOST_REQUIRE (window.isValid());
    const auto platform = vhost::EditorWindow::platformType();

    const auto open = [&] {
        auto* view = plugin.controller->createView (Vst::ViewType::kEditor);

        if (view != nullptr)
        {
            view->setFrame (&window);

            if (view->attached (window.nativeHandle(), platform) != kResultTrue)
            {
                view->release();
                view = nullptr;
            }
        }

        return view;
    };

    const auto close = [&] (IPlugView* view) {
        HOST_EXPECT (view->removed() == kResultTrue);
        view->setFrame (nullptr);
        window.pump (100);
        HOST_EXPECT_EQ (view->release(), 0u);
        window.pump (100);
    };

    writeFeed (dir, R"({"version": "1.0.1", "url": "https://hvtx.example/download",)"
                    R"( "notes": "Smoother sync at high tempos.\nLower idle load."})");

    // A newer version: each opening asks once and shows the notice.
    for (size_t opening = 1; opening <= 2; ++opening)
    {
        const auto start = std::chrono::steady_clock::now();
        auto* view = open();
        HOST_REQUIRE (view != nullptr);

        HOST_EXPECT (pumpUntilRequests (window, dir, opening, 10.0));
        const auto asked = std::chrono::steady_clock::now();

        // The answer is posted to the message thread; the notice follows.
        auto pixels = window.capture();

        while (! noticeMismatches (pixels).empty() && std::chrono::steady_clock::now() - asked < std::chrono::seconds (5))
        {
            window.pump (50);
            pixels = window.capture();
        }

        const auto mismatches = noticeMismatches (pixels);
        ++ctx.expectations;

        if (! mismatches.empty())
            ctx.fail ("no update notice over the editor: " + mismatches, __FILE__, __LINE__);

        HOST_EXPECT_EQ (pixels.rgbAt (3, 3), backgroundRgb); // the editor still shows around it

        std::printf ("  opening %zu: request after %.2f s, notice after %.2f s\n", opening,
                     std::chrono::duration<double> (asked - start).count(),
                     std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count());

        if (opening == 1)
        {
            const auto path = vhost::saveScreenshot (pixels, ctx.artefactDir, "editor-update-notice");
            HOST_EXPECT (! path.empty());

            if (! path.empty())
                std::printf ("  screenshot %s\n", path.c_str());
        }

        // Closed while the notice shows: the notice goes with the editor.
        close (view);
    }

    // No further request comes from either closed editor.
    window.pump (1000);
    HOST_EXPECT_EQ (loggedRequests (dir).size(), size_t (2));

    // The same version: asked once, nothing shown.
    writeFeed (dir, R"({"version": "1.0.0", "url": "https://hvtx.example/download", "notes": "Current."})");
    {
        auto* view = open();
        HOST_REQUIRE (view != nullptr);
        window.pump (400);
        const auto early = window.capture();

        HOST_EXPECT (pumpUntilRequests (window, dir, 3, 10.0));
        // A loopback answer takes well under a second; a notice would be up by then.
        window.pump (2000);
        const auto late = window.capture();

        HOST_EXPECT (! noticeMismatches (late).empty());

        for (const auto& p : noticeProbes)
            if (p.rgb != backgroundRgb)
                HOST_EXPECT (late.rgbAt (p.x, p.y) != p.rgb);

        HOST_EXPECT (noticeRegionEqual (early, late));

        const auto path = vhost::saveScreenshot (late, ctx.artefactDir, "editor-update-same-version");

        if (! path.empty())
            std::printf ("  screenshot %s\n", path.c_str());

        close (view);
    }

    const auto requests = loggedRequests (dir);
    HOST_EXPECT_EQ (requests.size(), size_t (3));

    for (const auto& line : requests)
        HOST_EXPECT_EQ (line, expectedRequest);
}
#endif
