#include "processor/VorlaneAudioProcessor.h"

void VorlaneAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::MemoryOutputStream stream (destData, true);
    parameters.state.writeToStream (stream);
}

void VorlaneAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    auto tree = juce::ValueTree::readFromData (data, static_cast<size_t> (sizeInBytes));

    if (tree.isValid())
        parameters.replaceState (tree);
}
