/*
 * Builds the processor's parameter set as boolean, float and choice parameters, each with a string
 * identifier and a version hint. Two float ranges are skewed by rangeWithCentre so that a chosen
 * value sits at the middle of the control's travel; the rest are linear.
 */
#include "processor/VorlaneAudioProcessor.h"

namespace
{
// Skews a linear range so that centre maps to the normalised value 0.5.
juce::NormalisableRange<float> rangeWithCentre (float start, float end, float centre)
{
    juce::NormalisableRange<float> range (start, end);
    // For speed, 0.05 to 60 unskewed would put about 30 at half travel; with this skew it is 2.
    range.setSkewForCentre (centre);
    return range;
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout VorlaneAudioProcessor::createParameterLayout()
{
    std::vector<std::unique_ptr<juce::RangedAudioParameter>> params;

    params.push_back (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "bypass", 1 }, "Bypass", false));
    params.push_back (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "drive", 1 }, "Drive",
                                                                   juce::NormalisableRange<float> (-12.0f, 24.0f), 0.0f));
    params.push_back (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "speed", 1 }, "Speed",
                                                                   rangeWithCentre (0.05f, 60.0f, 2.0f), 2.0f));
    // When on, processing replaces the speed value with a rate taken from the host tempo and
    // "syncRate".
    params.push_back (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "sync", 1 }, "Sync", false));
    // The default is index 2, "1/4"; processing rounds the stored index and clamps it to 0–5.
    params.push_back (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "syncRate", 1 }, "Sync Rate",
                                                                    juce::StringArray { "1/1", "1/2", "1/4", "1/8", "1/16", "1/32" }, 2));
    params.push_back (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "depth", 1 }, "Depth", 0.0f, 1.0f, 0.5f));
    params.push_back (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "shape", 1 }, "Shape", 0.0f, 1.0f, 0.5f));
    params.push_back (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "offset", 1 }, "Offset", -1.0f, 1.0f, 0.0f));
    params.push_back (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "bias", 1 }, "Bias", -1.0f, 1.0f, 0.0f));
    // Processing turns this choice into an index 0 to 3, which selects the waveform case of the
    // same number.
    params.push_back (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "wave", 1 }, "Wave",
                                                                    juce::StringArray { "Triangle", "Square", "Saw Up", "Saw Down" }, 0));
    // Index 0, "VCA", takes the gain path; any other index takes the filter path.
    params.push_back (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "mode", 1 }, "Mode",
                                                                    juce::StringArray { "VCA", "VCF" }, 0));
    params.push_back (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "spread", 1 }, "Spread", 0.0f, 1.0f, 0.0f));
    // "level" alone has version hint 2; like the identifiers, keep it as published.
    params.push_back (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "level", 2 }, "Level",
                                                                   rangeWithCentre (-60.0f, 6.0f, -6.0f), 0.0f));

    return { params.begin(), params.end() };
}
