#pragma once

// A small VST3 host that loads the built plug-in module the way a DAW does and
// checks what a host sees. Checks register themselves; each runs on a fresh
// view of the module's factory.

#include "pluginterfaces/base/ipluginbase.h"

#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace vhost
{
struct CheckContext
{
    Steinberg::IPluginFactory* factory = nullptr;
    std::string modulePath;  // the module binary (.so or .vst3 DLL)
    std::string artefactDir; // where checks may write files (screenshots)
    int failures = 0;
    int expectations = 0;

    void fail (const std::string& what, const char* file, int line);
};

using CheckFunction = std::function<void (CheckContext&)>;

struct CheckRegistrar
{
    // An explicit check runs only when named on the command line: it needs a
    // set-up that an ordinary run does not have.
    CheckRegistrar (const char* name, CheckFunction fn, bool explicitOnly = false);
};

struct RegisteredCheck
{
    std::string name;
    CheckFunction fn;
    bool explicitOnly = false;
};

std::vector<RegisteredCheck>& registeredChecks();

template <typename A, typename B>
std::string describePair (const A& a, const B& b)
{
    std::ostringstream s;
    s << "got [" << a << "] expected [" << b << "]";
    return s.str();
}
} // namespace vhost

#define VHOST_CONCAT2(a, b) a##b
#define VHOST_CONCAT(a, b) VHOST_CONCAT2 (a, b)

#define HOST_CHECK(name)                                                        \
    static void name (vhost::CheckContext&);                                    \
    static vhost::CheckRegistrar VHOST_CONCAT (registrar_, name) (#name, name); \
    static void name (vhost::CheckContext& ctx)

#define HOST_CHECK_EXPLICIT(name)                                                     \
    static void name (vhost::CheckContext&);                                          \
    static vhost::CheckRegistrar VHOST_CONCAT (registrar_, name) (#name, name, true); \
    static void name (vhost::CheckContext& ctx)

#define HOST_EXPECT(cond)                                   \
    do                                                      \
    {                                                       \
        ++ctx.expectations;                                 \
        if (! (cond)) ctx.fail (#cond, __FILE__, __LINE__); \
    } while (0)

#define HOST_EXPECT_EQ(actual, expected)                          \
    do                                                            \
    {                                                             \
        ++ctx.expectations;                                       \
        const auto& vhostA = (actual);                            \
        const auto& vhostB = (expected);                          \
        if (! (vhostA == vhostB))                                 \
            ctx.fail (std::string (#actual " == " #expected ": ") \
                          + vhost::describePair (vhostA, vhostB), \
                      __FILE__, __LINE__);                        \
    } while (0)

#define HOST_EXPECT_NEAR(actual, expected, tolerance)             \
    do                                                            \
    {                                                             \
        ++ctx.expectations;                                       \
        const double vhostA = (actual);                           \
        const double vhostB = (expected);                         \
        if (! (std::abs (vhostA - vhostB) <= (tolerance)))        \
            ctx.fail (std::string (#actual " ~ " #expected ": ")  \
                          + vhost::describePair (vhostA, vhostB), \
                      __FILE__, __LINE__);                        \
    } while (0)

// Stops the current check when a precondition does not hold.
#define HOST_REQUIRE(cond)                                     \
    do                                                         \
    {                                                          \
        ++ctx.expectations;                                    \
        if (! (cond))                                          \
        {                                                      \
            ctx.fail ("required: " #cond, __FILE__, __LINE__); \
            return;                                            \
        }                                                      \
    } while (0)
