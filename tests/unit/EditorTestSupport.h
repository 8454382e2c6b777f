#pragma once

// An editor opened the way a host opens it, and the ways the tests reach its
// children: the ten records' controls and captions in their grid order, and
// the two toggles by their texts.

#include "editor/VorlaneAudioProcessorEditor.h"
#include "processor/VorlaneAudioProcessor.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace editortest
{
// Record order: row 1 left to right, then row 2 left to right.
enum Record
{
    drive,
    speed,
    depth,
    shape,
    offset,
    bias,
    wave,
    mode,
    spread,
    level,
    numRecords
};

inline const char* const parameterIds[numRecords] = { "drive", "speed", "depth", "shape", "offset",
                                                      "bias", "wave", "mode", "spread", "level" };

struct OpenEditor
{
    OpenEditor() { open(); }
    ~OpenEditor() { close(); }

    void open()
    {
        editor = processor.createEditorIfNeeded();
        ASSERT_NE (editor, nullptr);
    }

    void close()
    {
        if (editor == nullptr)
            return;

        processor.editorBeingDeleted (editor);
        delete editor;
        editor = nullptr;
    }

    template <typename Type>
    std::vector<Type*> children() const
    {
        std::vector<Type*> found;

        for (auto* child : editor->getChildren())
            if (auto* typed = dynamic_cast<Type*> (child))
                found.push_back (typed);

        return found;
    }

    juce::Slider& control (Record r) const { return *children<juce::Slider>().at (static_cast<size_t> (r)); }
    juce::Label& caption (Record r) const { return *children<juce::Label>().at (static_cast<size_t> (r)); }

    juce::ToggleButton* toggle (const juce::String& text) const
    {
        for (auto* button : children<juce::ToggleButton>())
            if (button->getButtonText() == text)
                return button;

        return nullptr;
    }

    juce::RangedAudioParameter& parameter (const char* id) const { return *processor.parameters.getParameter (id); }

    float valueOf (const char* id) const
    {
        auto& p = parameter (id);
        return p.convertFrom0to1 (p.getValue());
    }

    void setFromHost (const char* id, float value)
    {
        auto& p = parameter (id);
        p.setValueNotifyingHost (p.convertTo0to1 (value));
    }

    VorlaneAudioProcessor processor;
    juce::AudioProcessorEditor* editor = nullptr;
};

// What a mouse click on a toggle does: flip the state and notify at once.
inline void clickToggle (juce::Button& button)
{
    button.setToggleState (! button.getToggleState(), juce::sendNotification);
}
} // namespace editortest
