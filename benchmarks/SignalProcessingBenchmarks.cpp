// processBlock in each mode against a bare loop that does only the work the
// stage cannot avoid: the same libm calls per sample and channel over the same
// buffer. The ratio of the two is what the processing adds on top.
//
// Both sides restore the input before each block (a 4 KiB copy), so that the
// libm functions always see the same arguments instead of a signal that
// shrinks block after block.

#include "processor/VorlaneAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <math.h>
#include <string>
#include <unistd.h>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int numChannels = 2;

juce::AudioBuffer<float> makeInput()
{
    juce::AudioBuffer<float> input (numChannels, blockSize);
    juce::Random random (42);

    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < blockSize; ++i)
            input.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);

    return input;
}

// Runs `process` on a fresh copy of the same stereo input for every block.
template <typename Process>
void runBlocks (benchmark::State& state, Process&& process)
{
    const auto input = makeInput();
    juce::AudioBuffer<float> buffer (numChannels, blockSize);

    for (auto _ : state)
    {
        for (int ch = 0; ch < numChannels; ++ch)
            buffer.copyFrom (ch, 0, input, ch, 0, blockSize);

        process (buffer);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        benchmark::ClobberMemory();
    }

    state.counters["per_sample"] = benchmark::Counter (
        static_cast<double> (state.iterations()) * blockSize * numChannels,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void processBlock (benchmark::State& state, int mode)
{
    VorlaneAudioProcessor processor;
    processor.parameters.getRawParameterValue ("mode")->store (static_cast<float> (mode));
    processor.prepareToPlay (sampleRate, blockSize);
    juce::MidiBuffer midi;

    runBlocks (state, [&] (juce::AudioBuffer<float>& buffer) { processor.processBlock (buffer, midi); });
}

// `perSample` is the bare loop's work on one sample.
template <typename PerSample>
void bareLoop (benchmark::State& state, PerSample perSample)
{
    runBlocks (state, [&] (juce::AudioBuffer<float>& buffer) {
        for (int ch = 0; ch < numChannels; ++ch)
        {
            auto* data = buffer.getWritePointer (ch);

            for (int i = 0; i < blockSize; ++i)
                data[i] = perSample (data[i]);
        }
    });
}

// Lambdas rather than functions, so that the calls inline into the loop as the processor's do.
const auto bareVca = [] (float x) { return tanhf (x); };

// The cut-off's exp2f feeds the coefficient's expf, as in the filter.
const auto bareVcf = [] (float x) { return tanhf (x) * expf (-0.1f * exp2f (x)); };

// With repetitions, the fastest run is the one least disturbed by other work on the machine.
double fastest (const std::vector<double>& v) { return v.empty() ? 0.0 : *std::min_element (v.begin(), v.end()); }

BENCHMARK_CAPTURE (processBlock, VCA, 0)->ComputeStatistics ("min", fastest);
BENCHMARK_CAPTURE (bareLoop, VCA, bareVca)->ComputeStatistics ("min", fastest);
BENCHMARK_CAPTURE (processBlock, VCF, 1)->ComputeStatistics ("min", fastest);
BENCHMARK_CAPTURE (bareLoop, VCF, bareVcf)->ComputeStatistics ("min", fastest);

// The console report, followed by the ratio of processBlock to the bare loop.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    // Colours only on a terminal, so that logs stay plain.
    RatioReporter() : ConsoleReporter (isatty (fileno (stdout)) ? OO_Defaults : OO_Tabular) {}

    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);

        for (const auto& run : runs)
            if (! run.error_occurred && (run.run_type == Run::RT_Iteration || run.aggregate_name == "min"))
                times[run.run_name.function_name] = run.GetAdjustedRealTime();
    }

    void printRatios() const
    {
        for (const char* mode : { "VCA", "VCF" })
        {
            const auto processed = times.find (std::string ("processBlock/") + mode);
            const auto bare = times.find (std::string ("bareLoop/") + mode);

            if (processed != times.end() && bare != times.end() && bare->second > 0.0)
                std::printf ("%s: processBlock / bare loop = %.3f\n", mode, processed->second / bare->second);
        }
    }

private:
    std::map<std::string, double> times;
};
} // namespace

int main (int argc, char** argv)
{
#if ! defined(NDEBUG)
    std::fprintf (stderr, "warning: this is not a Release build; its timings mean little\n");
#endif

    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
