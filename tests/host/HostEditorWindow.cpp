/*
 * Provides a test host's top-level native window for a plug-in editor, built either for Win32 or
 * for X11. As the view's IPlugFrame it answers resize requests by resizing itself first and then
 * calling the view's onSize, counting each request with non-null arguments in resizeRequests. pump
 * has to be called for anything to happen: on Windows it dispatches queued messages, and on Linux
 * it drains the host's own X connection and then serves the file descriptors and timers the
 * plug-in registered through IRunLoop. capture reads back the on-screen part of the window as
 * top-to-bottom RGB bytes, and saveScreenshot writes such pixels to a PNG file.
 */
#include "HostEditorWindow.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include <png.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#endif

using namespace Steinberg;

namespace vhost
{
unsigned EditorWindow::Pixels::rgbAt (int x, int y) const
{
    // Pixel (x, y) starts at byte 3 * (y * width + x); for example, x = 2, y = 1 in a 4-wide image
    // starts at byte 18. The three bytes are packed as 0xRRGGBB. Nothing is bounds-checked, so x
    // and y must lie inside width and height.
    const auto* p = rgb.data() + 3 * (static_cast<size_t> (y) * static_cast<size_t> (width) + static_cast<size_t> (x));
    return (unsigned (p[0]) << 16) | (unsigned (p[1]) << 8) | unsigned (p[2]);
}

// Hands out this object as IPlugFrame for the FUnknown and IPlugFrame ids, and on Linux also as
// IRunLoop, so a view holding this frame can query it for the run loop. No reference is taken, in
// line with addRef returning 1.
tresult PLUGIN_API EditorWindow::queryInterface (const TUID iid, void** obj)
{
    if (FUnknownPrivate::iidEqual (iid, FUnknown::iid) || FUnknownPrivate::iidEqual (iid, IPlugFrame::iid))
    {
        *obj = static_cast<IPlugFrame*> (this);
        return kResultOk;
    }

#if ! defined(_WIN32)
    if (FUnknownPrivate::iidEqual (iid, Linux::IRunLoop::iid))
    {
        *obj = static_cast<Linux::IRunLoop*> (this);
        return kResultOk;
    }
#endif

    *obj = nullptr;
    return kNoInterface;
}

tresult PLUGIN_API EditorWindow::resizeView (IPlugView* view, ViewRect* newSize)
{
    // A null view or rect is refused before the window is touched. Otherwise the result is
    // whatever onSize returns, so a view that refuses the size still leaves the window resized and
    // the request counted.
    if (view == nullptr || newSize == nullptr)
        return kInvalidArgument;

    // As a host does: resize the window first, then tell the view its new size.
    ++resizeRequests;
    setSize (newSize->getWidth(), newSize->getHeight());
    return view->onSize (newSize);
}

#if defined(_WIN32)
//==============================================================================
struct EditorWindow::Native
{
    // Null when CreateWindowExW failed, which isValid reports.
    HWND window = nullptr;
};

namespace
{
const wchar_t* registerWindowClass()
{
    // The lambda runs only once per process, through the initialisation of a function-local
    // static. Every window shares the class, and its messages all go to DefWindowProcW.
    static const wchar_t* name = [] {
        WNDCLASSEXW wc {};
        wc.cbSize = sizeof (wc);
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW (nullptr);
        wc.hbrBackground = static_cast<HBRUSH> (GetStockObject (BLACK_BRUSH));
        wc.lpszClassName = L"VorlaneTestHostWindow";
        RegisterClassExW (&wc);
        // The wide literal has static storage, so the returned pointer stays valid after the
        // lambda returns.
        return wc.lpszClassName;
    }();

    return name;
}
} // namespace

EditorWindow::EditorWindow (int width, int height) : native (new Native)
{
    // A borderless, visible popup at the screen's top-left corner, so that its screen rectangle is
    // what capture copies.
    native->window = CreateWindowExW (0, registerWindowClass(), L"Vorlane test host", WS_POPUP | WS_VISIBLE,
                                      0, 0, width, height, nullptr, nullptr, GetModuleHandleW (nullptr), nullptr);
    // Dispatches the new window's first messages before the constructor returns.
    pump (50);
}

EditorWindow::~EditorWindow()
{
    // The Native block is freed even when creation failed.
    if (native->window != nullptr)
        DestroyWindow (native->window);

    delete native;
}

bool EditorWindow::isValid() const { return native->window != nullptr; }
void* EditorWindow::nativeHandle() const { return native->window; }
FIDString EditorWindow::platformType() { return kPlatformTypeHWND; }

void EditorWindow::setSize (int width, int height)
{
    // The flags keep the position and z-order and leave activation alone, so only the size
    // changes.
    SetWindowPos (native->window, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void EditorWindow::pump (int milliseconds)
{
    // The do-while always makes at least one pass, even for 0 ms. The 5 ms sleep in each pass can
    // carry pump past its deadline by about that much.
    const auto end = GetTickCount64() + static_cast<ULONGLONG> (milliseconds);

    do
    {
        MSG message;

        while (PeekMessageW (&message, nullptr, 0, 0, PM_REMOVE))
        {
            TranslateMessage (&message);
            DispatchMessageW (&message);
        }

        Sleep (5);
    } while (GetTickCount64() < end);
}

EditorWindow::Pixels EditorWindow::capture()
{
    Pixels pixels;
    RECT bounds {};

    if (! isValid() || ! GetWindowRect (native->window, &bounds))
        return pixels;

    // Only what the screen shows can be read back: the view is a child window
    // of the plug-in's own, drawn into the screen rather than into ours.
    const int width = std::min<int> (bounds.right, GetSystemMetrics (SM_CXSCREEN)) - bounds.left;
    // Only the far edges are clipped to the screen; for example, a window 1200 wide on a 1024-wide
    // screen yields 1024 columns.
    const int height = std::min<int> (bounds.bottom, GetSystemMetrics (SM_CYSCREEN)) - bounds.top;

    if (width <= 0 || height <= 0)
        return pixels;

    // Under Wine a resized view may still show parts of its old picture until
    // asked to paint: repaint the window and the plug-in's child windows now.
    RedrawWindow (native->window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    // Lets the paint messages posted by that redraw be handled before the screen is copied.
    pump (50);

    // The screen DC is the source, and the memory DC holds the DIB that receives the copy.
    auto* screen = GetDC (nullptr);
    auto* memory = CreateCompatibleDC (screen);

    BITMAPINFO info {};
    info.bmiHeader.biSize = sizeof (info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height; // rows top to bottom
    info.bmiHeader.biPlanes = 1;
    // A 32-bit BI_RGB DIB stores each pixel as blue, green, red and an unused byte, and the loop
    // below reorders these into RGB.
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;

    void* bits = nullptr;
    auto* bitmap = CreateDIBSection (screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);

    if (bitmap != nullptr && bits != nullptr)
    {
        auto* previous = SelectObject (memory, bitmap);

        // CAPTUREBLT also copies layered windows drawn over the area, so the result matches what
        // is shown.
        if (BitBlt (memory, 0, 0, width, height, screen, bounds.left, bounds.top, SRCCOPY | CAPTUREBLT))
        {
            // Finishes any batched GDI work before the DIB's memory is read directly.
            GdiFlush();
            const auto* bgra = static_cast<const unsigned char*> (bits);
            const auto count = static_cast<size_t> (width) * static_cast<size_t> (height);

            pixels.width = width;
            pixels.height = height;
            pixels.rgb.resize (count * 3);

            // The bytes are reordered per pixel, so 10, 20, 30, 0 in BGRA become 30, 20, 10.
            for (size_t i = 0; i < count; ++i)
            {
                pixels.rgb[3 * i] = bgra[4 * i + 2];
                pixels.rgb[3 * i + 1] = bgra[4 * i + 1];
                pixels.rgb[3 * i + 2] = bgra[4 * i];
            }
        }

        // The old bitmap is put back so the DIB is no longer selected into a DC when it is
        // deleted. If BitBlt failed, pixels stays empty.
        SelectObject (memory, previous);
    }

    if (bitmap != nullptr)
        DeleteObject (bitmap);

    DeleteDC (memory);
    ReleaseDC (nullptr, screen);
    return pixels;
}

#else
//==============================================================================
struct EditorWindow::Native
{
    Display* display = nullptr;
    // 0 when no window was created.
    Window window = 0;
};

namespace
{
// The plug-in installs its own lenient handler as well; without any, Xlib
// would end the process on the first harmless error.
int ignoreXError (Display*, XErrorEvent*) { return 0; }
} // namespace

EditorWindow::EditorWindow (int width, int height) : native (new Native)
{
    // Uses the display named by the environment. On failure the window stays 0, isValid reports
    // false, and nothing else is set up.
    native->display = XOpenDisplay (nullptr);

    if (native->display == nullptr)
        return;

    // The handler applies to the whole process and replaces any handler set before it.
    XSetErrorHandler (ignoreXError);
    const auto screen = DefaultScreen (native->display);
    native->window = XCreateSimpleWindow (native->display, RootWindow (native->display, screen), 0, 0,
                                          static_cast<unsigned> (width), static_cast<unsigned> (height), 0,
                                          BlackPixel (native->display, screen), BlackPixel (native->display, screen));
    XStoreName (native->display, native->window, "Vorlane test host");
    XMapWindow (native->display, native->window);
    // Sends the map request to the server before the first pump.
    XSync (native->display, False);
    pump (50);
}

EditorWindow::~EditorWindow()
{
    if (native->display != nullptr)
    {
        if (native->window != 0)
            XDestroyWindow (native->display, native->window);

        XCloseDisplay (native->display);
    }

    delete native;
}

bool EditorWindow::isValid() const { return native->display != nullptr && native->window != 0; }
// The X window id itself is passed through the pointer, as the X11 embed platform type expects.
void* EditorWindow::nativeHandle() const { return reinterpret_cast<void*> (native->window); }
FIDString EditorWindow::platformType() { return kPlatformTypeX11EmbedWindowID; }

void EditorWindow::setSize (int width, int height)
{
    // Both sides are raised to at least 1, since X rejects a zero-sized window.
    XResizeWindow (native->display, native->window, static_cast<unsigned> (std::max (1, width)),
                   static_cast<unsigned> (std::max (1, height)));
    // Makes the server apply the new size before resizeView calls the view's onSize.
    XSync (native->display, False);
}

tresult PLUGIN_API EditorWindow::registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd)
{
    if (handler == nullptr)
        return kInvalidArgument;

    // Each (handler, fd) pair gets its own entry, so one handler may watch several descriptors,
    // and registering twice adds a duplicate.
    fdHandlers.push_back ({ handler, fd });
    return kResultTrue;
}

tresult PLUGIN_API EditorWindow::unregisterEventHandler (Linux::IEventHandler* handler)
{
    // Drops every entry of the handler, whatever its fd. An unknown handler still gets
    // kResultTrue.
    fdHandlers.erase (std::remove_if (fdHandlers.begin(), fdHandlers.end(),
                                      [handler] (const FdHandler& h) { return h.handler == handler; }),
                      fdHandlers.end());
    return kResultTrue;
}

tresult PLUGIN_API EditorWindow::registerTimer (Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds)
{
    if (handler == nullptr || milliseconds == 0)
        return kInvalidArgument;

    const auto interval = std::chrono::milliseconds (milliseconds);
    // The first call falls one interval after registration.
    timers.push_back ({ handler, interval, Clock::now() + interval });
    return kResultTrue;
}

tresult PLUGIN_API EditorWindow::unregisterTimer (Linux::ITimerHandler* handler)
{
    // Removes all timers of that handler.
    timers.erase (std::remove_if (timers.begin(), timers.end(),
                                  [handler] (const TimerEntry& t) { return t.handler == handler; }),
                  timers.end());
    return kResultTrue;
}

// Makes one pass. poll waits for registered descriptors, for at most maxWait or until the earliest
// timer is due, whichever comes first; then the ready descriptors' handlers run, and after them
// the due timers. For example, maxWait of 10 ms with a timer due in 3 ms waits 3 ms.
void EditorWindow::serveRunLoopOnce (Clock::duration maxWait)
{
    // A caller already past its deadline passes a negative wait, which poll
    // would take as "forever".
    auto wait = std::max (maxWait, Clock::duration::zero());

    for (const auto& t : timers)
        wait = std::min (wait, std::max (Clock::duration::zero(), t.due - Clock::now()));

    // fds is built in the order of fdHandlers, so fds[i] belongs to the i-th entry of the snapshot
    // taken below.
    std::vector<pollfd> fds;

    for (const auto& h : fdHandlers)
        fds.push_back ({ h.fd, POLLIN, 0 });

    // The wait is truncated to whole milliseconds, so 0.7 ms becomes 0 and poll returns at once.
    // With no descriptors, poll only sleeps.
    const auto timeout = static_cast<int> (std::chrono::duration_cast<std::chrono::milliseconds> (wait).count());
    // The return value is unused. revents were zeroed when the entries were built, so an entry
    // poll did not mark calls no handler.
    poll (fds.data(), fds.size(), timeout);

    // A handler may register or unregister others while it runs: look each up again.
    const auto isRegistered = [this] (Linux::IEventHandler* handler, int fd) {
        return std::any_of (fdHandlers.begin(), fdHandlers.end(),
                            [&] (const FdHandler& h) { return h.handler == handler && h.fd == fd; });
    };

    // Taken before any callback runs, so the indexes still line up with fds, and handlers can
    // change fdHandlers without invalidating this loop.
    const auto ready = fdHandlers;

    // Hang-up and error also wake the handler, so it can notice a closed descriptor.
    for (size_t i = 0; i < fds.size() && i < ready.size(); ++i)
        if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0 && isRegistered (ready[i].handler, ready[i].fd))
            ready[i].handler->onFDIsSet (ready[i].fd);

    const auto now = Clock::now();
    // A single now covers every timer in this pass. The copy keeps the loop intact when an onTimer
    // call changes timers.
    const auto due = timers;

    for (const auto& t : due)
    {
        if (t.due > now)
            continue;

        // Looked up again in the live list, so an entry removed by an earlier callback in this
        // pass is skipped.
        auto found = std::find_if (timers.begin(), timers.end(),
                                   [&] (const TimerEntry& e) { return e.handler == t.handler; });

        if (found == timers.end())
            continue;

        // The next due time counts from now, so a late timer fires once and does not catch up; a
        // 10 ms timer served 25 ms late fires once and is next due 10 ms later.
        found->due = now + found->interval;
        t.handler->onTimer();
    }
}

void EditorWindow::pump (int milliseconds)
{
    // Each pass waits at most 10 ms, so the X queue is drained at least that often. A negative
    // remainder on the last pass is clamped in serveRunLoopOnce.
    const auto end = Clock::now() + std::chrono::milliseconds (milliseconds);

    do
    {
        // The host's own connection: take whatever the server sent it.
        while (native->display != nullptr && XPending (native->display) > 0)
        {
            XEvent event;
            // Events are read and discarded, since nothing here handles them; draining keeps the
            // queue from growing.
            XNextEvent (native->display, &event);
        }

        serveRunLoopOnce (std::min<Clock::duration> (std::chrono::milliseconds (10), end - Clock::now()));
    } while (Clock::now() < end);
}

EditorWindow::Pixels EditorWindow::capture()
{
    Pixels pixels;
    XWindowAttributes attributes {};

    if (! isValid() || XGetWindowAttributes (native->display, native->window, &attributes) == 0)
        return pixels;

    // Only what the screen shows can be read back.
    XWindowAttributes root {};
    // XGetImage needs the area to be on screen, so the size is clipped against the root. For
    // example, a window 800 wide at x 600 on a 1280-wide root gives 680 columns.
    XGetWindowAttributes (native->display, attributes.root, &root);
    const int width = std::min (attributes.width, root.width - attributes.x);
    const int height = std::min (attributes.height, root.height - attributes.y);

    if (width <= 0 || height <= 0)
        return pixels;

    auto* image = XGetImage (native->display, native->window, 0, 0, static_cast<unsigned> (width),
                             static_cast<unsigned> (height), AllPlanes, ZPixmap);

    if (image == nullptr)
        return pixels;

    // Scales a masked field to 0..255. For example, mask 0xF800 gives shift 11 and max 31, so a
    // field of 16 becomes 16 * 255 / 31 = 131. A zero mask yields 0 instead of looping forever.
    const auto channel = [] (unsigned long pixel, unsigned long mask) {
        if (mask == 0)
            return static_cast<unsigned char> (0);

        int shift = 0;

        while (((mask >> shift) & 1u) == 0)
            ++shift;

        const auto max = mask >> shift;
        return static_cast<unsigned char> (((pixel & mask) >> shift) * 255u / max);
    };

    pixels.width = width;
    pixels.height = height;
    pixels.rgb.reserve (static_cast<size_t> (width * height * 3));

    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            // XGetPixel handles the image's depth and byte order.
            const auto pixel = XGetPixel (image, x, y);
            pixels.rgb.push_back (channel (pixel, image->red_mask));
            pixels.rgb.push_back (channel (pixel, image->green_mask));
            pixels.rgb.push_back (channel (pixel, image->blue_mask));
        }
    }

    XDestroyImage (image);
    return pixels;
}

#endif

//==============================================================================
std::string saveScreenshot (const EditorWindow::Pixels& pixels, const std::string& directory, const std::string& name)
{
    // Nothing is written for empty pixels, and the result is "".
    if (pixels.isEmpty())
        return {};

    std::error_code ignored;
    // A failure here surfaces as fopen failing, which returns "".
    std::filesystem::create_directories (directory, ignored);
    // For example, directory "shots" and name "editor" give shots/editor.png, with the platform's
    // separator.
    const auto path = (std::filesystem::path (directory) / (name + ".png")).string();

    auto* file = std::fopen (path.c_str(), "wb");

    if (file == nullptr)
        return {};

    auto* png = png_create_write_struct (PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    auto* info = png != nullptr ? png_create_info_struct (png) : nullptr;
    bool written = false;

    // On a write error libpng jumps back to this setjmp, which then returns nonzero, so written
    // stays false and the cleanup below still runs.
    if (info != nullptr && setjmp (png_jmpbuf (png)) == 0)
    {
        png_init_io (png, file);
        png_set_IHDR (png, info, static_cast<png_uint_32> (pixels.width), static_cast<png_uint_32> (pixels.height), 8,
                      PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info (png, info);

        for (int y = 0; y < pixels.height; ++y)
            png_write_row (png, pixels.rgb.data() + 3 * static_cast<size_t> (y) * static_cast<size_t> (pixels.width));

        png_write_end (png, nullptr);
        written = true;
    }

    // Also runs when creation stopped partway; libpng accepts the null pointers left behind.
    png_destroy_write_struct (&png, &info);
    std::fclose (file);
    return written ? path : std::string();
}
} // namespace vhost
