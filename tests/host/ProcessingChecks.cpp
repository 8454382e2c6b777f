// Audio through the VST3 interfaces as a host drives them: 32-bit float
// stereo blocks, parameter changes delivered with the block they apply to.
// Expected output is computed here from the processing formulas, in double.

#include "HostParameterChanges.h"
#include "HostPlugin.h"
#include "HostProcessing.h"

#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/vstspeaker.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

using namespace Steinberg;

namespace
{
constexpr double sessionRate = 48000.0;
constexpr int blockSize = 256;
constexpr double twoPi = 6.283185307179586;

// Different libm implementations (glibc, mingw) and float rounding stay well inside this.
constexpr double tolerance = 2.0e-5;

// The processing at the default settings (2 Hz triangle of duty 0.5, offset 0,
// depth 0.5, bias 0, VCA, no spread), with drive and level as variables.
struct ExpectedOutput
{
    double phase = 0.0;
    double smoothed[2] = { 0.0, 0.0 };

    void process (std::vector<float> (&io)[2], double driveDb, double levelDb)
    {
        const double driveGain = std::pow (10.0, 0.05 * driveDb);
        const double levelGain = levelDb > -60.0 ? std::pow (10.0, 0.05 * levelDb) : 0.0;
        const double k = 1.0 - std::exp (-34.0 * twoPi / sessionRate);

        for (size_t i = 0; i < io[0].size(); ++i)
        {
            const double p = phase;
            phase += 2.0 / sessionRate;
            if (phase >= 1.0) phase -= 1.0;

            const double wave = p < 0.5 ? p / 0.5 * 2.0 - 1.0 : (1.0 - p) / 0.5 * 2.0 - 1.0;
            const double target = std::max (wave, 0.0);

            for (int ch = 0; ch < 2; ++ch)
            {
                smoothed[ch] += (target - smoothed[ch]) * k;
                const double g = std::clamp (0.5 * smoothed[ch] + 0.5 * 0.5, 0.0, 1.0);
                io[ch][i] = static_cast<float> ((1.0 - g * g) * std::tanh (driveGain * io[ch][i]) * levelGain);
            }
        }
    }
};

// Stereo blocks of the known signal, without a process context.
class ProcessingSession : public vhost::ProcessingInstance
{
public:
    using ProcessingInstance::ProcessingInstance;

    bool start() { return configure (sessionRate, blockSize, 2, Vst::kRealtime); }

    Vst::ParamID id (const char* title) const { return idOf (title); }

    // The next block of the known signal: a tone on each channel.
    void makeInput (std::vector<float> (&in)[2])
    {
        for (int ch = 0; ch < 2; ++ch)
            in[ch].resize (blockSize);

        for (int i = 0; i < blockSize; ++i, ++position)
        {
            const double t = static_cast<double> (position) / sessionRate;
            in[0][static_cast<size_t> (i)] = static_cast<float> (0.8 * std::sin (twoPi * 440.0 * t));
            in[1][static_cast<size_t> (i)] = static_cast<float> (0.6 * std::sin (twoPi * 1000.0 * t + 1.0));
        }
    }

    bool process (std::vector<float> (&in)[2], std::vector<float> (&out)[2], vhost::ParameterChanges& changes)
    {
        for (int ch = 0; ch < 2; ++ch)
            out[ch].assign (blockSize, 12345.0f);

        Vst::Sample32* inputs[2] = { in[0].data(), in[1].data() };
        Vst::Sample32* outputs[2] = { out[0].data(), out[1].data() };
        return ProcessingInstance::process (blockSize, inputs, outputs, changes, nullptr) == kResultOk;
    }

private:
    long long position = 0;
};

// Largest difference between a block and what is expected of it.
double maxDifference (const std::vector<float> (&a)[2], const std::vector<float> (&b)[2])
{
    double worst = 0.0;

    for (int ch = 0; ch < 2; ++ch)
        for (size_t i = 0; i < a[ch].size(); ++i)
            worst = std::max (worst, std::abs (static_cast<double> (a[ch][i]) - b[ch][i]));

    return worst;
}
} // namespace

HOST_CHECK (processesKnownSignalAtDefaults)
{
    ProcessingSession session (ctx.factory);
    HOST_REQUIRE (session.start());

    ExpectedOutput expected;
    vhost::ParameterChanges none;
    double worst = 0.0, largestModulation = 0.0;

    // 40 blocks reach the part of the 2 Hz triangle above zero, where the modulation acts.
    for (int block = 0; block < 40; ++block)
    {
        std::vector<float> in[2], out[2];
        session.makeInput (in);
        std::vector<float> want[2] = { in[0], in[1] };
        expected.process (want, 0.0, 0.0);

        HOST_REQUIRE (session.process (in, out, none));
        worst = std::max (worst, maxDifference (out, want));
        largestModulation = std::max (largestModulation, expected.smoothed[0]);
    }

    HOST_EXPECT (largestModulation > 0.05);
    HOST_EXPECT_NEAR (worst, 0.0, tolerance);
}

HOST_CHECK (bypassPassesInputThroughAndHoldsState)
{
    ProcessingSession session (ctx.factory);
    HOST_REQUIRE (session.start());

    vhost::ParameterChanges changes;
    changes.set (session.id ("Bypass"), 1.0);

    for (int block = 0; block < 4; ++block)
    {
        std::vector<float> in[2], out[2];
        session.makeInput (in);
        HOST_REQUIRE (session.process (in, out, changes));
        HOST_EXPECT (out[0] == in[0] && out[1] == in[1]);
        changes.clear();
    }

    // Bypass off: processing starts from the state it had, here the initial one.
    changes.set (session.id ("Bypass"), 0.0);
    ExpectedOutput expected;
    std::vector<float> in[2], out[2];
    session.makeInput (in);
    std::vector<float> want[2] = { in[0], in[1] };
    expected.process (want, 0.0, 0.0);
    HOST_REQUIRE (session.process (in, out, changes));
    HOST_EXPECT_NEAR (maxDifference (out, want), 0.0, tolerance);
}

HOST_CHECK (automationReachesTheNextBlock)
{
    ProcessingSession session (ctx.factory);
    HOST_REQUIRE (session.start());

    ExpectedOutput expected;

    struct Step
    {
        const char* parameter; // changed with this block, or null
        double normalised;
        double driveDb, levelDb; // in effect for this block
    };

    const Step steps[] = {
        { nullptr, 0.0, 0.0, 0.0 },
        { "Drive", 1.0, 24.0, 0.0 }, // +24 dB of drive, the top of the range
        { nullptr, 0.0, 24.0, 0.0 },
        { "Level", 0.0, 24.0, -60.0 }, // the bottom of the level range is silence
        { "Drive", 1.0 / 3.0, 0.0, -60.0 },
        { "Level", 1.0, 0.0, 6.0 },
    };

    for (const auto& step : steps)
    {
        vhost::ParameterChanges changes;

        if (step.parameter != nullptr)
        {
            HOST_REQUIRE (session.id (step.parameter) != 0);
            changes.set (session.id (step.parameter), step.normalised);
        }

        std::vector<float> in[2], out[2];
        session.makeInput (in);
        std::vector<float> want[2] = { in[0], in[1] };
        expected.process (want, step.driveDb, step.levelDb);

        HOST_REQUIRE (session.process (in, out, changes));
        HOST_EXPECT_NEAR (maxDifference (out, want), 0.0, step.levelDb <= -60.0 ? 0.0 : tolerance);
    }
}
