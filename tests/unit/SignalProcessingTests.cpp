#include "AllocationCounter.h"
#include "SignalReference.h"

#include "processor/VorlaneAudioProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <vector>

namespace
{
// A play head whose answer each test sets; it also counts the questions.
class FakePlayHead : public juce::AudioPlayHead
{
public:
    bool hasPosition = true;
    std::optional<double> bpm;
    mutable int queries = 0;

    juce::Optional<PositionInfo> getPosition() const override
    {
        ++queries;

        if (! hasPosition)
            return {};

        PositionInfo info;

        if (bpm.has_value())
            info.setBpm (*bpm);

        return info;
    }
};

// Accepts any layout, so that the tests can give it more outputs than inputs.
class AnyLayoutProcessor : public VorlaneAudioProcessor
{
public:
    bool isBusesLayoutSupported (const BusesLayout&) const override { return true; }
};

std::uint32_t bitsOf (float x)
{
    std::uint32_t b;
    std::memcpy (&b, &x, sizeof b);
    return b;
}

// One processor and the reference side by side, fed the same input.
class Rig
{
public:
    explicit Rig (int channels, std::unique_ptr<VorlaneAudioProcessor> p = std::make_unique<VorlaneAudioProcessor>())
        : processor (std::move (p)), numChannels (channels)
    {
        if (channels == 1)
            setLayout (juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono());
    }

    void setLayout (juce::AudioChannelSet in, juce::AudioChannelSet out)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (in);
        layout.outputBuses.add (out);
        ASSERT_TRUE (processor->setBusesLayout (layout));
        numChannels = std::max (in.size(), out.size());
    }

    void prepare (double rate)
    {
        sampleRate = rate;
        processor->prepareToPlay (rate, 512);
        state = {};
    }

    void usePlayHead (FakePlayHead* head)
    {
        playHead = head;
        processor->setPlayHead (head);
    }

    // Sets every parameter through its parameter object, as a host would, and
    // takes the raw values that result for the reference.
    void set (const ReferenceSettings& s)
    {
        setParam ("bypass", s.bypass);
        setParam ("drive", s.drive);
        setParam ("speed", s.speed);
        setParam ("sync", s.sync);
        setParam ("syncRate", s.syncRate);
        setParam ("depth", s.depth);
        setParam ("shape", s.shape);
        setParam ("offset", s.offset);
        setParam ("bias", s.bias);
        setParam ("wave", s.wave);
        setParam ("mode", s.mode);
        setParam ("spread", s.spread);
        setParam ("level", s.level);
        settings = readRaw();
    }

    // Stores raw values directly, including ones no parameter can take.
    void setRaw (const ReferenceSettings& s)
    {
        const std::pair<const char*, float> values[] = {
            { "bypass", s.bypass }, { "drive", s.drive }, { "speed", s.speed }, { "sync", s.sync }, { "syncRate", s.syncRate }, { "depth", s.depth }, { "shape", s.shape }, { "offset", s.offset }, { "bias", s.bias }, { "wave", s.wave }, { "mode", s.mode }, { "spread", s.spread }, { "level", s.level }
        };

        for (const auto& [id, value] : values)
            processor->parameters.getRawParameterValue (id)->store (value);

        settings = s;
    }

    // Fills a block with the next stretch of the test signal.
    juce::AudioBuffer<float> makeInput (int numSamples)
    {
        juce::AudioBuffer<float> buffer (numChannels, numSamples);

        for (int ch = 0; ch < numChannels; ++ch)
            for (int i = 0; i < numSamples; ++i)
                buffer.setSample (ch, i, (float) (1.3 * std::sin (0.013 * (double) (position + i) * (ch + 1))) * 0.7f + (random.nextFloat() - 0.5f) * 0.6f);

        position += numSamples;
        return buffer;
    }

    std::optional<double> hostTempo() const
    {
        if (playHead == nullptr || ! playHead->hasPosition)
            return std::nullopt;

        return playHead->bpm;
    }

    // Runs one block through the processor and the reference and compares every
    // sample bit for bit (any NaN matches any NaN). changeInput, if given, edits
    // the test signal first.
    testing::AssertionResult block (int numSamples, const std::function<void (juce::AudioBuffer<float>&)>& changeInput = {})
    {
        auto buffer = makeInput (numSamples);

        if (changeInput)
            changeInput (buffer);

        auto expected = buffer;
        const int processedInputs = std::min (processor->getTotalNumInputChannels(), 2);

        juce::MidiBuffer midi;
        processor->processBlock (buffer, midi);
        lastOutput = buffer;
        referenceProcess (state, settings, sampleRate, hostTempo(), expected.getArrayOfWritePointers(),
                          processedInputs, numSamples);

        for (int ch = processor->getTotalNumInputChannels(); ch < processor->getTotalNumOutputChannels(); ++ch)
            expected.clear (ch, 0, numSamples);

        for (int ch = 0; ch < numChannels; ++ch)
            for (int i = 0; i < numSamples; ++i)
                if (bitsOf (buffer.getSample (ch, i)) != bitsOf (expected.getSample (ch, i))
                    && ! (std::isnan (buffer.getSample (ch, i)) && std::isnan (expected.getSample (ch, i))))
                    return testing::AssertionFailure()
                           << "channel " << ch << " sample " << i << " of " << numSamples << ": got "
                           << buffer.getSample (ch, i) << " expected " << expected.getSample (ch, i);

        return testing::AssertionSuccess();
    }

    std::unique_ptr<VorlaneAudioProcessor> processor;
    ReferenceSettings settings;
    ReferenceState state;
    juce::AudioBuffer<float> lastOutput;

private:
    void setParam (const char* id, float value)
    {
        auto* parameter = processor->parameters.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    ReferenceSettings readRaw() const
    {
        auto raw = [this] (const char* id) { return processor->parameters.getRawParameterValue (id)->load(); };
        ReferenceSettings s;
        s.bypass = raw ("bypass");
        s.drive = raw ("drive");
        s.speed = raw ("speed");
        s.sync = raw ("sync");
        s.syncRate = raw ("syncRate");
        s.depth = raw ("depth");
        s.shape = raw ("shape");
        s.offset = raw ("offset");
        s.bias = raw ("bias");
        s.wave = raw ("wave");
        s.mode = raw ("mode");
        s.spread = raw ("spread");
        s.level = raw ("level");
        return s;
    }

    int numChannels;
    double sampleRate = 44100.0;
    FakePlayHead* playHead = nullptr;
    juce::Random random { 1234 };
    juce::int64 position = 0;
};
} // namespace

//==============================================================================
TEST (SignalProcessing, MatchesReferenceOverSettingsGrid)
{
    const double sampleRates[] = { 22050.0, 44100.0, 48000.0, 96000.0 };
    const int blockSizes[] = { 1, 17, 256, 3, 511 };
    const float shapes[] = { 0.0f, 0.5f, 1.0f };
    const float offsets[] = { -1.0f, 0.0f, 1.0f };
    const float spreads[] = { 0.0f, 0.5f, 1.0f };

    // Per block: what changes between blocks.
    const float drives[] = { 0.0f, 24.0f, -12.0f, 7.5f, 3.0f };
    const float levels[] = { 0.0f, -6.0f, 6.0f, -60.0f, -20.0f };
    const float depths[] = { 0.5f, 1.0f, 0.0f, 0.25f, 0.75f };
    const float biases[] = { 0.0f, -1.0f, 1.0f, 0.5f, -0.25f };
    const float speeds[] = { 60.0f, 45.5f, 60.0f, 23.0f, 0.05f };

    FakePlayHead head;
    int combination = 0;

    for (int channels = 1; channels <= 2; ++channels)
    {
        Rig rig (channels);
        rig.usePlayHead (&head);

        for (int sync = 0; sync < 2; ++sync)
            for (int mode = 0; mode < 2; ++mode)
                for (int wave = 0; wave < 4; ++wave)
                    for (auto shape : shapes)
                        for (auto offset : offsets)
                            for (auto spread : spreads)
                            {
                                ++combination;
                                const auto rate = sampleRates[combination % 4];
                                head.hasPosition = combination % 5 != 0;
                                head.bpm = combination % 3 == 0 ? std::nullopt : std::optional<double> (93.0 + combination % 97);

                                std::ostringstream what;
                                what << "channels " << channels << " sync " << sync << " mode " << mode << " wave "
                                     << wave << " shape " << shape << " offset " << offset << " spread " << spread
                                     << " rate " << rate;
                                SCOPED_TRACE (what.str());

                                rig.prepare (rate);

                                for (int b = 0; b < 5; ++b)
                                {
                                    ReferenceSettings s;
                                    s.sync = (float) sync;
                                    s.syncRate = (float) ((combination + b) % 6);
                                    // The last blocks switch mode and wave, so state carries across them.
                                    s.mode = (float) (b < 3 ? mode : 1 - mode);
                                    s.wave = (float) (b < 4 ? wave : (wave + 1) % 4);
                                    s.shape = shape;
                                    s.offset = offset;
                                    s.spread = spread;
                                    s.drive = drives[b];
                                    s.level = levels[b];
                                    s.depth = depths[b];
                                    s.bias = biases[b];
                                    s.speed = speeds[b];
                                    rig.set (s);
                                    ASSERT_TRUE (rig.block (blockSizes[b])) << "block " << b;
                                }
                            }
    }
}

TEST (SignalProcessing, BypassLeavesAudioAndStateUntouched)
{
    for (int mode = 0; mode < 2; ++mode)
    {
        SCOPED_TRACE (mode);
        Rig rig (2);
        rig.prepare (48000.0);

        ReferenceSettings s;
        s.mode = (float) mode;
        s.speed = 30.0f;
        s.spread = 0.3f;
        rig.set (s);
        ASSERT_TRUE (rig.block (300));

        // Bypassed: the output is the input, bit for bit. The reference skips the block too.
        s.bypass = 1.0f;
        rig.set (s);
        ASSERT_TRUE (rig.block (400));

        // After bypass the processing continues exactly where it stood.
        s.bypass = 0.0f;
        rig.set (s);
        ASSERT_TRUE (rig.block (300));
    }
}

TEST (SignalProcessing, OutputsWithoutInputAreClearedEvenWhenBypassed)
{
    Rig rig (2, std::make_unique<AnyLayoutProcessor>());
    rig.setLayout (juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo());
    rig.prepare (44100.0);

    for (float bypass : { 0.0f, 1.0f, 0.0f })
    {
        ReferenceSettings s;
        s.bypass = bypass;
        s.spread = 1.0f;
        rig.set (s);
        ASSERT_TRUE (rig.block (128)) << "bypass " << bypass; // the reference side clears channel 1
    }

    // No input at all: nothing is processed, every output is cleared, the oscillator still runs.
    rig.setLayout (juce::AudioChannelSet::disabled(), juce::AudioChannelSet::stereo());
    ASSERT_TRUE (rig.block (1000));
    rig.setLayout (juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo());
    ASSERT_TRUE (rig.block (200));
}

TEST (SignalProcessing, EmptyBlockChangesNothing)
{
    Rig rig (2);
    rig.prepare (44100.0);
    ReferenceSettings s;
    s.mode = 1.0f;
    s.speed = 50.0f;
    rig.set (s);
    ASSERT_TRUE (rig.block (100));

    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    rig.processor->processBlock (empty, midi);

    ASSERT_TRUE (rig.block (100));
}

TEST (SignalProcessing, PrepareToPlayRestartsFromZero)
{
    Rig rig (2);
    ReferenceSettings s;
    s.mode = 1.0f;
    s.spread = 0.7f;
    s.speed = 40.0f;

    for (double rate : { 44100.0, 96000.0 })
    {
        rig.prepare (rate);
        rig.set (s);
        ASSERT_TRUE (rig.block (700)) << rate;
    }
}

TEST (SignalProcessing, SyncedRateFollowsTempoAndNoteValue)
{
    // The synced processor must match the reference running free at the rate
    // that the tempo and note value give (each rate exact in float).
    struct Case
    {
        const char* what;
        bool withPlayHead, hasPosition;
        std::optional<double> bpm;
        float syncRate, expectedHz;
    };

    const Case cases[] = {
        { "no play head, 1/4", false, false, std::nullopt, 2.0f, 2.0f },
        { "no position, 1/1", true, false, std::nullopt, 0.0f, 0.5f },
        { "position without tempo, 1/2", true, true, std::nullopt, 1.0f, 1.0f },
        { "tempo 0 stops the oscillator", true, true, 0.0, 3.0f, 0.0f },
        { "5.5 is 1/32", true, true, 90.0, 5.5f, 12.0f },
        { "negative is 1/1", true, true, 150.0, -3.0f, 0.625f },
        { "2.5 rounds away from zero", true, true, 120.0, 2.5f, 4.0f },
        { "1.49 rounds down", true, true, 120.0, 1.49f, 1.0f },
        { "1/16 at 60", true, true, 60.0, 4.0f, 4.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        FakePlayHead head;
        head.hasPosition = c.hasPosition;
        head.bpm = c.bpm;

        Rig rig (2);

        if (c.withPlayHead)
            rig.usePlayHead (&head);

        rig.prepare (8000.0);

        ReferenceSettings s;
        s.sync = 1.0f;
        s.syncRate = c.syncRate;
        s.spread = 0.25f;
        s.offset = 0.5f;
        rig.setRaw (s);

        // The reference runs free at the expected rate.
        rig.settings.sync = 0.0f;
        rig.settings.speed = c.expectedHz;

        for (int b = 0; b < 4; ++b)
            ASSERT_TRUE (rig.block (2000)) << "block " << b;

        if (c.withPlayHead)
        {
            EXPECT_EQ (head.queries, 4); // once per block
        }
    }
}

TEST (SignalProcessing, NonFiniteInputLeavesNoTraceAfterItsBlock)
{
    // A faulty source upstream sends NaN or infinity, in a whole block or in one
    // sample (the last one leaves the filter no time to settle). From the next
    // block on the output is finite and follows the reference, whose filter
    // restarts from rest while the oscillator and smoother go on.
    constexpr float inf = std::numeric_limits<float>::infinity();
    const float badValues[] = { std::numeric_limits<float>::quiet_NaN(), inf, -inf };

    struct Where
    {
        const char* what;
        int first, count;
    };

    const Where wheres[] = { { "whole block", 0, 300 }, { "one sample", 117, 1 }, { "last sample", 299, 1 } };

    // One case in a function of its own, so that a failure ends only that case.
    const auto runCase = [] (int mode, float bad, const Where& where) {
        Rig rig (2);
        rig.prepare (48000.0);
        ReferenceSettings s;
        s.mode = (float) mode;
        s.speed = 9.0f;
        s.depth = 1.0f;
        s.drive = 6.0f;
        s.spread = 0.3f;
        rig.set (s);
        ASSERT_TRUE (rig.block (256));

        ASSERT_TRUE (rig.block (300, [&] (juce::AudioBuffer<float>& input) {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = where.first; i < where.first + where.count; ++i)
                    input.setSample (ch, i, bad);
        }));

        for (int b = 0; b < 3; ++b)
        {
            const auto matchesReference = rig.block (200);
            float loudest = 0.0f;

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 200; ++i)
                {
                    const float y = rig.lastOutput.getSample (ch, i);
                    ASSERT_TRUE (std::isfinite (y)) << "block " << b << " after, channel " << ch << " sample " << i;
                    loudest = std::max (loudest, std::abs (y));
                }

            EXPECT_GT (loudest, 0.05f) << "block " << b << " after"; // the signal passes again
            ASSERT_TRUE (matchesReference) << "block " << b << " after";
        }
    };

    for (int mode = 0; mode < 2; ++mode)
        for (const float bad : badValues)
            for (const auto& where : wheres)
            {
                SCOPED_TRACE (testing::Message() << (mode == 0 ? "VCA " : "VCF ") << bad << " in " << where.what);
                runCase (mode, bad, where);
            }
}

TEST (SignalProcessing, AnyHostTempoKeepsTheOscillatorRunning)
{
    // Each tempo for a second, then 120 BPM again. NaN and infinities count as
    // no tempo (120); a tempo of 0 holds the oscillator; any other tempo moves
    // the phase by the fraction of a cycle it gives per sample, so that it stays
    // in [0, 1) and the wave runs again as soon as the tempo is sane.
    constexpr double inf = std::numeric_limits<double>::infinity();

    struct Case
    {
        const char* what;
        double tempo;
    };

    const Case cases[] = {
        { "NaN", std::numeric_limits<double>::quiet_NaN() },
        { "+inf", inf },
        { "-inf", -inf },
        { "0", 0.0 },
        { "1e9", 1.0e9 },
        { "-1e9", -1.0e9 },
        { "-120", -120.0 },
        { "1e300 (rate beyond a float)", 1.0e300 },
        { "largest double", std::numeric_limits<double>::max() },
    };

    constexpr int blockSize = 6000; // 0.125 s at 48 kHz: one cycle at 8 Hz
    const auto constantInput = [] (juce::AudioBuffer<float>& input) {
        for (int ch = 0; ch < input.getNumChannels(); ++ch)
            juce::FloatVectorOperations::fill (input.getWritePointer (ch), 0.5f, input.getNumSamples());
    };

    // One case in a function of its own, so that a failure ends only that case.
    const auto runCase = [&constantInput] (double tempo) {
        FakePlayHead head;
        Rig rig (2);
        rig.usePlayHead (&head);
        rig.prepare (48000.0);

        // VCA, triangle at 1/16 (8 Hz at 120 BPM), full depth, no bias: on a
        // constant input the output is the gain curve itself.
        ReferenceSettings s;
        s.sync = 1.0f;
        s.syncRate = 4.0f;
        s.depth = 1.0f;
        s.bias = -1.0f;
        s.spread = 0.5f;
        rig.set (s);

        head.bpm = 120.0;
        ASSERT_TRUE (rig.block (blockSize, constantInput));
        head.bpm = tempo;

        // The comparison with the reference is reported once, at the end, so
        // that the checks on the output itself run in every case.
        auto firstMismatch = testing::AssertionSuccess();
        const auto compare = [&firstMismatch] (testing::AssertionResult matches, const char* when, int b) {
            if (firstMismatch && ! matches)
                firstMismatch = matches << " (block " << b << " " << when << ")";
        };

        for (int b = 0; b < 10; ++b)
        {
            const auto matchesReference = rig.block (blockSize, constantInput);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    ASSERT_TRUE (std::isfinite (rig.lastOutput.getSample (ch, i)))
                        << "block " << b << " at the tempo, channel " << ch << " sample " << i;

            compare (matchesReference, "at the tempo", b);
        }

        head.bpm = 120.0;

        for (int b = 0; b < 3; ++b)
        {
            const auto matchesReference = rig.block (blockSize, constantInput);

            for (int ch = 0; ch < 2; ++ch)
            {
                // A block is a whole cycle: the gain must have swung through it.
                float lowest = 1.0f, highest = 0.0f;

                for (int i = 0; i < blockSize; ++i)
                {
                    const float y = rig.lastOutput.getSample (ch, i);
                    ASSERT_TRUE (std::isfinite (y)) << "block " << b << " after, channel " << ch << " sample " << i;
                    lowest = std::min (lowest, y);
                    highest = std::max (highest, y);
                }

                ASSERT_GT (highest - lowest, 0.2f) << "block " << b << " after, channel " << ch;
            }

            compare (matchesReference, "after", b);
        }

        EXPECT_TRUE (firstMismatch);
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        runCase (c.tempo);
    }
}

TEST (SignalProcessing, TempoIsNotAskedForWhileSyncIsOff)
{
    FakePlayHead head;
    head.bpm = 100.0;
    Rig rig (2);
    rig.usePlayHead (&head);
    rig.prepare (44100.0);
    rig.set ({});
    ASSERT_TRUE (rig.block (64));
    EXPECT_EQ (head.queries, 0);
}

TEST (SignalProcessing, OutOfRangeIndicesAndShapesActLikeTheirLimits)
{
    // Each pair of raw settings must give the same output, sample for sample.
    struct Case
    {
        const char* what;
        float ReferenceSettings::*field;
        float value, equivalent;
        int channels = 2;
    };

    const Case cases[] = {
        { "wave 3.9 truncates to 3", &ReferenceSettings::wave, 3.9f, 3.0f },
        { "wave 4 has no wave", &ReferenceSettings::wave, 4.0f, 17.0f },
        { "wave -1 has no wave", &ReferenceSettings::wave, -1.0f, 4.0f },
        { "wave -0.5 truncates to triangle", &ReferenceSettings::wave, -0.5f, 0.0f },
        { "mode 2 is VCF", &ReferenceSettings::mode, 2.0f, 1.0f },
        { "mode -1 is VCF", &ReferenceSettings::mode, -1.0f, 1.0f },
        { "mode 0.9 truncates to VCA", &ReferenceSettings::mode, 0.9f, 0.0f },
        { "shape 0 is duty 0.01", &ReferenceSettings::shape, 0.0f, 0.01f },
        { "shape -3 is duty 0.01", &ReferenceSettings::shape, -3.0f, 0.01f },
        { "shape 1 is duty 0.99", &ReferenceSettings::shape, 1.0f, 0.99f },
        { "mono ignores spread", &ReferenceSettings::spread, 1.0f, 0.0f, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        auto run = [&c] (float value) {
            Rig rig (c.channels);
            rig.prepare (8000.0);
            ReferenceSettings s;
            s.speed = 7.0f;
            s.depth = 1.0f;
            s.offset = 0.25f;
            s.spread = 0.4f;
            s.wave = c.field == &ReferenceSettings::wave ? 0.0f : 1.0f;
            s.*c.field = value;
            rig.setRaw (s);
            auto buffer = rig.makeInput (3000);
            juce::MidiBuffer midi;
            rig.processor->processBlock (buffer, midi);
            return buffer;
        };

        const auto a = run (c.value);
        const auto b = run (c.equivalent);

        for (int ch = 0; ch < a.getNumChannels(); ++ch)
            for (int i = 0; i < a.getNumSamples(); ++i)
                ASSERT_EQ (bitsOf (a.getSample (ch, i)), bitsOf (b.getSample (ch, i))) << "channel " << ch << " sample " << i;
    }

    // And the reference agrees on the out-of-range values themselves.
    for (float wave : { 4.0f, -1.0f })
    {
        Rig rig (2);
        rig.prepare (44100.0);
        ReferenceSettings s;
        s.wave = wave;
        s.offset = 0.6f;
        s.mode = 5.0f;
        rig.setRaw (s);
        ASSERT_TRUE (rig.block (500)) << wave;
    }
}

TEST (SignalProcessing, LowestLevelIsExactSilenceWhileStateRuns)
{
    for (int mode = 0; mode < 2; ++mode)
    {
        SCOPED_TRACE (mode);
        Rig rig (2);
        rig.prepare (44100.0);

        ReferenceSettings s;
        s.mode = (float) mode;
        s.level = -60.0f;
        s.speed = 20.0f;
        rig.set (s);
        ASSERT_TRUE (rig.block (2000));

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 2000; ++i)
                ASSERT_EQ (rig.lastOutput.getSample (ch, i), 0.0f) << "channel " << ch << " sample " << i;

        // Both sides agree after the silence only if the smoother and the filter kept running.
        s.level = 0.0f;
        rig.set (s);
        ASSERT_TRUE (rig.block (500));
    }
}

TEST (SignalProcessing, FlatVcaIsDriveAndLevelOnly)
{
    // Bias -1 and depth 0 leave no gain reduction: the output is tanh(G x) x L.
    for (float level : { 0.0f, -6.0f, 6.0f, -59.0f })
        for (float drive : { 0.0f, 12.0f })
        {
            SCOPED_TRACE (testing::Message() << "level " << level << " drive " << drive);
            Rig rig (2);
            rig.prepare (48000.0);
            ReferenceSettings s;
            s.bias = -1.0f;
            s.depth = 0.0f;
            s.level = level;
            s.drive = drive;
            s.offset = 1.0f;
            rig.setRaw (s);

            auto buffer = rig.makeInput (1000);
            const auto input = buffer;
            juce::MidiBuffer midi;
            rig.processor->processBlock (buffer, midi);

            const float L = powf (10.0f, 0.05f * rig.settings.level);
            const float G = powf (10.0f, 0.05f * rig.settings.drive);

            if (level == 0.0f)
            {
                ASSERT_EQ (L, 1.0f);
            }

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    ASSERT_EQ (buffer.getSample (ch, i), tanhf (G * input.getSample (ch, i)) * L) << ch << " " << i;
        }
}

TEST (SignalProcessing, FirstSampleUsesPhaseZeroAndSpreadOffset)
{
    // With spread 1, channel 1 starts half a cycle ahead; duty 0.5 puts it at the
    // triangle's peak and the square's falling edge. t is the first target.
    struct Case
    {
        int wave;
        float target0, target1;
    };

    const Case cases[] = {
        { 0, 0.0f, 1.0f }, // triangle: -1 at 0, +1 at d
        { 1, 1.0f, 0.0f }, // square: +1 below d, -1 at d
        { 2, 0.0f, 0.0f }, // saw up: -1 at 0, 0 at half
        { 3, 1.0f, 0.0f }, // saw down: +1 at 0, 0 at half
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.wave);
        Rig rig (2);
        rig.prepare (44100.0);
        ReferenceSettings s;
        s.wave = (float) c.wave;
        s.spread = 1.0f;
        s.depth = 1.0f;
        s.bias = -1.0f;
        rig.setRaw (s);

        auto buffer = rig.makeInput (1);
        const auto input = buffer;
        juce::MidiBuffer midi;
        rig.processor->processBlock (buffer, midi);

        const float k = 1.0f - expf (-34.0f * (6.2831855f / 44100.0f));
        const float targets[] = { c.target0, c.target1 };

        for (int ch = 0; ch < 2; ++ch)
        {
            const float g = targets[ch] * k; // the smoother starts from 0
            EXPECT_EQ (buffer.getSample (ch, 0), (1.0f - g * g) * tanhf (input.getSample (ch, 0))) << "channel " << ch;
        }
    }
}

TEST (SignalProcessing, ProcessBlockDoesNotAllocate)
{
    FakePlayHead head;
    head.bpm = 128.0;

    for (int mode = 0; mode < 2; ++mode)
        for (int sync = 0; sync < 2; ++sync)
            for (int bypass = 0; bypass < 2; ++bypass)
            {
                Rig rig (2, std::make_unique<AnyLayoutProcessor>());
                rig.setLayout (juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo());
                rig.usePlayHead (&head);
                rig.prepare (48000.0);
                ReferenceSettings s;
                s.mode = (float) mode;
                s.sync = (float) sync;
                s.bypass = (float) bypass;
                rig.set (s);

                auto buffer = rig.makeInput (512);
                juce::MidiBuffer midi;
                ScopedAllocationCount count;
                rig.processor->processBlock (buffer, midi);
                rig.processor->processBlock (buffer, midi);
                EXPECT_EQ (count.allocations(), 0u) << "mode " << mode << " sync " << sync << " bypass " << bypass;
            }
}
