/*
 * Checks VorlaneAudioProcessor's parameter set and its fixed answers against expectations written
 * in this file. A table gives each parameter's id, name, version hint, JUCE class, plain range and
 * default in host order. The first test walks that table index by index. Later tests probe choice
 * lists, skewed mappings, grid snapping, host text, buses, programs and accepted layouts. Each
 * test builds its own processor, so no state carries from one test to the next.
 */
#include "processor/VorlaneAudioProcessor.h"

#include <gtest/gtest.h>

namespace
{
// Which JUCE parameter class a row expects; the switch in the first test checks it with a
// dynamic_cast.
enum class Kind
{
    boolean,
    floating,
    choice
};

// One expected parameter, with fields in the order each table entry lists them. Ranges and
// defaults are plain values, not normalised ones, and an interval of 0 marks a continuous
// parameter.
struct ParameterRow
{
    const char* id;
    // Every row expects 1 except "level", which expects 2.
    int versionHint;
    const char* name;
    Kind kind;
    float start, end, interval, defaultValue;
};

// The table the parameter set is built from.
const ParameterRow parameterTable[] = {
    { "bypass", 1, "Bypass", Kind::boolean, 0.0f, 1.0f, 1.0f, 0.0f },
    { "drive", 1, "Drive", Kind::floating, -12.0f, 24.0f, 0.0f, 0.0f },
    { "speed", 1, "Speed", Kind::floating, 0.05f, 60.0f, 0.0f, 2.0f },
    { "sync", 1, "Sync", Kind::boolean, 0.0f, 1.0f, 1.0f, 0.0f },
    { "syncRate", 1, "Sync Rate", Kind::choice, 0.0f, 5.0f, 1.0f, 2.0f },
    { "depth", 1, "Depth", Kind::floating, 0.0f, 1.0f, 0.01f, 0.5f },
    { "shape", 1, "Shape", Kind::floating, 0.0f, 1.0f, 0.01f, 0.5f },
    { "offset", 1, "Offset", Kind::floating, -1.0f, 1.0f, 0.01f, 0.0f },
    { "bias", 1, "Bias", Kind::floating, -1.0f, 1.0f, 0.01f, 0.0f },
    { "wave", 1, "Wave", Kind::choice, 0.0f, 3.0f, 1.0f, 0.0f },
    { "mode", 1, "Mode", Kind::choice, 0.0f, 1.0f, 1.0f, 0.0f },
    { "spread", 1, "Spread", Kind::floating, 0.0f, 1.0f, 0.01f, 0.0f },
    { "level", 2, "Level", Kind::floating, -60.0f, 6.0f, 0.0f, 0.0f },
};

// Looks a parameter up by id through the processor's tree state, recording a failure that names
// the id when none is found.
juce::RangedAudioParameter& param (VorlaneAudioProcessor& p, const char* id)
{
    auto* result = p.parameters.getParameter (id);
    EXPECT_NE (result, nullptr) << id;
    return *result;
}
} // namespace

TEST (ParameterSet, ThirteenParametersInTableOrder)
{
    VorlaneAudioProcessor processor;
    const auto& params = processor.getParameters();
    // The count is fixed at 13, so the loop below can index both the table and params by the same
    // i.
    ASSERT_EQ (params.size(), 13);

    for (int i = 0; i < 13; ++i)
    {
        const auto& row = parameterTable[i];
        SCOPED_TRACE (row.id);

        // getParameters() yields base-class pointers, so the cast is needed to reach the id and
        // the range.
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (ranged, nullptr);
        EXPECT_EQ (ranged->getParameterID(), row.id);
        EXPECT_EQ (ranged->getName (100), row.name);
        EXPECT_EQ (ranged->getVersionHint(), row.versionHint);
        // The parameter's own index must equal its table position, so table order is host order.
        EXPECT_EQ (ranged->getParameterIndex(), i);
        EXPECT_TRUE (ranged->isAutomatable());
        EXPECT_FALSE (ranged->isMetaParameter());
        EXPECT_EQ (ranged->getLabel(), "");
        EXPECT_EQ (ranged->getCategory(), juce::AudioProcessorParameter::genericParameter);

        switch (row.kind)
        {
            case Kind::boolean: EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (ranged), nullptr); break;
            case Kind::floating: EXPECT_NE (dynamic_cast<juce::AudioParameterFloat*> (ranged), nullptr); break;
            case Kind::choice: EXPECT_NE (dynamic_cast<juce::AudioParameterChoice*> (ranged), nullptr); break;
        }

        const auto& range = ranged->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, row.start);
        EXPECT_FLOAT_EQ (range.end, row.end);
        EXPECT_FLOAT_EQ (range.interval, row.interval);
        // getDefaultValue() is normalised; converting it back must give the plain default, e.g.
        // drive's 1/3 on -12..24 gives 0.
        EXPECT_FLOAT_EQ (ranged->convertFrom0to1 (ranged->getDefaultValue()), row.defaultValue);
        // The raw atomic the audio code reads must start at that same plain default.
        EXPECT_FLOAT_EQ (processor.parameters.getRawParameterValue (row.id)->load(), row.defaultValue);
    }
}

TEST (ParameterSet, ChoiceLists)
{
    VorlaneAudioProcessor processor;
    // Casts by reference, so a parameter of another class throws std::bad_cast rather than
    // yielding null.
    auto choices = [&] (const char* id) { return dynamic_cast<juce::AudioParameterChoice&> (param (processor, id)).choices; };

    // Six entries for range 0..5; the default index 2 selects the third, "1/4".
    EXPECT_EQ (choices ("syncRate"), (juce::StringArray { "1/1", "1/2", "1/4", "1/8", "1/16", "1/32" }));
    EXPECT_EQ (choices ("wave"), (juce::StringArray { "Triangle", "Square", "Saw Up", "Saw Down" }));
    EXPECT_EQ (choices ("mode"), (juce::StringArray { "VCA", "VCF" }));
}

TEST (ParameterSet, SkewsAndNormalisedPoints)
{
    VorlaneAudioProcessor processor;

    struct Point
    {
        const char* id;
        float normalised;
        float value;
        float tolerance;
    };

    // Speed maps normalised 0.5 to its 2.0 default, not to the middle of 0.05..60. With JUCE's
    // start + (end - start) * x^(1/skew) and skew 0.2023, 0.25 gives 0.05 + 59.95 * 0.25^4.94 ≈
    // 0.113. Drive is linear, so 0.25 gives -12 + 36 * 0.25 = -3. syncRate 0.4 is exactly index 2,
    // hence zero tolerance.
    const Point points[] = {
        { "speed", 0.0f, 0.05f, 1e-6f },
        { "speed", 0.25f, 0.113f, 5e-4f },
        { "speed", 0.5f, 2.0f, 1e-4f },
        { "speed", 0.75f, 14.51f, 5e-3f },
        { "speed", 1.0f, 60.0f, 1e-4f },
        { "level", 0.25f, -15.82f, 5e-3f },
        { "level", 0.5f, -6.0f, 1e-4f },
        { "level", 0.75f, 0.726f, 5e-4f },
        { "drive", 0.5f, 6.0f, 1e-5f },
        { "drive", 0.25f, -3.0f, 1e-5f },
        { "syncRate", 0.4f, 2.0f, 0.0f },
        { "syncRate", 1.0f, 5.0f, 0.0f },
    };

    for (const auto& p : points)
    {
        SCOPED_TRACE (juce::String (p.id) + " at " + juce::String (p.normalised));
        EXPECT_NEAR (param (processor, p.id).convertFrom0to1 (p.normalised), p.value, p.tolerance);
    }

    // Both skews put the midpoint on the listed value. For speed that is log(0.5) / log((2 - 0.05)
    // / 59.95) ≈ 0.2023; for level it is log(0.5) / log((-6 + 60) / 66) ≈ 3.454.
    EXPECT_NEAR (param (processor, "speed").getNormalisableRange().skew, 0.20233848f, 1e-6f);
    EXPECT_NEAR (param (processor, "level").getNormalisableRange().skew, 3.4541525f, 1e-5f);
    EXPECT_FLOAT_EQ (param (processor, "drive").getNormalisableRange().skew, 1.0f);

    // Defaults as the host sees them.
    EXPECT_NEAR (param (processor, "level").getDefaultValue(), 0.71949f, 5e-6f);
    // Level's default normalises as ((0 + 60) / 66)^3.454 ≈ 0.7195; drive's linear one as (0 + 12)
    // / 36.
    EXPECT_NEAR (param (processor, "drive").getDefaultValue(), 1.0f / 3.0f, 1e-6f);
}

TEST (ParameterSet, GridParametersSnapAndContinuousOnesDoNot)
{
    VorlaneAudioProcessor processor;

    for (auto* id : { "depth", "shape", "offset", "bias", "spread" })
    {
        SCOPED_TRACE (id);
        auto& p = param (processor, id);
        const auto& range = p.getNormalisableRange();
        // Picks a point 12.3456% into the range; for depth on 0..1, snapping gives 0.12, which is
        // 12 whole steps of 0.01.
        const auto snapped = range.snapToLegalValue (range.start + 0.123456f * (range.end - range.start));
        const auto steps = (snapped - range.start) / 0.01f;
        EXPECT_NEAR (steps, std::round (steps), 1e-3f);
    }

    for (auto* id : { "drive", "speed", "level" })
    {
        SCOPED_TRACE (id);
        auto& p = param (processor, id);
        // With interval 0, snapping must hand back the value unchanged.
        const auto v = p.convertFrom0to1 (0.123456f);
        EXPECT_FLOAT_EQ (p.getNormalisableRange().snapToLegalValue (v), v);
    }
}

TEST (ParameterSet, HostTextsHaveNoUnits)
{
    VorlaneAudioProcessor processor;
    // getText is given the current normalised value, so each result is the text of the default.
    auto text = [&] (const char* id) { auto& p = param (processor, id); return p.getText (p.getValue(), 1024); };

    // The strings pin exact formats: seven decimals for drive, two for depth, and bare names for
    // the bool and the choices, none with a unit.
    EXPECT_EQ (text ("drive"), "0.0000000");
    EXPECT_EQ (text ("depth"), "0.50");
    EXPECT_EQ (text ("sync"), "Off");
    EXPECT_EQ (text ("wave"), "Triangle");
    EXPECT_EQ (text ("syncRate"), "1/4");
}

TEST (Processor, IdentityAndFixedAnswers)
{
    VorlaneAudioProcessor processor;

    EXPECT_EQ (processor.getName(), "Vorlane");
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_FALSE (processor.supportsDoublePrecisionProcessing());

    // The bypass parameter the host sees must be the same object as the tree's "bypass" entry.
    EXPECT_EQ (processor.getBypassParameter(), processor.parameters.getParameter ("bypass"));
    EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (processor.getBypassParameter()), nullptr);

    EXPECT_EQ (processor.getBusCount (true), 1);
    EXPECT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    // Both buses start out stereo.
    EXPECT_EQ (processor.getBus (true, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (processor.getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE (processor.getBus (true, 0)->isEnabled());
}

TEST (Processor, OneProgramWithoutName)
{
    VorlaneAudioProcessor processor;

    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);

    // Out-of-range indices, negative ones included, must also give an empty name.
    for (int index : { 0, 1, -1, 99 })
        EXPECT_EQ (processor.getProgramName (index), "");

    // Selecting a program that does not exist and renaming the only one must both be ignored.
    processor.setCurrentProgram (3);
    processor.changeProgramName (0, "Something");
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "");
    EXPECT_EQ (processor.getNumPrograms(), 1);
}

TEST (Processor, AcceptedLayouts)
{
    VorlaneAudioProcessor processor;
    using Set = juce::AudioChannelSet;

    // Builds a layout with at most one bus per direction; an empty optional leaves that direction
    // with no bus at all.
    auto layout = [] (std::optional<Set> in, std::optional<Set> out) {
        juce::AudioProcessor::BusesLayout l;
        if (in) l.inputBuses.add (*in);
        if (out) l.outputBuses.add (*out);
        return l;
    };

    struct Case
    {
        const char* name;
        juce::AudioProcessor::BusesLayout layout;
        bool accepted;
    };

    // Only mono/mono and stereo/stereo are accepted. Mismatched, disabled, absent, discrete and
    // surround sets are all refused.
    const Case cases[] = {
        { "mono/mono", layout (Set::mono(), Set::mono()), true },
        { "stereo/stereo", layout (Set::stereo(), Set::stereo()), true },
        { "mono/stereo", layout (Set::mono(), Set::stereo()), false },
        { "stereo/mono", layout (Set::stereo(), Set::mono()), false },
        { "disabled in/stereo", layout (Set::disabled(), Set::stereo()), false },
        { "no input bus/stereo", layout (std::nullopt, Set::stereo()), false },
        { "no output bus", layout (Set::stereo(), std::nullopt), false },
        { "two discrete", layout (Set::discreteChannels (2), Set::discreteChannels (2)), false },
        { "one discrete", layout (Set::discreteChannels (1), Set::discreteChannels (1)), false },
        { "5.1", layout (Set::create5point1(), Set::create5point1()), false },
        { "LCR", layout (Set::createLCR(), Set::createLCR()), false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (processor.checkBusesLayoutSupported (c.layout), c.accepted) << c.name;
}
