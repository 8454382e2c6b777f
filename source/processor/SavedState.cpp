#include "processor/StateStreamCheck.h"
#include "processor/VorlaneAudioProcessor.h"

#include <cmath>
#include <set>

namespace
{
void keepValuesOfParametersNotIn (juce::AudioProcessorValueTreeState& parameters, juce::ValueTree& tree)
{
    std::set<juce::String> missing; // appended in identifier order, as the framework does

    for (auto* p : parameters.processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            missing.insert (ranged->getParameterID());

    for (const auto& child : tree)
        missing.erase (child.getProperty ("id").toString());

    for (const auto& id : missing)
    {
        juce::ValueTree child ("PARAM");
        child.setProperty ("id", id, nullptr);
        child.setProperty ("value", static_cast<double> (parameters.getRawParameterValue (id)->load()), nullptr);
        tree.appendChild (child, nullptr);
    }
}

// A value that reads as not-a-number cannot be clamped into a range and would
// reach the signal processing as NaN; it is treated like a missing value,
// which sets the parameter's default.
void dropValuesThatAreNotNumbers (juce::ValueTree& tree)
{
    for (auto child : tree)
        if (child.hasProperty ("value") && std::isnan (static_cast<float> (child.getProperty ("value"))))
            child.removeProperty ("value", nullptr);
}
} // namespace

void VorlaneAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::MemoryOutputStream stream (destData, true);

    // copyState first copies values still waiting for the tree's timer (under
    // the tree's lock), so a change made just before the save is not stored
    // with its old value.
    parameters.copyState().writeToStream (stream);
}

void VorlaneAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (sizeInBytes <= 0)
        return;

    const auto numBytes = static_cast<size_t> (sizeInBytes);

    // Corrupt counts would make the reader reserve or loop far beyond the bytes.
    if (! isReadableValueTreeStream (data, numBytes))
        return;

    juce::MemoryInputStream stream (data, numBytes, false);
    auto tree = juce::ValueTree::readFromStream (stream);

    if (! tree.isValid())
        return;

    // A parameter that no child names keeps its value. The framework would
    // append a child without a value for it, so a later save could store no
    // value and the restore after it would set the default.
    keepValuesOfParametersNotIn (parameters, tree);
    dropValuesThatAreNotNumbers (tree);
    parameters.replaceState (tree);
}
