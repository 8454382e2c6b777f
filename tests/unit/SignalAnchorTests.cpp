// Fixed points of the processing, stated as numbers a user of the effect would
// name (wave values at given phases, base cut-offs, fixed gain reductions)
// rather than as the formulas. The bit-exact comparison in
// SignalProcessingTests checks the processor against a loop written by the
// same hand; a misreading shared by both would pass there but not here.

#include "processor/VorlaneAudioProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

namespace
{
struct RawValue
{
    const char* id;
    float value;
};

class AnchorRig
{
public:
    AnchorRig (double sampleRate, std::initializer_list<RawValue> values)
    {
        if (sampleRate > 0.0)
            processor.prepareToPlay (sampleRate, 512);

        // Raw values: no parameter grid gets in the way of the exact settings.
        for (const auto& v : values)
            processor.parameters.getRawParameterValue (v.id)->store (v.value);
    }

    // Processes one stereo block; both channels get the same input.
    std::vector<float> process (const std::vector<float>& input, int channel = 0)
    {
        juce::AudioBuffer<float> buffer (2, static_cast<int> (input.size()));

        for (int ch = 0; ch < 2; ++ch)
            for (size_t i = 0; i < input.size(); ++i)
                buffer.setSample (ch, static_cast<int> (i), input[i]);

        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
        const auto* out = buffer.getReadPointer (channel);
        return { out, out + input.size() };
    }

    VorlaneAudioProcessor processor;
};

std::vector<float> testSignal (int numSamples)
{
    std::vector<float> x (static_cast<size_t> (numSamples));

    for (size_t i = 0; i < x.size(); ++i)
        x[i] = static_cast<float> (0.9 * std::sin (0.37 * static_cast<double> (i)) * std::cos (0.011 * static_cast<double> (i)));

    return x;
}
} // namespace

TEST (SignalAnchors, WaveValuesAtEighthsOfACycleWithDutyAQuarter)
{
    // At a 10 Hz sample rate the 34 Hz smoother settles within one sample
    // (its coefficient rounds to 1), so each output shows that sample's wave
    // value directly. 1.25 Hz steps the phase by exactly an eighth of a cycle.
    // With offset 1, depth 0.5 and bias -1 the VCA gain is 1 - (0.5 (1 + v))².
    // Spread 0.5 puts channel 1 a quarter cycle (two samples) ahead.
    const float tri[] = { -1.0f, 0.0f, 1.0f, 2.0f / 3.0f, 1.0f / 3.0f, 0.0f, -1.0f / 3.0f, -2.0f / 3.0f };
    const float sqr[] = { 1.0f, 1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f };
    const float up[] = { -1.0f, -0.75f, -0.5f, -0.25f, 0.0f, 0.25f, 0.5f, 0.75f };
    const float down[] = { 1.0f, 0.75f, 0.5f, 0.25f, 0.0f, -0.25f, -0.5f, -0.75f };
    const float* waves[] = { tri, sqr, up, down };

    const std::vector<float> input (24, 0.5f);
    const float s = std::tanh (0.5f);

    for (int wave = 0; wave < 4; ++wave)
        for (int ch = 0; ch < 2; ++ch)
        {
            SCOPED_TRACE (testing::Message() << "wave " << wave << " channel " << ch);
            AnchorRig rig (10.0, { { "wave", (float) wave }, { "shape", 0.25f }, { "speed", 1.25f }, { "offset", 1.0f }, { "depth", 0.5f }, { "bias", -1.0f }, { "spread", 0.5f } });
            const auto out = rig.process (input, ch);

            for (size_t i = 0; i < out.size(); ++i)
            {
                const float v = waves[wave][(i + (ch == 1 ? 2u : 0u)) % 8];
                const float g = 0.5f * (1.0f + v);
                EXPECT_NEAR (out[i], (1.0f - g * g) * s, 1.0e-5f) << "sample " << i;
            }
        }
}

TEST (SignalAnchors, VcaBiasIsAFixedGainReduction)
{
    // Depth 0: only bias acts. Bias +1 leaves a gain of 0.75, bias -1 full gain.
    const struct
    {
        float bias, gain;
    } cases[] = { { 1.0f, 0.75f }, { 0.5f, 0.859375f }, { 0.0f, 0.9375f }, { -1.0f, 1.0f } };

    const auto input = testSignal (500);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.bias);
        AnchorRig rig (44100.0, { { "depth", 0.0f }, { "bias", c.bias }, { "offset", 1.0f } });
        const auto out = rig.process (input);

        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_EQ (out[i], c.gain * std::tanh (input[i])) << "sample " << i;
    }
}

TEST (SignalAnchors, VcfCutOffFromBiasAndModulation)
{
    // The wave index 4 has no wave, so the target is the offset, 1; a first
    // block of silence lets the smoothed modulation settle there while the
    // filter stays at 0. The second block then runs through a one-pole
    // low-pass at the cut-off stated here, computed independently in double.
    const double rate = 44100.0;

    const struct
    {
        float bias, depth;
        double cutoffHz;
    } cases[] = {
        { -1.0f, 0.0f, 200.0 },
        { 0.0f, 0.0f, 1700.0 },
        { 1.0f, 0.0f, 3200.0 },
        { -1.0f, 0.5f, 200.0 * std::pow (2.0, 1.5) }, // modulation 1 raises it 1.5 octaves
        { 0.0f, 1.0f, 13600.0 },                      // three octaves up
        { 1.0f, 1.0f, 15000.0 },                      // 25600 Hz, held at the top of the range
    };

    const auto input = testSignal (2000);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "bias " << c.bias << " depth " << c.depth);
        AnchorRig rig (rate, { { "mode", 1.0f }, { "wave", 4.0f }, { "offset", 1.0f }, { "bias", c.bias }, { "depth", c.depth } });
        rig.process (std::vector<float> (40000, 0.0f));
        const auto out = rig.process (input);

        const double a = std::exp (-2.0 * juce::MathConstants<double>::pi * c.cutoffHz / rate);
        double state = 0.0;
        double worst = 0.0;

        for (size_t i = 0; i < out.size(); ++i)
        {
            state += (std::tanh (static_cast<double> (input[i])) - state) * (1.0 - a);
            worst = std::max (worst, std::abs (out[i] - state));
        }

        EXPECT_LT (worst, 2.0e-4);
    }
}

TEST (SignalAnchors, ABlockBeforeAnyPreparationRunsAt44100Hz)
{
    // Only the sample rate makes these two differ: the same settings after
    // preparing at 44100 Hz must give the same output bit for bit, and after
    // 48000 Hz must not.
    const std::initializer_list<RawValue> settings = { { "mode", 1.0f }, { "speed", 37.0f }, { "depth", 1.0f }, { "spread", 0.3f }, { "offset", 0.4f } };
    const auto input = testSignal (3000);

    AnchorRig unprepared (0.0, settings);
    AnchorRig at44100 (44100.0, settings);
    AnchorRig at48000 (48000.0, settings);

    for (int ch = 0; ch < 2; ++ch)
    {
        const auto out = unprepared.process (input, ch);
        EXPECT_EQ (out, at44100.process (input, ch)) << "channel " << ch;
        EXPECT_NE (out, at48000.process (input, ch)) << "channel " << ch;
    }
}
