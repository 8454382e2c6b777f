#include "editor/VorlaneAudioProcessorEditor.h"

#include "update/UpdateCheck.h"

VorlaneAudioProcessorEditor::VorlaneAudioProcessorEditor (VorlaneAudioProcessor& p)
    : juce::AudioProcessorEditor (p), processorRef (p)
{
    setSize (620, 420);
    startUpdateCheck (juce::URL ("https://" VORLANE_UPDATE_HOST "/vorlane/latest.json"), "1.0.0", this);
}

VorlaneAudioProcessorEditor::~VorlaneAudioProcessorEditor()
{
    deleteUpdateNotices (*this);
}

void VorlaneAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (VorlaneLookAndFeel::backgroundColour);
}

void VorlaneAudioProcessorEditor::resized() {}
