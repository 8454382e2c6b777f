// The plug-in as hosts in the field drive it: several instances at once at
// different sample rates and channel counts, blocks of any size up to the
// announced maximum, every parameter automated with the blocks, while the
// host's UI thread saves and restores state and opens and closes editors.
// Every output sample must be finite and either zero or of normal magnitude
// (a denormal that survives in the output means the processing would stall
// on it). Randomness is seeded, so a failure repeats.

#include "HostEditorWindow.h"
#include "HostHeapCount.h"
#include "HostParameterChanges.h"
#include "HostPlugin.h"
#include "HostProcessing.h"

#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"
#include "pluginterfaces/vst/vstspeaker.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace Steinberg;

namespace
{
using vhost::ByteVector;

const double sampleRates[] = { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 };
const int maxBlockSizes[] = { 1, 32, 100, 333, 512, 1024, 4096 };

// A hang is a failure too; nothing here should take long even under Wine.
constexpr auto deadlockLimit = std::chrono::seconds (120);

std::string describe (float x)
{
    char text[32] = {};
    std::snprintf (text, sizeof (text), "%g", static_cast<double> (x));
    return text;
}

bool isBadSample (float x)
{
    return ! std::isfinite (x) || (x != 0.0f && std::fpclassify (x) == FP_SUBNORMAL);
}

// Ends the process when the guarded code has not finished in time: a thread
// stuck in the plug-in can be neither joined nor stopped.
class DeadlockGuard
{
public:
    explicit DeadlockGuard (const char* whatIn) : what (whatIn)
    {
        watcher = std::thread ([this] {
            std::unique_lock<std::mutex> lock (mutex);

            if (! finished.wait_for (lock, deadlockLimit, [this] { return done; }))
            {
                std::fprintf (stderr, "  FAILED %s did not finish within %d s (deadlock?)\n", what,
                              static_cast<int> (deadlockLimit.count()));
                std::fflush (stderr);
                std::_Exit (1);
            }
        });
    }

    ~DeadlockGuard()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            done = true;
        }

        finished.notify_all();
        watcher.join();
    }

private:
    const char* what;
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::thread watcher;
};

// What the audio thread saw; read by the checking thread only after a join.
struct AudioFindings
{
    long long blocks = 0, samples = 0, badSamples = 0, failedCalls = 0;
    long long heapAllocations = 0, heapFrees = 0; // inside process calls, while counted
    std::string firstProblem;

    void problem (const std::string& text)
    {
        if (firstProblem.empty())
            firstProblem = text;
    }
};

// One instance with the buffers of its audio thread, checking every block.
class FieldInstance : public vhost::ProcessingInstance
{
public:
    using ProcessingInstance::ProcessingInstance;

    bool configure (double rate, int maxBlock, int numChannels, int32 mode)
    {
        if (! ProcessingInstance::configure (rate, maxBlock, numChannels, mode))
            return false;

        for (int ch = 0; ch < 2; ++ch)
        {
            input[ch].assign (static_cast<size_t> (maxBlock), 0.0f);
            output[ch].assign (static_cast<size_t> (maxBlock), 0.0f);
        }

        return true;
    }

    // One process call over the first numSamples of the buffers, the output
    // filled with NaN first so that samples left unwritten show as well.
    bool process (int numSamples, bool inPlace, vhost::ParameterChanges& changes, double tempo, AudioFindings& findings)
    {
        const auto n = static_cast<size_t> (numSamples);
        Vst::Sample32* inputs[2] = { input[0].data(), input[1].data() };
        Vst::Sample32* outputs[2] = { output[0].data(), output[1].data() };

        for (int ch = 0; ch < channels; ++ch)
        {
            if (inPlace)
                outputs[ch] = inputs[ch];
            else
                std::fill (output[ch].begin(), output[ch].begin() + static_cast<std::ptrdiff_t> (n),
                           std::numeric_limits<float>::quiet_NaN());
        }

        Vst::ProcessContext context {};
        context.state = Vst::ProcessContext::kPlaying | Vst::ProcessContext::kTempoValid;
        context.sampleRate = sampleRate;
        context.tempo = tempo;
        context.projectTimeSamples = position;

        ++findings.blocks;
        findings.samples += numSamples;
        position += numSamples;

        tresult result = kResultFalse;

        if (countHeapCalls)
        {
            const vhost::ScopedHeapCount heap;
            result = ProcessingInstance::process (numSamples, inputs, outputs, changes, &context);
            findings.heapAllocations += heap.allocations();
            findings.heapFrees += heap.frees();
        }
        else
        {
            result = ProcessingInstance::process (numSamples, inputs, outputs, changes, &context);
        }

        if (result != kResultTrue)
        {
            ++findings.failedCalls;
            findings.problem ("process() failed for a block of " + std::to_string (numSamples));
            return false;
        }

        for (int ch = 0; ch < channels; ++ch)
        {
            for (size_t i = 0; i < n; ++i)
            {
                if (isBadSample (outputs[ch][i]))
                {
                    if (findings.badSamples++ == 0)
                        findings.problem ("output " + describe (outputs[ch][i]) + " at sample " + std::to_string (i)
                                          + " of " + std::to_string (numSamples) + ", channel " + std::to_string (ch)
                                          + ", " + std::to_string (static_cast<int> (sampleRate)) + " Hz");
                }
            }
        }

        return true;
    }

    std::vector<float> input[2], output[2];
    bool countHeapCalls = false;

private:
    long long position = 0;
};

// Fills the inputs with one of the signals hosts deliver: silence, full-scale
// noise, a full-scale square, or a quiet signal just above the denormal range.
void makeInput (FieldInstance& instance, int numSamples, std::mt19937& random)
{
    const auto kind = std::uniform_int_distribution<int> (0, 3) (random);
    std::uniform_real_distribution<float> unit (-1.0f, 1.0f);

    for (int ch = 0; ch < instance.channels; ++ch)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            auto& x = instance.input[ch][static_cast<size_t> (i)];

            switch (kind)
            {
                case 0: x = 0.0f; break;
                case 1: x = unit (random); break;
                case 2: x = (i / 7) % 2 == 0 ? 1.0f : -1.0f; break;
                default: x = 1.0e-30f * (1.0f + unit (random)) + 1.0e-31f; break;
            }
        }
    }
}

// Each parameter moves back and forth through 0..1 with its own step, and
// lands on both ends exactly.
struct ParameterSweep
{
    std::vector<double> value, step;

    ParameterSweep (size_t count, std::mt19937& random)
    {
        std::uniform_real_distribution<double> steps (0.01, 0.3);

        for (size_t i = 0; i < count; ++i)
        {
            value.push_back (0.0);
            step.push_back (steps (random));
        }
    }

    void advance (size_t i)
    {
        value[i] += step[i];

        if (value[i] >= 1.0 || value[i] <= 0.0)
        {
            value[i] = std::clamp (value[i], 0.0, 1.0);
            step[i] = -step[i];
        }
    }
};

// The audio thread of one round: blocks for every instance in turn until told to stop.
void runAudioThread (std::vector<std::unique_ptr<FieldInstance>>& instances, std::atomic<bool>& stop,
                     unsigned seed, long long maxBlocks, AudioFindings& findings)
{
    std::mt19937 random (seed);
    std::vector<ParameterSweep> sweeps;

    for (auto& instance : instances)
        sweeps.emplace_back (instance->parameters.size(), random);

    vhost::ParameterChanges changes;

    while (! stop.load() && findings.blocks < maxBlocks)
    {
        for (size_t k = 0; k < instances.size(); ++k)
        {
            auto& instance = *instances[k];
            auto& sweep = sweeps[k];

            // 0 and the maximum itself, and odd sizes, come up often.
            int numSamples = 0;

            switch (std::uniform_int_distribution<int> (0, 5) (random))
            {
                case 0: numSamples = std::uniform_int_distribution<int> (0, 1) (random); break;
                case 1: numSamples = instance.maxSamples; break;
                default: numSamples = std::uniform_int_distribution<int> (0, instance.maxSamples) (random); break;
            }

            changes.clear();

            for (size_t i = 0; i < instance.parameters.size(); ++i)
            {
                int32 queueIndex = 0, pointIndex = 0;
                auto* queue = changes.addParameterData (instance.parameters[i].id, queueIndex);

                if (queue == nullptr)
                    continue;

                // A ramp as hosts send it: the value it starts from, then where it ends.
                queue->addPoint (0, sweep.value[i], pointIndex);
                sweep.advance (i);
                queue->addPoint (std::max (0, numSamples - 1), sweep.value[i], pointIndex);
            }

            makeInput (instance, numSamples, random);
            const bool inPlace = std::uniform_int_distribution<int> (0, 3) (random) == 0;
            const double tempo = std::uniform_real_distribution<double> (20.0, 300.0) (random);
            instance.process (numSamples, inPlace, changes, tempo, findings);
        }

        std::this_thread::yield();
    }
}

// Two saved states that hold the same tree, with each stored "value" allowed to
// differ by float precision: a restored value goes through the parameter's
// normalised form, and for a skewed range that round trip can move it by an ulp.
bool sameStateWithinFloatPrecision (const ByteVector& a, const ByteVector& b)
{
    if (a.size() != b.size())
        return false;

    static const std::uint8_t valueMarker[] = { 'v', 'a', 'l', 'u', 'e', 0, 1, 9, 4 };
    constexpr std::size_t markerSize = sizeof (valueMarker);

    for (std::size_t i = 0; i < a.size(); ++i)
    {
        if (i + markerSize + 8 <= a.size() && std::equal (valueMarker, valueMarker + markerSize, a.begin() + (long) i)
            && std::equal (valueMarker, valueMarker + markerSize, b.begin() + (long) i))
        {
            double x = 0.0, y = 0.0;
            std::memcpy (&x, a.data() + i + markerSize, sizeof (double));
            std::memcpy (&y, b.data() + i + markerSize, sizeof (double));

            if (! (std::abs (x - y) <= 1.0e-5 * std::max (1.0, std::abs (x))))
                return false;

            i += markerSize + 7;
            continue;
        }

        if (a[i] != b[i])
            return false;
    }

    return true;
}

} // namespace

HOST_CHECK (fieldInstancesUnderConcurrentHostActivity)
{
    constexpr int numInstances = 6;
    constexpr int numRounds = 3;
    std::mt19937 random (20240611u);
    const auto failuresBefore = ctx.failures;

    DeadlockGuard guard ("the field check");
    std::vector<std::unique_ptr<FieldInstance>> instances;

    for (int i = 0; i < numInstances; ++i)
    {
        instances.push_back (std::make_unique<FieldInstance> (ctx.factory));
        HOST_REQUIRE (instances.back()->plugin.isValid());
        HOST_REQUIRE (! instances.back()->parameters.empty());
    }

    vhost::EditorWindow windows[2] = { vhost::EditorWindow (620, 420), vhost::EditorWindow (620, 420) };
    HOST_REQUIRE (windows[0].isValid() && windows[1].isValid());
    const auto platform = vhost::EditorWindow::platformType();

    std::vector<ByteVector> savedStates;
    ByteVector bytes;

    for (auto& instance : instances)
    {
        HOST_REQUIRE (vhost::getComponentState (instance->plugin.component, bytes));
        savedStates.push_back (bytes);
    }

    const auto pick = [&random] (size_t count) { return std::uniform_int_distribution<size_t> (0, count - 1) (random); };

    int editorsOpened = 0;
    long long totalBlocks = 0, totalSamples = 0;

    for (int round = 0; round < numRounds; ++round)
    {
        // Hosts change the rate with the editor showing: keep one open meanwhile.
        auto* openView = instances[0]->plugin.controller->createView (Vst::ViewType::kEditor);
        HOST_REQUIRE (openView != nullptr);
        HOST_EXPECT (openView->setFrame (&windows[0]) == kResultTrue);
        HOST_EXPECT (openView->attached (windows[0].nativeHandle(), platform) == kResultTrue);
        windows[0].pump (20);

        // Each instance at its own rate this round, half of them mono, a new block size.
        for (int i = 0; i < numInstances; ++i)
        {
            const auto rate = sampleRates[static_cast<size_t> (i + round) % std::size (sampleRates)];
            const auto maxBlock = maxBlockSizes[pick (std::size (maxBlockSizes))];
            const auto numChannels = (i + round) % 2 == 0 ? 2 : 1;
            const auto mode = pick (4) == 0 ? Vst::kOffline : Vst::kRealtime;
            HOST_EXPECT (instances[static_cast<size_t> (i)]->configure (rate, maxBlock, numChannels, mode));
        }

        windows[0].pump (20);
        HOST_EXPECT (openView->removed() == kResultTrue);
        openView->setFrame (nullptr);
        HOST_EXPECT_EQ (openView->release(), 0u);
        HOST_REQUIRE (ctx.failures == failuresBefore); // processing needs every instance set up

        AudioFindings findings;
        std::atomic<bool> stopAudio { false };

        {
            std::thread audio (runAudioThread, std::ref (instances), std::ref (stopAudio), 1000u + static_cast<unsigned> (round),
                               2000000LL, std::ref (findings));

            // The UI thread meanwhile: state saved and restored, editors opened and closed.
            for (int action = 0; action < 32; ++action)
            {
                auto& instance = *instances[pick (instances.size())];

                switch (pick (3))
                {
                    case 0:
                        HOST_EXPECT (vhost::getComponentState (instance.plugin.component, bytes) && ! bytes.empty());
                        savedStates.push_back (bytes);
                        break;

                    case 1:
                        HOST_EXPECT (vhost::setComponentAndControllerState (instance.plugin, savedStates[pick (savedStates.size())]));
                        break;

                    default:
                    {
                        // One editor, or two of different instances at the same time.
                        const int numViews = pick (2) == 0 ? 1 : 2;
                        IPlugView* views[2] = {};

                        for (int v = 0; v < numViews; ++v)
                        {
                            auto& owner = v == 0 ? instance : *instances[pick (instances.size())];
                            views[v] = owner.plugin.controller->createView (Vst::ViewType::kEditor);

                            if (views[v] == nullptr)
                                continue; // that instance already shows its editor

                            HOST_EXPECT (views[v]->setFrame (&windows[v]) == kResultTrue);
                            HOST_EXPECT (views[v]->attached (windows[v].nativeHandle(), platform) == kResultTrue);
                            ++editorsOpened;
                        }

                        HOST_EXPECT (views[0] != nullptr);
                        windows[0].pump (40);

                        // State changes that the open editor has to follow.
                        HOST_EXPECT (vhost::setComponentAndControllerState (instance.plugin, savedStates[pick (savedStates.size())]));
                        windows[0].pump (30);
                        HOST_EXPECT (vhost::getComponentState (instance.plugin.component, bytes));

                        for (auto* view : views)
                        {
                            if (view == nullptr)
                                continue;

                            HOST_EXPECT (view->removed() == kResultTrue);
                            view->setFrame (nullptr);
                            HOST_EXPECT_EQ (view->release(), 0u);
                        }

                        windows[0].pump (10);
                        break;
                    }
                }
            }

            stopAudio = true;
            audio.join();
        }

        if (! findings.firstProblem.empty())
            std::fprintf (stderr, "  round %d: %s\n", round, findings.firstProblem.c_str());

        HOST_EXPECT_EQ (findings.badSamples, 0LL);
        HOST_EXPECT_EQ (findings.failedCalls, 0LL);
        HOST_EXPECT (findings.blocks >= numInstances); // the audio thread did run
        totalBlocks += findings.blocks;
        totalSamples += findings.samples;

        // With the automation stopped, a state set is the state got back.
        for (auto& instance : instances)
        {
            const auto& state = savedStates[pick (savedStates.size())];
            HOST_EXPECT (vhost::setComponentAndControllerState (instance->plugin, state));
            HOST_EXPECT (vhost::getComponentState (instance->plugin.component, bytes));
            HOST_EXPECT (sameStateWithinFloatPrecision (bytes, state));
        }
    }

    HOST_EXPECT (editorsOpened > 0);
    std::printf ("  %lld blocks, %lld samples, %d editors, %zu states\n", totalBlocks, totalSamples, editorsOpened,
                 savedStates.size());
}

// Every parameter at points through its range, the others at their defaults,
// in either mode, on a full-scale signal and then on silence long enough for
// the filter and smoothing to decay into the denormal range.
HOST_CHECK (everyParameterSweptThroughItsRange)
{
    const double points[] = { 0.0, 0.1, 0.25, 0.5, 0.75, 0.9, 1.0 };
    const double rates[] = { 22050.0, 48000.0, 192000.0 };
    constexpr int maxBlock = 512;

    long long badSamples = 0, failedCalls = 0;
    std::string firstProblem;

    for (const auto rate : rates)
    {
        for (const int numChannels : { 2, 1 })
        {
            FieldInstance instance (ctx.factory);
            HOST_REQUIRE (instance.plugin.isValid());
            HOST_REQUIRE (instance.configure (rate, maxBlock, numChannels, Vst::kRealtime));
            const auto modeId = instance.idOf ("Mode");
            HOST_REQUIRE (modeId != 0);

            // A setting: every parameter at its default or all at one value,
            // the mode, then one parameter at one point.
            const auto runSetting = [&] (double mode, const Vst::ParameterInfo* swept, double value, double all) {
                vhost::ParameterChanges changes;

                for (const auto& p : instance.parameters)
                    changes.set (p.id, all >= 0.0 ? all : p.defaultNormalizedValue);

                changes.set (modeId, mode);

                if (swept != nullptr)
                    changes.set (swept->id, value);

                AudioFindings findings;

                for (int block = 0; block < 12; ++block)
                {
                    for (int ch = 0; ch < numChannels; ++ch)
                        for (int i = 0; i < maxBlock; ++i)
                            instance.input[ch][static_cast<size_t> (i)] =
                                block >= 2 ? 0.0f
                                           : (block == 0 ? ((i / 5) % 2 == 0 ? 1.0f : -1.0f)
                                                         : static_cast<float> (std::sin (0.05 * i + ch)));

                    instance.process (maxBlock, false, changes, 120.0, findings);
                    changes.clear();
                }

                badSamples += findings.badSamples;
                failedCalls += findings.failedCalls;

                if (firstProblem.empty() && ! findings.firstProblem.empty())
                    firstProblem = findings.firstProblem + (swept != nullptr ? " with " + vhost::toUtf8 (swept->title) + " at " + std::to_string (value) : std::string (" with all at ") + std::to_string (all));
            };

            for (const double mode : { 0.0, 1.0 })
            {
                for (const auto& p : instance.parameters)
                    for (const auto point : points)
                        runSetting (mode, &p, point, -1.0);

                runSetting (mode, nullptr, 0.0, 0.0);
                runSetting (mode, nullptr, 0.0, 1.0);
            }
        }
    }

    if (! firstProblem.empty())
        std::fprintf (stderr, "  %s\n", firstProblem.c_str());

    HOST_EXPECT_EQ (badSamples, 0LL);
    HOST_EXPECT_EQ (failedCalls, 0LL);
}

// Blocks at the edges of what the interface allows: no samples at all, one
// sample, the announced maximum, and a parameter flush (no buses, no samples)
// whose change must still take effect.
HOST_CHECK (blocksAtTheEdgesOfTheContract)
{
    FieldInstance instance (ctx.factory);
    HOST_REQUIRE (instance.plugin.isValid());
    HOST_REQUIRE (instance.configure (44100.0, 333, 2, Vst::kRealtime));
    const auto bypassId = instance.idOf ("Bypass");
    HOST_REQUIRE (bypassId != 0);

    AudioFindings findings;
    vhost::ParameterChanges changes;

    for (const int numSamples : { 0, 1, 333, 0, 2, 1 })
    {
        std::mt19937 random (static_cast<unsigned> (numSamples));
        makeInput (instance, numSamples, random);
        HOST_EXPECT (instance.process (numSamples, false, changes, 120.0, findings));
    }

    // The flush: only parameter changes.
    changes.set (bypassId, 1.0);
    Vst::ProcessData flush {};
    flush.processMode = Vst::kRealtime;
    flush.symbolicSampleSize = Vst::kSample32;
    flush.inputParameterChanges = &changes;
    HOST_EXPECT (instance.plugin.processor->process (flush) == kResultTrue);
    changes.clear();

    // Bypassed from then on: the next block passes its input unchanged.
    for (int i = 0; i < 333; ++i)
        instance.input[0][static_cast<size_t> (i)] = instance.input[1][static_cast<size_t> (i)] = 0.5f;

    HOST_EXPECT (instance.process (333, false, changes, 120.0, findings));
    HOST_EXPECT (instance.output[0] == instance.input[0] && instance.output[1] == instance.input[1]);

    HOST_EXPECT_EQ (findings.badSamples, 0LL);
    HOST_EXPECT_EQ (findings.failedCalls, 0LL);
}

// After a warm-up, process() makes no heap call on the audio thread: in
// either mode held steady, mono and stereo, blocks of random size, every
// other parameter automated, bypass switched on and off, the tempo changing.
HOST_CHECK (processMakesNoHeapCalls)
{
    if (! vhost::heapCountingInThisBuild())
    {
        std::printf ("  no heap count in a sanitizer build\n");
        return;
    }

    std::string reason;
    const bool canCount = vhost::startHeapCounting (ctx.modulePath, reason);

    if (! canCount)
        std::fprintf (stderr, "  %s\n", reason.c_str());

    HOST_REQUIRE (canCount);

    constexpr int maxBlock = 512;
    constexpr int warmUpBlocks = 64;
    constexpr int countedBlocks = 1500;
    std::mt19937 random (31337u);

    for (const double mode : { 0.0, 1.0 })
    {
        for (const int numChannels : { 2, 1 })
        {
            FieldInstance instance (ctx.factory);
            HOST_REQUIRE (instance.plugin.isValid());
            HOST_REQUIRE (instance.configure (48000.0, maxBlock, numChannels, Vst::kRealtime));
            const auto modeId = instance.idOf ("Mode");
            const auto bypassId = instance.idOf ("Bypass");
            HOST_REQUIRE (modeId != 0 && bypassId != 0);

            // The count sees the module's own heap calls: showing a value as
            // text makes some, and the host none.
            {
                Vst::String128 text {};
                const vhost::ScopedHeapCount heap;
                instance.plugin.controller->getParamStringByValue (modeId, mode, text);
                HOST_REQUIRE (heap.allocations() > 0);
            }

            AudioFindings findings;

            std::thread audio ([&] {
                ParameterSweep sweep (instance.parameters.size(), random);
                vhost::ParameterChanges changes;

                for (int block = 0; block < warmUpBlocks + countedBlocks; ++block)
                {
                    int numSamples = 0;

                    switch (std::uniform_int_distribution<int> (0, 5) (random))
                    {
                        case 0: numSamples = std::uniform_int_distribution<int> (0, 1) (random); break;
                        case 1: numSamples = maxBlock; break;
                        default: numSamples = std::uniform_int_distribution<int> (0, maxBlock) (random); break;
                    }

                    changes.clear();

                    for (size_t i = 0; i < instance.parameters.size(); ++i)
                    {
                        const auto id = instance.parameters[i].id;
                        int32 queueIndex = 0, pointIndex = 0;
                        auto* queue = changes.addParameterData (id, queueIndex);

                        if (id == modeId)
                            queue->addPoint (0, mode, pointIndex);
                        else if (id == bypassId)
                            queue->addPoint (0, (block / 5) % 2 == 0 ? 0.0 : 1.0, pointIndex);
                        else
                        {
                            queue->addPoint (0, sweep.value[i], pointIndex);
                            sweep.advance (i);
                            queue->addPoint (std::max (0, numSamples - 1), sweep.value[i], pointIndex);
                        }
                    }

                    makeInput (instance, numSamples, random);
                    const bool inPlace = std::uniform_int_distribution<int> (0, 3) (random) == 0;
                    const double tempo = std::uniform_real_distribution<double> (20.0, 300.0) (random);
                    instance.countHeapCalls = block >= warmUpBlocks;
                    instance.process (numSamples, inPlace, changes, tempo, findings);
                }
            });

            audio.join();

            std::printf ("  %s, %d channel(s): %d blocks counted, %lld allocations, %lld frees\n",
                         mode == 0.0 ? "VCA" : "VCF", numChannels, countedBlocks, findings.heapAllocations,
                         findings.heapFrees);

            if (! findings.firstProblem.empty())
                std::fprintf (stderr, "  %s\n", findings.firstProblem.c_str());

            HOST_EXPECT_EQ (findings.heapAllocations, 0LL);
            HOST_EXPECT_EQ (findings.heapFrees, 0LL);
            HOST_EXPECT_EQ (findings.badSamples, 0LL);
            HOST_EXPECT_EQ (findings.failedCalls, 0LL);
        }
    }
}

// What a faulty neighbour or host can send: blocks of NaN or infinite input
// samples, and a tempo in the process context that is NaN, infinite, zero,
// negative or far beyond music. The block with the bad input may come out
// bad; from the next block on the output must be finite, and once the tempo
// is sane again the oscillator must be running.
HOST_CHECK (nonFiniteInputAndTempoRecover)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    constexpr float inf = std::numeric_limits<float>::infinity();
    const float badSamples[] = { std::numeric_limits<float>::quiet_NaN(), inf, -inf };

    // Every case that goes wrong is named.
    const auto note = [] (const std::string& what) { std::fprintf (stderr, "  %s\n", what.c_str()); };

    for (const double mode : { 0.0, 1.0 })
    {
        for (const float bad : badSamples)
        {
            for (const bool wholeBlock : { true, false })
            {
                const auto what = std::string (mode == 0.0 ? "VCA" : "VCF") + ", input " + describe (bad)
                                  + (wholeBlock ? " in a whole block" : " in one sample");
                FieldInstance instance (ctx.factory);
                HOST_REQUIRE (instance.plugin.isValid());
                HOST_REQUIRE (instance.configure (rate, blockSize, 2, Vst::kRealtime));
                const auto modeId = instance.idOf ("Mode");
                HOST_REQUIRE (modeId != 0);

                vhost::ParameterChanges changes;
                changes.set (modeId, mode);
                AudioFindings before, during, after;
                float loudest = 0.0f;

                for (int block = 0; block < 9; ++block)
                {
                    for (int ch = 0; ch < 2; ++ch)
                        for (int i = 0; i < blockSize; ++i)
                            instance.input[static_cast<size_t> (ch)][static_cast<size_t> (i)] =
                                static_cast<float> (0.8 * std::sin (0.03 * (block * blockSize + i) + ch));

                    if (block == 4)
                    {
                        for (int ch = 0; ch < 2; ++ch)
                            for (int i = wholeBlock ? 0 : 200; i < (wholeBlock ? blockSize : 201); ++i)
                                instance.input[static_cast<size_t> (ch)][static_cast<size_t> (i)] = bad;
                    }

                    HOST_EXPECT (instance.process (blockSize, false, changes, 120.0, block < 4 ? before : block == 4 ? during
                                                                                                                     : after));
                    changes.clear();

                    if (block > 4)
                        for (int ch = 0; ch < 2; ++ch)
                            for (const float y : instance.output[static_cast<size_t> (ch)])
                                loudest = std::max (loudest, std::abs (y));
                }

                if (! before.firstProblem.empty()) note (what + ": before: " + before.firstProblem);
                if (! after.firstProblem.empty()) note (what + ": after: " + after.firstProblem);
                if (! (loudest > 0.05f)) note (what + ": silent after, peak " + describe (loudest));

                HOST_EXPECT_EQ (before.badSamples + after.badSamples, 0LL);
                HOST_EXPECT (loudest > 0.05f);
                HOST_EXPECT_EQ (before.failedCalls + during.failedCalls + after.failedCalls, 0LL);
            }
        }
    }

    // Synced VCA with a triangle at 1/16 (8 Hz at 120 BPM), full depth and no
    // bias, on a constant input: the output is the gain curve itself.
    const double tempos[] = { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                              -std::numeric_limits<double>::infinity(), 0.0, 1.0e9, -1.0e9, -120.0, 1.0e300 };

    for (const double tempo : tempos)
    {
        char what[64] = {};
        std::snprintf (what, sizeof (what), "tempo %g", tempo);
        FieldInstance instance (ctx.factory);
        HOST_REQUIRE (instance.plugin.isValid());
        HOST_REQUIRE (instance.configure (rate, blockSize, 2, Vst::kRealtime));

        const std::pair<const char*, double> settings[] = {
            { "Sync", 1.0 }, { "Sync Rate", 0.8 }, { "Wave", 0.0 }, { "Mode", 0.0 }, { "Depth", 1.0 }, { "Bias", 0.0 }
        };

        vhost::ParameterChanges changes;

        for (const auto& [title, value] : settings)
        {
            const auto id = instance.idOf (title);
            HOST_REQUIRE (id != 0);
            changes.set (id, value);
        }

        for (int ch = 0; ch < 2; ++ch)
            std::fill (instance.input[static_cast<size_t> (ch)].begin(), instance.input[static_cast<size_t> (ch)].end(), 0.5f);

        AudioFindings findings;

        // A second at the tempo, after a block at 120 BPM.
        for (int block = 0; block < 95; ++block)
        {
            HOST_EXPECT (instance.process (blockSize, false, changes, block == 0 ? 120.0 : tempo, findings));
            changes.clear();
        }

        // Then 120 BPM: within the first cycle (6000 samples) the gain swings.
        float lowest = 1.0f, highest = 0.0f;

        for (int block = 0; block < 12; ++block)
        {
            HOST_EXPECT (instance.process (blockSize, false, changes, 120.0, findings));

            for (int ch = 0; ch < 2; ++ch)
                for (const float y : instance.output[static_cast<size_t> (ch)])
                {
                    lowest = std::min (lowest, y);
                    highest = std::max (highest, y);
                }
        }

        if (! findings.firstProblem.empty()) note (std::string (what) + ": " + findings.firstProblem);
        if (! (highest - lowest > 0.2f)) note (std::string (what) + ": oscillator still after, output " + describe (lowest) + " to " + describe (highest));

        HOST_EXPECT_EQ (findings.badSamples, 0LL);
        HOST_EXPECT_EQ (findings.failedCalls, 0LL);
        HOST_EXPECT (highest - lowest > 0.2f);
    }
}
