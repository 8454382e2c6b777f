// Opens the plug-in's editor while the update feed never answers, closes it,
// releases the plug-in and unloads the library at once. Then it stays alive
// past every time-out of the check: a check thread left running in the
// unloaded code would crash the process.
//
// usage: vorlane_unload_host <module .so> <server dir with accepted.log>

#include "HostPlugin.h"

#include "pluginterfaces/gui/iplugview.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include <dlfcn.h>

using namespace Steinberg;

namespace
{
using Clock = std::chrono::steady_clock;

int acceptedConnections (const std::string& dir)
{
    std::ifstream log (dir + "/accepted.log");
    int n = 0;

    for (std::string line; std::getline (log, line);)
        ++n;

    return n;
}

double secondsSince (Clock::time_point start)
{
    return std::chrono::duration<double> (Clock::now() - start).count();
}

int fail (const char* what)
{
    std::fprintf (stderr, "FAILED: %s\n", what);
    return 1;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf (stderr, "usage: %s <module .so> <server dir>\n", argv[0]);
        return 2;
    }

    const char* path = argv[1];
    const std::string serverDir = argv[2];

    void* module = dlopen (path, RTLD_NOW | RTLD_LOCAL);

    if (module == nullptr)
        return fail (dlerror());

    using EntryProc = bool (PLUGIN_API*) (void*);
    using ExitProc = bool (PLUGIN_API*) ();
    using FactoryProc = IPluginFactory* (PLUGIN_API*) ();

    auto entry = reinterpret_cast<EntryProc> (dlsym (module, "ModuleEntry"));
    auto moduleExit = reinterpret_cast<ExitProc> (dlsym (module, "ModuleExit"));
    auto getFactory = reinterpret_cast<FactoryProc> (dlsym (module, "GetPluginFactory"));

    if (entry == nullptr || moduleExit == nullptr || getFactory == nullptr || ! entry (module))
        return fail ("module entry points");

    auto* factory = getFactory();

    if (factory == nullptr)
        return fail ("no factory");

    {
        vhost::PluginInstance plugin (factory);

        if (! plugin.isValid())
            return fail ("plug-in instance");

        IPlugView* view = plugin.controller->createView (Vst::ViewType::kEditor);

        if (view == nullptr)
            return fail ("createView returned no editor");

        // The editor's constructor has started a check; wait until it is
        // connected to the server that never answers.
        const auto waitStart = Clock::now();

        while (acceptedConnections (serverDir) == 0 && secondsSince (waitStart) < 10.0)
            std::this_thread::sleep_for (std::chrono::milliseconds (10));

        if (acceptedConnections (serverDir) == 0)
            return fail ("the editor started no update check");

        std::printf ("check in flight after %.2f s; closing the editor and unloading\n", secondsSince (waitStart));
        view->release();
    }

    const auto unloadStart = Clock::now();
    factory->release();
    moduleExit();
    dlclose (module);
    std::printf ("released and unloaded in %.2f s\n", secondsSince (unloadStart));

    if (dlopen (path, RTLD_NOW | RTLD_NOLOAD) != nullptr)
        return fail ("the library is still loaded after dlclose, so this test proves nothing");

    // Longer than the check's connection and low-speed time-outs (5 s each).
    std::this_thread::sleep_for (std::chrono::seconds (12));
    std::printf ("no crash after unloading\n");
    return 0;
}
