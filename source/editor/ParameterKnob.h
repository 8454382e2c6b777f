#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// One parameter control with its caption and its binding. The fields are
// destroyed in reverse order, so the binding is gone before the control it
// observes.
struct ParameterKnob
{
    ParameterKnob() = default;

    std::unique_ptr<juce::Slider> control;
    juce::Label label;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE (ParameterKnob)
    JUCE_DECLARE_NON_MOVEABLE (ParameterKnob)
};
