#include "processor/VorlaneAudioProcessor.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace
{
// Oscillator cycles per whole note for each "syncRate" choice (1/1 ... 1/32).
constexpr float syncRateFactors[] = { 1.0f, 2.0f, 4.0f, 8.0f, 16.0f, 32.0f };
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
                    tempo = *bpm;

        const auto index = static_cast<int> (std::clamp (std::round (syncRate), 0.0f, 5.0f));
        rate = static_cast<float> (tempo * syncRateFactors[index] / 240.0);
    }

    const float driveGain = drive > -100.0f ? std::pow (10.0f, 0.05f * drive) : 0.0f;
    const double phaseIncrement = rate / currentSampleRate;
    const float omega = 6.2831855f / static_cast<float> (currentSampleRate);
    const float normalisedBias = (bias + 1.0f) * 0.5f;
    const double spreadOffset = spread * 0.5;
    const float smoothing = 1.0f - std::exp (-34.0f * omega);

    if (numSamples <= 0)
        return;

    const auto waveformAt = [&wave, &duty] (double phase) -> float
    {
        const double d = duty;

        switch (wave)
        {
            case 0:  return d > phase ? static_cast<float> (phase / d) * 2.0f - 1.0f
                                      : static_cast<float> ((1.0 - phase) / (1.0 - d)) * 2.0f - 1.0f;
            case 1:  return d > phase ? 1.0f : -1.0f;
            case 2:  return static_cast<float> (2.0 * phase - 1.0);
            case 3:  return static_cast<float> (1.0 - 2.0 * phase);
            default: return 0.0f;
        }
    };

    // The state lives in locals for the loop: the compiler cannot keep members in
    // registers across stores through the sample pointers, which might alias them.
    double phase = lfoPhase;
    float smoothed[2] = { lfoSmoothed[0], lfoSmoothed[1] };
    float filtered[2] = { filterState[0], filterState[1] };
    float* channels[2] = {};

    for (int ch = 0; ch < numProcessed; ++ch)
        channels[ch] = buffer.getWritePointer (ch);

    // Each stretch of samples runs in two passes: the modulation for every
    // sample first, then the audio stage. The results are those of one pass;
    // the split keeps the library calls of the audio stage out of the
    // modulation's loop, whose values would otherwise be saved and restored
    // around every call. The channel count is a compile-time constant there so
    // that the smoothed values stay in registers.
    constexpr int stretch = 64;
    float modulation[2][stretch]; // per channel and sample: the VCA gain 1 - g², or m for the VCF

    const auto modulate = [&] (auto channelCount, int count)
    {
        constexpr int numChannels = decltype (channelCount)::value;

        for (int j = 0; j < count; ++j)
        {
            const double p = phase;
            phase = p + phaseIncrement;

            if (phase >= 1.0)
                phase -= 1.0;

            for (int ch = 0; ch < numChannels; ++ch)
            {
                double channelPhase = p;

                if (ch == 1)
                {
                    channelPhase = p + spreadOffset;

                    if (channelPhase >= 1.0)
                        channelPhase -= 1.0;
                }

                const float v = waveformAt (channelPhase);
                const float target = std::max (offset + v, 0.0f);
                const float m = smoothed[ch] + (target - smoothed[ch]) * smoothing;
                smoothed[ch] = m;

                if (mode == 0)
                {
                    const float g = std::clamp (depth * m + 0.5f * normalisedBias, 0.0f, 1.0f);
                    modulation[ch][j] = 1.0f - g * g;
                }
                else
                {
                    modulation[ch][j] = m;
                }
            }
        }
    };

    for (int start = 0; start < numSamples; start += stretch)
    {
        const int count = std::min (stretch, numSamples - start);

        if (numProcessed == 2)
            modulate (std::integral_constant<int, 2>(), count);
        else if (numProcessed == 1)
            modulate (std::integral_constant<int, 1>(), count);
        else
            modulate (std::integral_constant<int, 0>(), count);

        for (int ch = 0; ch < numProcessed; ++ch)
        {
            float* samples = channels[ch] + start;

            if (mode == 0)
            {
                for (int j = 0; j < count; ++j)
                {
                    const float s = std::tanh (driveGain * samples[j]);
                    samples[j] = modulation[ch][j] * s * levelGain;
                }
            }
            else
            {
                for (int j = 0; j < count; ++j)
                {
                    const float s = std::tanh (driveGain * samples[j]);
                    const float m = modulation[ch][j];
                    const float cutoff = std::clamp ((normalisedBias * 3000.0f + 200.0f) * std::exp2 (3.0f * depth * m),
                                                     20.0f, 15000.0f);
                    const float a = std::exp (-omega * cutoff);
                    filtered[ch] = filtered[ch] + (s - filtered[ch]) * (1.0f - a);
                    samples[j] = levelGain * filtered[ch];
                }
            }
        }
    }

    lfoPhase = phase;
    lfoSmoothed[0] = smoothed[0];
    lfoSmoothed[1] = smoothed[1];
    filterState[0] = filtered[0];
    filterState[1] = filtered[1];
}
