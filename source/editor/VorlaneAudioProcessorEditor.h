#pragma once

#include "editor/VorlaneLookAndFeel.h"
#include "processor/VorlaneAudioProcessor.h"

// Placeholder until the real editor lands.
class VorlaneAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit VorlaneAudioProcessorEditor (VorlaneAudioProcessor& processor);
    ~VorlaneAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    VorlaneAudioProcessor& processorRef;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VorlaneAudioProcessorEditor)
};
