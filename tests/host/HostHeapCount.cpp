/*
 * Counts the heap allocations and frees made on the counting thread while a ScopedHeapCount is
 * alive; allocations and frees report the counts since that scope began. The build picks one of
 * three variants at compile time. Under a sanitizer nothing is counted, and startHeapCounting says
 * why. On Windows, startHeapCounting rewrites a loaded module's import table so its allocator
 * calls go through counting wrappers, and counting follows one thread id held process-wide.
 * Otherwise the C allocation functions themselves are replaced and forward to glibc's __libc_
 * entries with per-thread counts. A scope turns counting on and, when destroyed, restores the
 * thread's previous state, so scopes may nest.
 */
#include "HostHeapCount.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// GCC reports sanitizers through these macros and Clang through __has_feature. Either way, the
// sanitizer runtime manages the heap, and the stub variant is built.
#define VHOST_SANITIZER_OWNS_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define VHOST_SANITIZER_OWNS_HEAP 1
#endif
#endif

#ifndef VHOST_SANITIZER_OWNS_HEAP
#define VHOST_SANITIZER_OWNS_HEAP 0
#endif

#if VHOST_SANITIZER_OWNS_HEAP
//==============================================================================
namespace vhost
{
bool heapCountingInThisBuild() { return false; }

bool startHeapCounting (const std::string&, std::string& reason)
{
    reason = "the sanitizer owns the heap in this build";
    return false;
}

// Counting never starts here, so both counts stay 0.
ScopedHeapCount::ScopedHeapCount() : startAllocations (0), startFrees (0), wasCounting (false) {}
ScopedHeapCount::~ScopedHeapCount() = default;
long long ScopedHeapCount::allocations() const { return 0; }
long long ScopedHeapCount::frees() const { return 0; }
} // namespace vhost

#elif defined(_WIN32)
//==============================================================================
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstring>

namespace
{
// One counting thread at a time: its id, or 0.
std::atomic<DWORD> countingThread { 0 };
// Process-wide totals. A scope reads them at its start and reports differences.
std::atomic<long long> allocationCount { 0 }, freeCount { 0 };

// 0 is never a valid thread id, so 0 means no thread is counting.
bool counts() { return countingThread.load (std::memory_order_relaxed) == GetCurrentThreadId(); }
void countAllocation()
{
    if (counts()) allocationCount.fetch_add (1, std::memory_order_relaxed);
}
void countFree (const void* p)
{
    // Freeing null is not counted on either platform, so free(nullptr) leaves the balance
    // unchanged.
    if (p != nullptr && counts()) freeCount.fetch_add (1, std::memory_order_relaxed);
}

// The module's own entries, filled in when its import table is rewritten.
void*(__cdecl* realMalloc) (size_t);
void*(__cdecl* realCalloc) (size_t, size_t);
void*(__cdecl* realRealloc) (void*, size_t);
void (__cdecl* realFree) (void*);
void*(__cdecl* realAlignedMalloc) (size_t, size_t);
void*(__cdecl* realAlignedRealloc) (void*, size_t, size_t);
void (__cdecl* realAlignedFree) (void*);
char*(__cdecl* realStrdup) (const char*);
wchar_t*(__cdecl* realWcsdup) (const wchar_t*);
LPVOID (WINAPI* realHeapAlloc)
(HANDLE, DWORD, SIZE_T);
LPVOID (WINAPI* realHeapReAlloc)
(HANDLE, DWORD, LPVOID, SIZE_T);
BOOL (WINAPI* realHeapFree)
(HANDLE, DWORD, LPVOID);
HLOCAL (WINAPI* realLocalAlloc)
(UINT, SIZE_T);
HLOCAL (WINAPI* realLocalFree)
(HLOCAL);
HGLOBAL (WINAPI* realGlobalAlloc)
(UINT, SIZE_T);
HGLOBAL (WINAPI* realGlobalFree)
(HGLOBAL);
LPVOID (WINAPI* realVirtualAlloc)
(LPVOID, SIZE_T, DWORD, DWORD);
BOOL (WINAPI* realVirtualFree)
(LPVOID, SIZE_T, DWORD);
LPVOID (WINAPI* realCoTaskMemAlloc)
(SIZE_T);
LPVOID (WINAPI* realCoTaskMemRealloc)
(LPVOID, SIZE_T);
void (WINAPI* realCoTaskMemFree) (LPVOID);
BSTR (WINAPI* realSysAllocString)
(const OLECHAR*);
void (WINAPI* realSysFreeString) (BSTR);

void* __cdecl countedMalloc (size_t n)
{
    // Every wrapper counts before forwarding, so a call that fails to allocate is still counted.
    countAllocation();
    return realMalloc (n);
}
void* __cdecl countedCalloc (size_t n, size_t s)
{
    countAllocation();
    return realCalloc (n, s);
}
void* __cdecl countedRealloc (void* p, size_t n)
{
    // Each realloc call counts as one allocation and no free, whether it grows, moves, or is given
    // a null pointer.
    countAllocation();
    return realRealloc (p, n);
}
void __cdecl countedFree (void* p)
{
    countFree (p);
    realFree (p);
}
void* __cdecl countedAlignedMalloc (size_t n, size_t a)
{
    countAllocation();
    return realAlignedMalloc (n, a);
}
void* __cdecl countedAlignedRealloc (void* p, size_t n, size_t a)
{
    countAllocation();
    return realAlignedRealloc (p, n, a);
}
void __cdecl countedAlignedFree (void* p)
{
    countFree (p);
    realAlignedFree (p);
}
char* __cdecl countedStrdup (const char* s)
{
    countAllocation();
    return realStrdup (s);
}
wchar_t* __cdecl countedWcsdup (const wchar_t* s)
{
    countAllocation();
    return realWcsdup (s);
}
LPVOID WINAPI countedHeapAlloc (HANDLE h, DWORD f, SIZE_T n)
{
    countAllocation();
    return realHeapAlloc (h, f, n);
}
LPVOID WINAPI countedHeapReAlloc (HANDLE h, DWORD f, LPVOID p, SIZE_T n)
{
    countAllocation();
    return realHeapReAlloc (h, f, p, n);
}
BOOL WINAPI countedHeapFree (HANDLE h, DWORD f, LPVOID p)
{
    countFree (p);
    return realHeapFree (h, f, p);
}
HLOCAL WINAPI countedLocalAlloc (UINT f, SIZE_T n)
{
    countAllocation();
    return realLocalAlloc (f, n);
}
HLOCAL WINAPI countedLocalFree (HLOCAL p)
{
    countFree (p);
    return realLocalFree (p);
}
HGLOBAL WINAPI countedGlobalAlloc (UINT f, SIZE_T n)
{
    countAllocation();
    return realGlobalAlloc (f, n);
}
HGLOBAL WINAPI countedGlobalFree (HGLOBAL p)
{
    countFree (p);
    return realGlobalFree (p);
}
LPVOID WINAPI countedVirtualAlloc (LPVOID p, SIZE_T n, DWORD t, DWORD f)
{
    // Reserve and commit calls count alike, so reserving and then committing the same range counts
    // two.
    countAllocation();
    return realVirtualAlloc (p, n, t, f);
}
BOOL WINAPI countedVirtualFree (LPVOID p, SIZE_T n, DWORD t)
{
    countFree (p);
    return realVirtualFree (p, n, t);
}
LPVOID WINAPI countedCoTaskMemAlloc (SIZE_T n)
{
    countAllocation();
    return realCoTaskMemAlloc (n);
}
LPVOID WINAPI countedCoTaskMemRealloc (LPVOID p, SIZE_T n)
{
    countAllocation();
    return realCoTaskMemRealloc (p, n);
}
void WINAPI countedCoTaskMemFree (LPVOID p)
{
    countFree (p);
    realCoTaskMemFree (p);
}
BSTR WINAPI countedSysAllocString (const OLECHAR* s)
{
    countAllocation();
    return realSysAllocString (s);
}
void WINAPI countedSysFreeString (BSTR s)
{
    countFree (s);
    realSysFreeString (s);
}

// One import to redirect: the imported name, its counting wrapper, and the pointer that receives
// the original address.
struct Hook
{
    const char* name;
    void* replacement;
    void** original;
};

#define VHOST_HOOK(name, fn, real)                                            \
    {                                                                         \
        name, reinterpret_cast<void*> (&fn), reinterpret_cast<void**> (&real) \
    }

// Some names share a wrapper and a real pointer, such as "_strdup" and "strdup"; each rewrite
// stores its slot's original there.
const Hook hooks[] = {
    VHOST_HOOK ("malloc", countedMalloc, realMalloc),
    VHOST_HOOK ("calloc", countedCalloc, realCalloc),
    VHOST_HOOK ("realloc", countedRealloc, realRealloc),
    VHOST_HOOK ("free", countedFree, realFree),
    VHOST_HOOK ("_aligned_malloc", countedAlignedMalloc, realAlignedMalloc),
    VHOST_HOOK ("_aligned_realloc", countedAlignedRealloc, realAlignedRealloc),
    VHOST_HOOK ("_aligned_free", countedAlignedFree, realAlignedFree),
    VHOST_HOOK ("_strdup", countedStrdup, realStrdup),
    VHOST_HOOK ("strdup", countedStrdup, realStrdup),
    VHOST_HOOK ("_wcsdup", countedWcsdup, realWcsdup),
    VHOST_HOOK ("wcsdup", countedWcsdup, realWcsdup),
    VHOST_HOOK ("HeapAlloc", countedHeapAlloc, realHeapAlloc),
    VHOST_HOOK ("HeapReAlloc", countedHeapReAlloc, realHeapReAlloc),
    VHOST_HOOK ("HeapFree", countedHeapFree, realHeapFree),
    VHOST_HOOK ("LocalAlloc", countedLocalAlloc, realLocalAlloc),
    VHOST_HOOK ("LocalFree", countedLocalFree, realLocalFree),
    VHOST_HOOK ("GlobalAlloc", countedGlobalAlloc, realGlobalAlloc),
    VHOST_HOOK ("GlobalFree", countedGlobalFree, realGlobalFree),
    VHOST_HOOK ("VirtualAlloc", countedVirtualAlloc, realVirtualAlloc),
    VHOST_HOOK ("VirtualFree", countedVirtualFree, realVirtualFree),
    VHOST_HOOK ("CoTaskMemAlloc", countedCoTaskMemAlloc, realCoTaskMemAlloc),
    VHOST_HOOK ("CoTaskMemRealloc", countedCoTaskMemRealloc, realCoTaskMemRealloc),
    VHOST_HOOK ("CoTaskMemFree", countedCoTaskMemFree, realCoTaskMemFree),
    VHOST_HOOK ("SysAllocString", countedSysAllocString, realSysAllocString),
    VHOST_HOOK ("SysFreeString", countedSysFreeString, realSysFreeString),
};

#undef VHOST_HOOK

const Hook* findHook (const char* name)
{
    // An exact-name linear search. Names not in the table return null, and their slots are left
    // alone.
    for (const auto& hook : hooks)
        if (std::strcmp (hook.name, name) == 0)
            return &hook;

    return nullptr;
}

bool rewriteImports (HMODULE module, std::string& reason)
{
    // Walks the PE headers from the module base: e_lfanew leads to the NT headers, their import
    // directory to the descriptors, and the list ends at a descriptor whose Name is 0.
    auto* base = reinterpret_cast<BYTE*> (module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*> (base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*> (base + dos->e_lfanew);
    const auto& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];

    if (directory.VirtualAddress == 0)
    {
        reason = "the module has no import table";
        return false;
    }

    std::string watched;
    bool sawMalloc = false, sawFree = false;

    for (auto* imports = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*> (base + directory.VirtualAddress);
         imports->Name != 0; ++imports)
    {
        // The lookup table holds the names and FirstThunk the addresses the loader filled in. The
        // two run in step, so names[i] names slots[i]. Without a lookup table, FirstThunk is read
        // for both.
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*> (base + (imports->OriginalFirstThunk != 0 ? imports->OriginalFirstThunk : imports->FirstThunk));
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*> (base + imports->FirstThunk);
        const char* dll = reinterpret_cast<const char*> (base + imports->Name);

        for (; names->u1.AddressOfData != 0; ++names, ++slots)
        {
            // Imports by ordinal have no name to match.
            if (IMAGE_SNAP_BY_ORDINAL (names->u1.Ordinal))
                continue;

            const char* name = reinterpret_cast<const char*> (
                reinterpret_cast<IMAGE_IMPORT_BY_NAME*> (base + names->u1.AddressOfData)->Name);
            const auto* hook = findHook (name);

            if (hook == nullptr)
                continue;

            auto* slot = reinterpret_cast<void**> (&slots->u1.Function);

            // Skipping these keeps the real pointer from being overwritten with the wrapper, which
            // would make the wrapper call itself.
            if (*slot == hook->replacement)
                continue; // rewritten before

            DWORD oldProtection = 0;

            // The slot is made writable only for one pointer, and the old protection is restored
            // right after.
            if (! VirtualProtect (slot, sizeof (void*), PAGE_READWRITE, &oldProtection))
            {
                reason = std::string ("cannot rewrite the import of ") + name;
                return false;
            }

            *hook->original = *slot;
            *slot = hook->replacement;
            VirtualProtect (slot, sizeof (void*), oldProtection, &oldProtection);
            watched += std::string (" ") + dll + "!" + name;
            sawMalloc = sawMalloc || std::strcmp (name, "malloc") == 0;
            sawFree = sawFree || std::strcmp (name, "free") == 0;
        }
    }

    // Lists each redirected import as dll!name, and is printed even when the check below fails.
    std::printf ("  heap imports watched:%s\n", watched.c_str());

    // Without these the count would see nothing of the C++ runtime's heap.
    if (! (sawMalloc && sawFree))
    {
        reason = "the module's malloc and free imports were not found";
        return false;
    }

    return true;
}
} // namespace

namespace vhost
{
bool heapCountingInThisBuild() { return true; }

bool startHeapCounting (const std::string& modulePath, std::string& reason)
{
    // After one success, later calls return true whatever the path; a failed attempt may be
    // retried.
    static bool started = false;

    if (started)
        return true;

    // Only finds a module that is already loaded; it does not load one.
    auto module = GetModuleHandleA (modulePath.c_str());

    if (module == nullptr)
    {
        reason = "the module is not loaded: " + modulePath;
        return false;
    }

    started = rewriteImports (module, reason);
    return started;
}

ScopedHeapCount::ScopedHeapCount()
    : startAllocations (allocationCount.load()), startFrees (freeCount.load()), wasCounting (counts())
{
    // Takes counting over from whichever thread held it.
    countingThread = GetCurrentThreadId();
}

ScopedHeapCount::~ScopedHeapCount()
{
    // Only the outermost scope clears the counting thread.
    if (! wasCounting)
        countingThread = 0;
}

// For example, totals of 100 at construction and 112 now give 12.
long long ScopedHeapCount::allocations() const { return allocationCount.load() - startAllocations; }
long long ScopedHeapCount::frees() const { return freeCount.load() - startFrees; }
} // namespace vhost

#else
//==============================================================================
// glibc supports replacing malloc: the module and libstdc++ then call these.
// The real allocator stays glibc's, reached by its exported __libc_ names.
#include <cerrno>
#include <cstddef>

extern "C"
{
    // glibc's exported entries, used so the replacements below do not call themselves.
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void __libc_free (void*);
    void* __libc_memalign (size_t, size_t);
    void* __libc_valloc (size_t);
    void* __libc_pvalloc (size_t);
}

namespace
{
// Each thread has its own flag and totals, so a scope sees only its own thread's calls and needs
// no atomics.
thread_local bool counting = false;
thread_local long long allocationCount = 0, freeCount = 0;

inline void countAllocation()
{
    if (counting) ++allocationCount;
}
inline void countFree (const void* p)
{
    if (counting && p != nullptr) ++freeCount;
}
} // namespace

extern "C"
{
    // Definitions in the program take the place of glibc's for every caller in the process.
    void* malloc (size_t n) noexcept
    {
        countAllocation();
        return __libc_malloc (n);
    }
    void* calloc (size_t n, size_t s) noexcept
    {
        countAllocation();
        return __libc_calloc (n, s);
    }
    void* realloc (void* p, size_t n) noexcept
    {
        countAllocation();
        return __libc_realloc (p, n);
    }
    void free (void* p) noexcept
    {
        countFree (p);
        __libc_free (p);
    }
    void* memalign (size_t a, size_t n) noexcept
    {
        countAllocation();
        return __libc_memalign (a, n);
    }
    void* aligned_alloc (size_t a, size_t n) noexcept
    {
        // Forwards with the same (alignment, size) order that memalign takes.
        countAllocation();
        return __libc_memalign (a, n);
    }
    void* valloc (size_t n) noexcept
    {
        countAllocation();
        return __libc_valloc (n);
    }
    void* pvalloc (size_t n) noexcept
    {
        countAllocation();
        return __libc_pvalloc (n);
    }

    int posix_memalign (void** out, size_t a, size_t n) noexcept
    {
        // The alignment must be a power of two and a multiple of sizeof(void*). For example, 24 on
        // a 64-bit build is a multiple of 8, but 24 & 23 is 16, so EINVAL is returned before
        // anything is counted.
        if (a % sizeof (void*) != 0 || (a & (a - 1)) != 0)
            return EINVAL;

        countAllocation();
        auto* p = __libc_memalign (a, n);

        // *out is left untouched on failure.
        if (p == nullptr)
            return ENOMEM;

        *out = p;
        return 0;
    }
}

namespace vhost
{
bool heapCountingInThisBuild() { return true; }
// Nothing to start, since the replacements are in force from program start.
bool startHeapCounting (const std::string&, std::string&) { return true; }

ScopedHeapCount::ScopedHeapCount()
    : startAllocations (allocationCount), startFrees (freeCount), wasCounting (counting)
{
    counting = true;
}

// Restores the state the thread had before this scope.
ScopedHeapCount::~ScopedHeapCount() { counting = wasCounting; }

long long ScopedHeapCount::allocations() const { return allocationCount - startAllocations; }
long long ScopedHeapCount::frees() const { return freeCount - startFrees; }
} // namespace vhost
#endif
