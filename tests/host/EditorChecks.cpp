// The editor view as a host drives it: created, attached to a real window,
// resized within and beyond its limits, closed and opened again.

#include "HostEditorWindow.h"
#include "HostPlugin.h"

#include <cstdio>

using namespace Steinberg;

namespace
{
constexpr unsigned backgroundRgb = 0x1f1f1f;

std::string sizeName (int width, int height) { return "editor-" + std::to_string (width) + "x" + std::to_string (height); }
} // namespace

HOST_CHECK (editorView)
{
    vhost::PluginInstance plugin (ctx.factory);
    HOST_REQUIRE (plugin.isValid());

    vhost::EditorWindow window (620, 420);
    HOST_REQUIRE (window.isValid());
    const auto platform = vhost::EditorWindow::platformType();

    // Shows the view's current size on screen and keeps a picture of it.
    const auto screenshot = [&] (int width, int height) {
        auto pixels = window.capture();

        if (pixels.isEmpty())
            return; // this platform reads nothing back

        // A loaded machine may not have painted the new size yet: wait for the
        // background to show, within a bound.
        for (int waited = 0; waited < 5000; waited += 100)
        {
            if (pixels.width == width && pixels.height == height
                && pixels.rgbAt (width / 2, height / 2) == backgroundRgb && pixels.rgbAt (3, 3) == backgroundRgb)
                break;

            window.pump (100);
            pixels = window.capture();
        }

        HOST_EXPECT_EQ (pixels.width, width);
        HOST_EXPECT_EQ (pixels.height, height);
        // The editor's background, away from every control.
        HOST_EXPECT_EQ (pixels.rgbAt (width / 2, height / 2), backgroundRgb);
        HOST_EXPECT_EQ (pixels.rgbAt (3, 3), backgroundRgb);

        const auto path = vhost::saveScreenshot (pixels, ctx.artefactDir, sizeName (width, height));
        HOST_EXPECT (! path.empty());

        if (! path.empty())
            std::printf ("  screenshot %s\n", path.c_str());
    };

    for (int opening = 0; opening < 2; ++opening)
    {
        auto* view = plugin.controller->createView (Vst::ViewType::kEditor);
        HOST_REQUIRE (view != nullptr);

        // Only one editor at a time.
        auto* second = plugin.controller->createView (Vst::ViewType::kEditor);
        HOST_EXPECT (second == nullptr);

        if (second != nullptr)
            second->release();

        HOST_EXPECT (view->isPlatformTypeSupported (platform) == kResultTrue);
        HOST_EXPECT (view->setFrame (&window) == kResultTrue);
        HOST_REQUIRE (view->attached (window.nativeHandle(), platform) == kResultTrue);
#if ! defined(_WIN32)
        // JUCE 7 serves its messages through the host's run loop once attached.
        HOST_EXPECT (window.numEventHandlers() > 0);
#endif
        window.pump (400);

        ViewRect size;
        HOST_EXPECT (view->getSize (&size) == kResultTrue);
        HOST_EXPECT_EQ (size.getWidth(), 620);
        HOST_EXPECT_EQ (size.getHeight(), 420);
        HOST_EXPECT (view->canResize() == kResultTrue);

        if (opening == 0)
        {
            screenshot (620, 420);

            struct Request
            {
                int width, height;    // what the host asks for
                int expectW, expectH; // what the view accepts
                bool screenshot;
            };

            const Request requests[] = {
                { 930, 630, 930, 630, true },     // inside the limits, on the aspect ratio
                { 2000, 1500, 1240, 840, false }, // beyond the maximum (taller than the test screen)
                { 200, 100, 310, 210, true },     // below the minimum
            };

            for (const auto& r : requests)
            {
                ViewRect rect (0, 0, r.width, r.height);
                HOST_EXPECT (view->checkSizeConstraint (&rect) == kResultTrue);
                HOST_EXPECT_EQ (rect.getWidth(), r.expectW);
                HOST_EXPECT_EQ (rect.getHeight(), r.expectH);

                window.setSize (rect.getWidth(), rect.getHeight());
                HOST_EXPECT (view->onSize (&rect) == kResultTrue);
                window.pump (400);

                ViewRect now;
                HOST_EXPECT (view->getSize (&now) == kResultTrue);
                HOST_EXPECT_EQ (now.getWidth(), r.expectW);
                HOST_EXPECT_EQ (now.getHeight(), r.expectH);

                if (r.screenshot)
                    screenshot (r.expectW, r.expectH);
            }
        }

        HOST_EXPECT (view->removed() == kResultTrue);
        view->setFrame (nullptr);
        window.pump (100);
        HOST_EXPECT_EQ (view->release(), 0u);
        window.pump (100);

        // The next opening starts again at the design size.
        window.setSize (620, 420);
    }
}
