/*
 * Checks the editor's value-to-text formatters against a table of expected strings, along with the
 * rounding helper and formatChoiceName with and without a choice parameter. A real processor is
 * built only to supply its syncRate choice parameter, whose names the table expects to run from
 * 1/1 to 1/32.
 */
#include "editor/ValueTexts.h"
#include "processor/VorlaneAudioProcessor.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
struct ValueTextRow
{
    // Labels a failing row, since the function object itself cannot be printed.
    const char* formatterName;
    std::function<juce::String (double)> format;
    double value;
    const char* expected;
};

juce::AudioParameterChoice* syncRateOf (VorlaneAudioProcessor& processor)
{
    // The cast yields null if the parameter is missing or is not a choice; the test asserts
    // against that before using it.
    return dynamic_cast<juce::AudioParameterChoice*> (processor.parameters.getParameter ("syncRate"));
}
} // namespace

TEST (ValueTexts, EveryFormatterWritesTheExpectedText)
{
    VorlaneAudioProcessor processor;
    auto* syncRate = syncRateOf (processor);
    ASSERT_NE (syncRate, nullptr);

    // Binds formatChoiceName's first argument, so both lambdas fit the table's one-argument format
    // field.
    const auto withSyncRate = [syncRate] (double v) { return formatChoiceName (syncRate, v); };
    const auto withoutChoices = [] (double v) { return formatChoiceName (nullptr, v); };

    // The number of decimals follows the unrounded value. For example, -10.0 dB gets one decimal,
    // but -9.996 gets two and prints as -10.00; likewise 0.9999 Hz keeps three decimals and prints
    // as 1.000 Hz. Levels of -60 and below read -inf, while -59.99 reads -60.0. For signed
    // percent, 0.005 rounds away from zero to +1 %, but -0.004 rounds to 0 % with no sign. With
    // syncRate, 2.5 rounds up to 1/8, and -1 and 7 clamp to the first and last names.
    const ValueTextRow rows[] = {
        { "formatSignedDecibels", formatSignedDecibels, 6.0, "+6.00 dB" },
        { "formatSignedDecibels", formatSignedDecibels, 0.0, "0.00 dB" },
        { "formatSignedDecibels", formatSignedDecibels, -3.25, "-3.25 dB" },
        { "formatSignedDecibels", formatSignedDecibels, 24.0, "+24.00 dB" },
        { "formatSignedDecibels", formatSignedDecibels, 0.001, "+0.00 dB" },
        { "formatSignedDecibels", formatSignedDecibels, -0.001, "-0.00 dB" },
        { "formatLevelDecibels", formatLevelDecibels, -60.0, "-inf dB" },
        { "formatLevelDecibels", formatLevelDecibels, -75.0, "-inf dB" },
        { "formatLevelDecibels", formatLevelDecibels, -59.99, "-60.0 dB" },
        { "formatLevelDecibels", formatLevelDecibels, -59.94, "-59.9 dB" },
        { "formatLevelDecibels", formatLevelDecibels, -10.0, "-10.0 dB" },
        { "formatLevelDecibels", formatLevelDecibels, -9.996, "-10.00 dB" },
        { "formatLevelDecibels", formatLevelDecibels, -6.0, "-6.00 dB" },
        { "formatLevelDecibels", formatLevelDecibels, 0.0, "0.00 dB" },
        { "formatLevelDecibels", formatLevelDecibels, 6.0, "+6.00 dB" },
        { "formatPercent", formatPercent, 0.29, "29 %" },
        { "formatPercent", formatPercent, 0.125, "13 %" },
        { "formatPercent", formatPercent, 0.004, "0 %" },
        { "formatPercent", formatPercent, 1.0, "100 %" },
        { "formatSignedPercent", formatSignedPercent, -1.0, "-100 %" },
        { "formatSignedPercent", formatSignedPercent, -0.004, "0 %" },
        { "formatSignedPercent", formatSignedPercent, 0.004, "0 %" },
        { "formatSignedPercent", formatSignedPercent, 0.005, "+1 %" },
        { "formatSignedPercent", formatSignedPercent, -0.005, "-1 %" },
        { "formatSignedPercent", formatSignedPercent, 0.25, "+25 %" },
        { "formatHertz", formatHertz, 0.05, "0.050 Hz" },
        { "formatHertz", formatHertz, 0.9999, "1.000 Hz" },
        { "formatHertz", formatHertz, 1.0, "1.00 Hz" },
        { "formatHertz", formatHertz, 9.999, "10.00 Hz" },
        { "formatHertz", formatHertz, 10.0, "10.0 Hz" },
        { "formatHertz", formatHertz, 60.0, "60.0 Hz" },
        { "formatChoiceName with syncRate", withSyncRate, 0.0, "1/1" },
        { "formatChoiceName with syncRate", withSyncRate, 2.0, "1/4" },
        { "formatChoiceName with syncRate", withSyncRate, 2.5, "1/8" },
        { "formatChoiceName with syncRate", withSyncRate, 2.49, "1/4" },
        { "formatChoiceName with syncRate", withSyncRate, 5.0, "1/32" },
        { "formatChoiceName with syncRate", withSyncRate, 7.0, "1/32" },
        { "formatChoiceName with syncRate", withSyncRate, -1.0, "1/1" },
        { "formatChoiceName without choices", withoutChoices, 2.7, "2" },
        { "formatChoiceName without choices", withoutChoices, -2.7, "-2" },
        { "formatChoiceName without choices", withoutChoices, 5.0, "5" },
    };

    // Each row's name and value are streamed into the failure message, so a mismatch names its
    // row.
    for (const auto& row : rows)
        EXPECT_EQ (row.format (row.value), juce::String (row.expected))
            << row.formatterName << " (" << row.value << ")";
}

TEST (ValueTexts, HalvesRoundAwayFromZeroUnlikeTheFrameworkRounding)
{
    EXPECT_EQ (roundHalfAwayFromZero (12.5), 13);
    EXPECT_EQ (roundHalfAwayFromZero (-0.5), -1);
    EXPECT_EQ (roundHalfAwayFromZero (2.4), 2);
    EXPECT_EQ (roundHalfAwayFromZero (-2.5), -3);
    // juce::roundToInt gives 12 for 12.5 where the helper gives 13.
    EXPECT_EQ (juce::roundToInt (12.5), 12); // the reason not to use it here

    // Far outside any slider's range the conversion stays defined.
    EXPECT_EQ (roundHalfAwayFromZero (1.0e300), std::numeric_limits<int>::max());
    EXPECT_EQ (roundHalfAwayFromZero (-1.0e300), std::numeric_limits<int>::min());
}

TEST (ValueTexts, ChoiceNameReadsTheGivenParameterOnly)
{
    // Any choice parameter, not only the processor's: the names come from the one passed in.
    juce::AudioParameterChoice colours { juce::ParameterID { "colour", 1 }, "Colour",
                                         juce::StringArray { "Red", "Green", "Blue" }, 0 };
    EXPECT_EQ (formatChoiceName (&colours, 1.0), "Green");
    // 1.5 rounds up to index 2, 9.0 clamps to the last name, and -0.4 rounds to index 0.
    EXPECT_EQ (formatChoiceName (&colours, 1.5), "Blue");
    EXPECT_EQ (formatChoiceName (&colours, 9.0), "Blue");
    EXPECT_EQ (formatChoiceName (&colours, -0.4), "Red");

    // Without a parameter the value is truncated toward zero, not rounded.
    EXPECT_EQ (formatChoiceName (nullptr, 0.99), "0");
    // Truncation maps both 0.99 and -0.99 to 0, while rounding with a parameter would give 1 and
    // -1.
    EXPECT_EQ (formatChoiceName (nullptr, -0.99), "0");
}
