#pragma once

// A host window for a plug-in's editor view: the native parent window, the
// IPlugFrame that the view asks to resize it, and on Linux the host run loop
// (IRunLoop) through which the plug-in's event handlers and timers are served.

#include "pluginterfaces/gui/iplugview.h"

#include <chrono>
#include <string>
#include <vector>

namespace vhost
{
class EditorWindow : public Steinberg::IPlugFrame
#if ! defined(_WIN32)
    ,
                     public Steinberg::Linux::IRunLoop
#endif
{
public:
    EditorWindow (int width, int height);
    virtual ~EditorWindow();

    bool isValid() const;
    void* nativeHandle() const;
    static Steinberg::FIDString platformType();

    // Resizes the native window, as a host does before telling the view.
    void setSize (int width, int height);

    // Serves the window's and the plug-in's events for this long.
    void pump (int milliseconds);

    struct Pixels
    {
        int width = 0, height = 0;
        std::vector<unsigned char> rgb; // 3 bytes a pixel, rows top to bottom

        bool isEmpty() const { return rgb.empty(); }
        unsigned rgbAt (int x, int y) const;
    };

    // What the screen shows of the window; empty where the platform gives no read-back.
    Pixels capture();

    int resizeRequests = 0;

    // IPlugFrame
    Steinberg::tresult PLUGIN_API resizeView (Steinberg::IPlugView* view, Steinberg::ViewRect* newSize) override;

#if ! defined(_WIN32)
    // IRunLoop
    Steinberg::tresult PLUGIN_API registerEventHandler (Steinberg::Linux::IEventHandler* handler,
                                                        Steinberg::Linux::FileDescriptor fd) override;
    Steinberg::tresult PLUGIN_API unregisterEventHandler (Steinberg::Linux::IEventHandler* handler) override;
    Steinberg::tresult PLUGIN_API registerTimer (Steinberg::Linux::ITimerHandler* handler,
                                                 Steinberg::Linux::TimerInterval milliseconds) override;
    Steinberg::tresult PLUGIN_API unregisterTimer (Steinberg::Linux::ITimerHandler* handler) override;

    size_t numEventHandlers() const { return fdHandlers.size(); }
#endif

    // FUnknown: the window lives on the host's stack; counting never deletes it.
    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    EditorWindow (const EditorWindow&) = delete;
    EditorWindow& operator= (const EditorWindow&) = delete;

private:
    struct Native;
    Native* native = nullptr;

#if ! defined(_WIN32)
    using Clock = std::chrono::steady_clock;

    struct FdHandler
    {
        Steinberg::Linux::IEventHandler* handler;
        int fd;
    };

    struct TimerEntry
    {
        Steinberg::Linux::ITimerHandler* handler;
        Clock::duration interval;
        Clock::time_point due;
    };

    std::vector<FdHandler> fdHandlers;
    std::vector<TimerEntry> timers;

    void serveRunLoopOnce (Clock::duration maxWait);
#endif
};

// Writes the pixels as a PNG file named <name>.png; returns the path written,
// or "" when there is nothing to write or the file cannot be written.
std::string saveScreenshot (const EditorWindow::Pixels& pixels, const std::string& directory,
                            const std::string& name);
} // namespace vhost
