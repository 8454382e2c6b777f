#include "editor/VorlaneAudioProcessorEditor.h"

VorlaneAudioProcessorEditor::VorlaneAudioProcessorEditor (VorlaneAudioProcessor& p)
    : juce::AudioProcessorEditor (p), processorRef (p)
{
    setSize (620, 420);
}

VorlaneAudioProcessorEditor::~VorlaneAudioProcessorEditor() = default;

void VorlaneAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (VorlaneLookAndFeel::backgroundColour);
}

void VorlaneAudioProcessorEditor::resized() {}
