#include "update/LibraryPinning.h"

#include <juce_core/juce_core.h>

#if JUCE_WINDOWS
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <dlfcn.h>
#include <link.h>
#endif

bool keepLibraryLoadedUntilExit (const void* address)
{
#if JUCE_WINDOWS
    HMODULE module = nullptr;

    if (GetModuleHandleExW (GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCWSTR> (address), &module)
            == 0
        || module == GetModuleHandleW (nullptr))
        return false;

    return GetModuleHandleExW (GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                               static_cast<LPCWSTR> (address), &module)
           != 0;
#else
    Dl_info info {};
    link_map* library = nullptr;

    if (dladdr1 (address, &info, reinterpret_cast<void**> (&library), RTLD_DL_LINKMAP) == 0
        || library == nullptr || library->l_name == nullptr
        || library->l_name[0] == 0) // the program itself
        return false;

    // A reference under the name it was loaded by, never released; with
    // RTLD_NODELETE even a host's extra dlclose cannot unmap the library.
    return dlopen (library->l_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE) != nullptr;
#endif
}
