#include "processor/VorlaneAudioProcessor.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// Oscillator cycles per whole note for each "syncRate" choice (1/1 ... 1/32).
constexpr float syncRateFactors[] = { 1.0f, 2.0f, 4.0f, 8.0f, 16.0f, 32.0f };

// The values that stay the same for a whole block.
struct BlockConstants
{
    float duty, levelGain, driveGain, omega, normalisedBias, smoothing, depth, offset;
    double phaseIncrement, spreadOffset;
};

// The processor's signal state, in locals for the loops: the compiler cannot keep
// members in registers across stores through the sample pointers, which might alias them.
struct SignalState
{
    double phase;
    float smoothed[2];
    float filtered[2];
};

// The wave index is a template argument so that the choice is made once per
// block, not per sample and channel.
template <int wave>
float waveformAt (double phase, float duty)
{
    const double d = duty;

    switch (wave)
    {
        case 0: return d > phase ? static_cast<float> (phase / d) * 2.0f - 1.0f
                                 : static_cast<float> ((1.0 - phase) / (1.0 - d)) * 2.0f - 1.0f;
        case 1: return d > phase ? 1.0f : -1.0f;
        case 2: return static_cast<float> (2.0 * phase - 1.0);
        case 3: return static_cast<float> (1.0 - 2.0 * phase);
        default: return 0.0f;
    }
}

// The phase moves by the fraction of a cycle per sample; whole cycles change
// nothing. An increment in [0, 1) is returned as it is, so the values stay
// those of the plain formula; any other finite one (a host tempo far beyond
// music, or a negative one) is reduced to that range, because the loop wraps
// the phase by one cycle per sample only. An infinite or NaN increment
// holds the phase, as a tempo of 0 does.
double cyclesPerSample (double increment)
{
    if (increment >= 0.0 && increment < 1.0)
        return increment;

    if (! std::isfinite (increment))
        return 0.0;

    const double fraction = increment - std::floor (increment);
    return fraction < 1.0 ? fraction : 0.0; // a tiny negative increment rounds up to a whole cycle
}

// Each stretch of samples runs in passes: the modulation for every sample first,
// then the audio stage per channel. The results are those of one pass per
// sample; the split keeps the library calls out of the modulation loop, whose
// values would otherwise be saved and restored around every call, and keeps
// the VCA's tanh loop as bare as a tanh loop can be: work before the call
// delays its argument, and work after it holds back the next calls.
template <int numChannels, bool vca, int wave>
void processSamples (const BlockConstants& c, SignalState& state, float* const* channels, int numSamples)
{
    double phase = state.phase;
    float smoothed[2] = { state.smoothed[0], state.smoothed[1] };
    float filtered[2] = { state.filtered[0], state.filtered[1] };

    constexpr int stretch = 64;
    float modulation[2][stretch]; // per channel and sample: the VCA gain 1 - g², or m for the VCF

    for (int start = 0; start < numSamples; start += stretch)
    {
        const int count = std::min (stretch, numSamples - start);

        for (int j = 0; j < count; ++j)
        {
            const double p = phase;
            phase = p + c.phaseIncrement;

            if (phase >= 1.0)
                phase -= 1.0;

            for (int ch = 0; ch < numChannels; ++ch)
            {
                double channelPhase = p;

                if (ch == 1)
                {
                    channelPhase = p + c.spreadOffset;

                    if (channelPhase >= 1.0)
                        channelPhase -= 1.0;
                }

                const float v = waveformAt<wave> (channelPhase, c.duty);
                const float target = std::max (c.offset + v, 0.0f);
                const float m = smoothed[ch] + (target - smoothed[ch]) * c.smoothing;
                smoothed[ch] = m;

                if (vca)
                {
                    const float g = std::clamp (c.depth * m + 0.5f * c.normalisedBias, 0.0f, 1.0f);
                    modulation[ch][j] = 1.0f - g * g;
                }
                else
                {
                    modulation[ch][j] = m;
                }
            }
        }

        for (int ch = 0; ch < numChannels; ++ch)
        {
            float* samples = channels[ch] + start;

            // In place: G × x, then s = tanh (G × x), then y = (1 - g²) × s × L.
            for (int j = 0; j < count; ++j)
                samples[j] = c.driveGain * samples[j];

            if (vca)
            {
                for (int j = 0; j < count; ++j)
                    samples[j] = std::tanh (samples[j]);

                for (int j = 0; j < count; ++j)
                    samples[j] = modulation[ch][j] * samples[j] * c.levelGain;
            }
            else
            {
                for (int j = 0; j < count; ++j)
                {
                    const float s = std::tanh (samples[j]);
                    const float m = modulation[ch][j];
                    const float cutoff = std::clamp ((c.normalisedBias * 3000.0f + 200.0f) * std::exp2 (3.0f * c.depth * m),
                                                     20.0f, 15000.0f);
                    const float a = std::exp (-c.omega * cutoff);
                    filtered[ch] = filtered[ch] + (s - filtered[ch]) * (1.0f - a);
                    samples[j] = c.levelGain * filtered[ch];
                }
            }
        }
    }

    state.phase = phase;
    state.smoothed[0] = smoothed[0];
    state.smoothed[1] = smoothed[1];
    state.filtered[0] = filtered[0];
    state.filtered[1] = filtered[1];
}

// Picks the loop for the block's wave, mode and channel count.
template <int numChannels, bool vca>
void processSamples (int wave, const BlockConstants& c, SignalState& state, float* const* channels, int numSamples)
{
    switch (wave)
    {
        case 0: processSamples<numChannels, vca, 0> (c, state, channels, numSamples); break;
        case 1: processSamples<numChannels, vca, 1> (c, state, channels, numSamples); break;
        case 2: processSamples<numChannels, vca, 2> (c, state, channels, numSamples); break;
        case 3: processSamples<numChannels, vca, 3> (c, state, channels, numSamples); break;
        default: processSamples<numChannels, vca, -1> (c, state, channels, numSamples); break;
    }
}

template <int numChannels>
void processSamples (int mode, int wave, const BlockConstants& c, SignalState& state, float* const* channels, int numSamples)
{
    if (mode == 0)
        processSamples<numChannels, true> (wave, c, state, channels, numSamples);
    else
        processSamples<numChannels, false> (wave, c, state, channels, numSamples);
}
} // namespace

void VorlaneAudioProcessor::prepareToPlay (double sampleRate, int)
{
    currentSampleRate = sampleRate;
    lfoPhase = 0.0;
    lfoSmoothed[0] = lfoSmoothed[1] = 0.0f;
    filterState[0] = filterState[1] = 0.0f;
}

void VorlaneAudioProcessor::releaseResources() {}

void VorlaneAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const int numSamples = buffer.getNumSamples();
    const int numInputs = getTotalNumInputChannels();
    const int numOutputs = getTotalNumOutputChannels();
    const int numProcessed = std::min (numInputs, 2);

    // Outputs without an input would otherwise pass on whatever the host left there.
    for (int ch = numInputs; ch < numOutputs; ++ch)
        buffer.clear (ch, 0, numSamples);

    if (bypassParam->load() > 0.5f)
        return;

    const float drive = driveParam->load();
    const float speed = speedParam->load();
    const float depth = depthParam->load();
    const float shape = shapeParam->load();
    const float offset = offsetParam->load();
    const float bias = biasParam->load();
    const int wave = static_cast<int> (waveParam->load());
    const int mode = static_cast<int> (modeParam->load());
    const float level = levelParam->load();
    const bool sync = syncParam->load() > 0.5f;
    const float syncRate = sync ? syncRateParam->load() : 0.0f;
    const float spread = spreadParam->load();

    const float duty = std::clamp (shape, 0.01f, 0.99f);
    const float levelGain = level > -60.0f ? std::pow (10.0f, 0.05f * level) : 0.0f;

    float rate = speed;

    if (sync)
    {
        double tempo = 120.0;

        if (auto* head = getPlayHead())
            if (const auto position = head->getPosition())
                if (const auto bpm = position->getBpm())
                    if (std::isfinite (*bpm)) // a NaN or infinite tempo counts as none
                        tempo = *bpm;

        const auto index = static_cast<int> (std::clamp (std::round (syncRate), 0.0f, 5.0f));
        // A finite tempo past the float range would make the conversion undefined;
        // the phase step keeps only a fraction of a cycle of such a rate anyway.
        constexpr double maxRate = std::numeric_limits<float>::max();
        rate = static_cast<float> (std::clamp (tempo * syncRateFactors[index] / 240.0, -maxRate, maxRate));
    }

    const float driveGain = drive > -100.0f ? std::pow (10.0f, 0.05f * drive) : 0.0f;
    const double phaseIncrement = cyclesPerSample (rate / currentSampleRate);
    const float omega = 6.2831855f / static_cast<float> (currentSampleRate);
    const float normalisedBias = (bias + 1.0f) * 0.5f;
    const double spreadOffset = spread * 0.5;
    const float smoothing = 1.0f - std::exp (-34.0f * omega);

    if (numSamples <= 0)
        return;

    const BlockConstants c { duty, levelGain, driveGain, omega, normalisedBias, smoothing, depth, offset,
                             phaseIncrement, spreadOffset };
    SignalState state { lfoPhase, { lfoSmoothed[0], lfoSmoothed[1] }, { filterState[0], filterState[1] } };
    float* channels[2] = {};

    for (int ch = 0; ch < numProcessed; ++ch)
        channels[ch] = buffer.getWritePointer (ch);

    if (numProcessed == 2)
        processSamples<2> (mode, wave, c, state, channels, numSamples);
    else if (numProcessed == 1)
        processSamples<1> (mode, wave, c, state, channels, numSamples);
    else
        processSamples<0> (mode, wave, c, state, channels, numSamples);

    lfoPhase = state.phase;
    lfoSmoothed[0] = state.smoothed[0];
    lfoSmoothed[1] = state.smoothed[1];
    filterState[0] = state.filtered[0];
    filterState[1] = state.filtered[1];

    // A NaN input sample (a fault upstream; tanh only limits infinities) would
    // stay in the filter for good and silence the track: the next block starts
    // the filter from rest, as preparation does. Checked once per block, not
    // per sample.
    for (auto& f : filterState)
        if (! std::isfinite (f))
            f = 0.0f;
}
