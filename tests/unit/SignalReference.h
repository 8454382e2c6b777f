#pragma once

// A test-only statement of the block processing, written as one plain loop
// straight from the formulas. It shares no code with the processor, so that a
// slip in either shows up as a difference between the two.

#include <math.h>
#include <float.h>

#include <optional>

struct ReferenceSettings
{
    // Raw parameter values, in the parameters' own units.
    float bypass = 0.0f, drive = 0.0f, speed = 2.0f, sync = 0.0f, syncRate = 2.0f, depth = 0.5f,
          shape = 0.5f, offset = 0.0f, bias = 0.0f, wave = 0.0f, mode = 0.0f, spread = 0.0f,
          level = 0.0f;
};

struct ReferenceState
{
    double phase = 0.0;
    float smoothed[2] = { 0.0f, 0.0f };
    float filter[2] = { 0.0f, 0.0f };
};

// Processes the first min(numChannels, 2) channels of `channels` in place.
// hostTempo is the play head's tempo, or nothing when the host gives none.
inline void referenceProcess (ReferenceState& state, const ReferenceSettings& p, double sampleRate,
                              std::optional<double> hostTempo, float* const* channels, int numChannels,
                              int numSamples)
{
    if (p.bypass > 0.5f)
        return;

    const int wave = (int) p.wave;
    const int mode = (int) p.mode;

    float duty = p.shape;
    if (duty < 0.01f) duty = 0.01f;
    if (duty > 0.99f) duty = 0.99f;

    float levelGain = 0.0f;
    if (p.level > -60.0f) levelGain = powf (10.0f, 0.05f * p.level);

    float rate = p.speed;

    if (p.sync > 0.5f)
    {
        // A NaN or infinite tempo is no tempo.
        const double tempo = hostTempo.has_value() && isfinite (*hostTempo) ? *hostTempo : 120.0;
        const float rounded = roundf (p.syncRate);
        int index = 0;
        if (rounded > 0.0f) index = rounded > 5.0f ? 5 : (int) rounded;
        const float cyclesPerWholeNote[6] = { 1.0f, 2.0f, 4.0f, 8.0f, 16.0f, 32.0f };
        // A rate past the float range is taken as the largest float.
        const double exact = tempo * cyclesPerWholeNote[index] / 240.0;
        rate = (float) (exact > FLT_MAX ? FLT_MAX : exact < -FLT_MAX ? -FLT_MAX
                                                                     : exact);
    }

    float driveGain = 0.0f;
    if (p.drive > -100.0f) driveGain = powf (10.0f, 0.05f * p.drive);

    // Whole cycles per sample move the phase nowhere: only the part of a cycle
    // counts, taken in [0, 1). Beyond a double, the phase holds.
    double increment = rate / sampleRate;
    if (! isfinite (increment)) increment = 0.0;
    increment = fmod (increment, 1.0);
    if (increment < 0.0) increment += 1.0;
    if (increment >= 1.0) increment = 0.0;
    const float w = 6.2831855f / (float) sampleRate;
    const float b = (p.bias + 1.0f) * 0.5f;
    const double sigma = p.spread * 0.5;
    const float k = 1.0f - expf (-34.0f * w);

    const int processed = numChannels < 2 ? numChannels : 2;

    for (int i = 0; i < numSamples; ++i)
    {
        const double phaseNow = state.phase;
        state.phase += increment;
        if (state.phase >= 1.0) state.phase -= 1.0;

        for (int ch = 0; ch < processed; ++ch)
        {
            double P = phaseNow;
            if (ch == 1)
            {
                P += sigma;
                if (P >= 1.0) P -= 1.0;
            }

            const double d = duty;
            float v = 0.0f;
            if (wave == 0)
                v = d > P ? (float) (P / d) * 2.0f - 1.0f : (float) ((1.0 - P) / (1.0 - d)) * 2.0f - 1.0f;
            else if (wave == 1)
                v = d > P ? 1.0f : -1.0f;
            else if (wave == 2)
                v = (float) (2.0 * P - 1.0);
            else if (wave == 3)
                v = (float) (1.0 - 2.0 * P);

            float t = p.offset + v;
            if (t < 0.0f) t = 0.0f;

            state.smoothed[ch] = state.smoothed[ch] + (t - state.smoothed[ch]) * k;
            const float m = state.smoothed[ch];

            const float s = tanhf (driveGain * channels[ch][i]);

            if (mode == 0)
            {
                float g = p.depth * m + 0.5f * b;
                if (g < 0.0f) g = 0.0f;
                if (g > 1.0f) g = 1.0f;
                channels[ch][i] = (1.0f - g * g) * s * levelGain;
            }
            else
            {
                float f = (b * 3000.0f + 200.0f) * exp2f (3.0f * p.depth * m);
                if (f < 20.0f) f = 20.0f;
                if (f > 15000.0f) f = 15000.0f;
                const float a = expf (-w * f);
                state.filter[ch] = state.filter[ch] + (s - state.filter[ch]) * (1.0f - a);
                channels[ch][i] = levelGain * state.filter[ch];
            }
        }
    }

    // A filter that took in a NaN or infinity starts again from rest after the block.
    for (int ch = 0; ch < 2; ++ch)
        if (! isfinite (state.filter[ch])) state.filter[ch] = 0.0f;
}
