#pragma once

#include "editor/ParameterKnob.h"
#include "editor/VorlaneLookAndFeel.h"
#include "processor/VorlaneAudioProcessor.h"

// The plug-in's window: ten parameter controls on a two-row grid that scales
// with the window, the Sync and Bypass toggles, and the title header.
class VorlaneAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit VorlaneAudioProcessorEditor (VorlaneAudioProcessor& processor);
    ~VorlaneAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void layoutKnob (ParameterKnob& knob, juce::Rectangle<int> cell, float scale);
    void setupKnob (ParameterKnob& knob, const juce::String& parameterId, const juce::String& caption);
    void updateRateBinding (bool synced);

    // Declaration order is construction order; destruction relies on its reverse.
    VorlaneAudioProcessor& processorRef;
    VorlaneLookAndFeel lookAndFeel;
    juce::ComponentBoundsConstrainer aspectConstrainer;

    ParameterKnob driveKnob;
    ParameterKnob speedKnob;
    ParameterKnob depthKnob;
    ParameterKnob shapeKnob;
    ParameterKnob offsetKnob;
    ParameterKnob biasKnob;
    ParameterKnob waveKnob;
    ParameterKnob modeKnob;
    ParameterKnob spreadKnob;
    ParameterKnob levelKnob;

    juce::ToggleButton bypassButton;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> bypassAttachment;
    juce::ToggleButton syncButton;
    std::unique_ptr<juce::ParameterAttachment> syncAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VorlaneAudioProcessorEditor)
};
