// Loads the plug-in module, runs every registered check but the explicit ones
// (or those named on the command line), unloads the module and prints a
// summary line.
//
// usage: vorlane_vst3_host <module binary> [--artefacts DIR] [check names...]

#include "HostCheck.h"

#include <cstdio>
#include <algorithm>
#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace vhost
{
// Counts the failure and prints its source position to stderr; the check goes on, and main judges
// each check by comparing the failure count before and after it.
void CheckContext::fail (const std::string& what, const char* file, int line)
{
    ++failures;
    std::fprintf (stderr, "  FAILED %s:%d: %s\n", file, line, what.c_str());
}

// The function-local static is built on first use, so registrars that run during static
// initialisation in any translation unit find the vector ready. Checks run in registration order.
std::vector<RegisteredCheck>& registeredChecks()
{
    static std::vector<RegisteredCheck> checks;
    return checks;
}

// explicitOnly marks a check that main runs only when it is named on the command line.
CheckRegistrar::CheckRegistrar (const char* name, CheckFunction fn, bool explicitOnly)
{
    registeredChecks().push_back ({ name, std::move (fn), explicitOnly });
}
} // namespace vhost

namespace
{
using GetFactoryProc = Steinberg::IPluginFactory*(PLUGIN_API*) ();

struct LoadedModule
{
#if defined(_WIN32)
    HMODULE handle = nullptr;
    using EntryProc = bool (PLUGIN_API*)();
    using ExitProc = bool (PLUGIN_API*)();
#else
    void* handle = nullptr;
    using EntryProc = bool (PLUGIN_API*) (void*);
    using ExitProc = bool (PLUGIN_API*)();
#endif

    void* symbol (const char* name) const
    {
#if defined(_WIN32)
        return reinterpret_cast<void*> (GetProcAddress (handle, name));
#else
        return dlsym (handle, name);
#endif
    }

    // Fails when loading fails or when the entry procedure is missing or returns false; in the
    // last two cases handle stays set.
    bool open (const char* path)
    {
#if defined(_WIN32)
        handle = LoadLibraryA (path);
        if (handle == nullptr) return false;
        auto entry = reinterpret_cast<EntryProc> (symbol ("InitDll"));
        return entry != nullptr && entry();
#else
        // RTLD_NOW resolves every symbol at load time, so unresolved ones fail here; RTLD_LOCAL
        // keeps the module's symbols out of later global lookups.
        handle = dlopen (path, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
        {
            std::fprintf (stderr, "dlopen: %s\n", dlerror());
            return false;
        }
        auto entry = reinterpret_cast<EntryProc> (symbol ("ModuleEntry"));
        return entry != nullptr && entry (handle);
#endif
    }

    void close()
    {
        if (handle == nullptr) return;
#if defined(_WIN32)
        if (auto exit = reinterpret_cast<ExitProc> (symbol ("ExitDll"))) exit();
        FreeLibrary (handle);
#else
        if (auto exit = reinterpret_cast<ExitProc> (symbol ("ModuleExit"))) exit();
        dlclose (handle);
#endif
        // Cleared so that a second close does nothing.
        handle = nullptr;
    }
};
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf (stderr, "usage: %s <module binary> [--artefacts DIR] [check names...]\n", argv[0]);
        return 2;
    }

    vhost::CheckContext ctx;
    ctx.modulePath = argv[1];
    ctx.artefactDir = ".";
    std::vector<std::string> selected;

    // Every argument except "--artefacts DIR" is taken as a check name. Example: "m.so a
    // --artefacts out b" sets the directory to out and names a and b; a trailing "--artefacts"
    // becomes a name.
    for (int i = 2; i < argc; ++i)
    {
        if (std::strcmp (argv[i], "--artefacts") == 0 && i + 1 < argc)
            ctx.artefactDir = argv[++i];
        else
            selected.push_back (argv[i]);
    }

    LoadedModule module;

    if (! module.open (ctx.modulePath.c_str()))
    {
        std::fprintf (stderr, "could not load %s\n", ctx.modulePath.c_str());
        return 1;
    }

    auto getFactory = reinterpret_cast<GetFactoryProc> (module.symbol ("GetPluginFactory"));

    if (getFactory == nullptr)
    {
        std::fprintf (stderr, "no GetPluginFactory in %s\n", ctx.modulePath.c_str());
        return 1;
    }

    int passed = 0, failed = 0;

    for (auto& check : vhost::registeredChecks())
    {
        const bool named = std::find (selected.begin(), selected.end(), check.name) != selected.end();

        // With no names, every check not marked explicit runs; with names, only the named checks
        // run, explicit ones included.
        if (selected.empty() ? check.explicitOnly : ! named)
            continue;

        // A factory pointer is fetched for each check and released after it; it may be null.
        auto* factory = getFactory();
        ctx.factory = factory;
        const auto before = ctx.failures;

        std::printf ("[ RUN  ] %s\n", check.name.c_str());
        // Flushed so the RUN line appears even if the check crashes.
        std::fflush (stdout);
        check.fn (ctx);

        if (factory != nullptr)
            factory->release();

        if (ctx.failures == before)
        {
            ++passed;
            std::printf ("[  OK  ] %s\n", check.name.c_str());
        }
        else
        {
            ++failed;
            std::printf ("[ FAIL ] %s\n", check.name.c_str());
        }

        std::fflush (stdout);
    }

    module.close();

#if ! defined(_WIN32)
    // The module keeps itself loaded, on purpose, when an editor's update check
    // was still waiting for the network as the last instance went; the unload
    // test checks both that and that it does unload when nothing is in flight.
    if (dlopen (ctx.modulePath.c_str(), RTLD_NOW | RTLD_NOLOAD) != nullptr)
        std::printf ("  the module stayed loaded: an update check was in flight at the last release\n");
#endif

    std::printf ("host: %d passed, %d failed\n", passed, failed);
    // Returns 0 only when nothing failed and at least one check passed, so a misspelt name that
    // selects nothing exits 1.
    return failed == 0 && passed > 0 ? 0 : 1;
}
