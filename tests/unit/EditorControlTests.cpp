/*
 * Checks that each editor control is bound to its parameter in both directions: values set by the
 * host show on the control, and values set on the control reach the parameter. The speed knob is
 * rebound between the free rate and the tempo-division choice whenever sync changes, whether the
 * change comes from a click or from the host. A click makes one gesture, and a host change writes
 * nothing back. The tests also cover the knobs' rotary arc and end stops, captions that ignore
 * clicks and show fixed texts, and the value texts each control uses. Every test drives an
 * OpenEditor harness that owns the processor and the editor and can close and reopen the editor.
 */
#include "EditorTestSupport.h"

#include "editor/ValueTexts.h"

using namespace editortest;

namespace
{
// The tolerance is relative with an absolute floor: 1e-4 for 0.5, and 0.003 for -30. Small values
// are therefore not held to a bound that shrinks toward zero.
double tolerance (double value) { return 1.0e-4 * std::max (1.0, std::abs (value)); }

// Counts what the host would record of one parameter.
struct HostRecorder : juce::AudioProcessorListener
{
    // The index is cached once. Each callback then counts only events for this parameter, so other
    // parameters changing during a test leave the counts alone.
    HostRecorder (juce::AudioProcessor& p, juce::RangedAudioParameter& watched)
        : processor (p), index (watched.getParameterIndex())
    {
        processor.addListener (this);
    }

    // The recorder deregisters itself so the processor stops calling it after destruction. The
    // processor reference must stay valid until then.
    ~HostRecorder() override { processor.removeListener (this); }

    // Adds 1 only when i matches, since the bool converts to 0 or 1.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int i, float) override { changes += (i == index); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int i) override { begins += (i == index); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int i) override { ends += (i == index); }

    juce::AudioProcessor& processor;
    int index;
    // changes counts value notifications; begins and ends count gesture starts and stops.
    int changes = 0, begins = 0, ends = 0;
};

// Builds a left-button event from the main mouse source, with c as both the event and originating
// component and equal event and down times. The last flag marks the event as dragged once position
// differs from downPosition.
juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> position, juce::Point<float> downPosition)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), position, juce::ModifierKeys::leftButtonModifier,
             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, downPosition, now, 1,
             position != downPosition };
}

// Each row tests one control. fromHost is pushed through the parameter and must appear on the
// control. fromControl is then set on the control and must reach the parameter. The two values
// differ, so the second check cannot pass on leftover state.
struct BindingCase
{
    Record record;
    const char* id;
    float fromHost;     // set on the parameter, the control follows
    double fromControl; // set on the control, the parameter follows
};

// The values are in plain units, not 0..1. The test first asserts that the control's range equals
// the parameter's own range, so the two can be compared directly.
const BindingCase bindingCases[] = {
    { drive, "drive", 6.0f, -3.0 },
    { speed, "speed", 10.0f, 0.5 },
    { depth, "depth", 0.25f, 0.75 },
    { shape, "shape", 0.1f, 0.9 },
    { offset, "offset", -0.5f, 0.3 },
    { bias, "bias", 0.4f, -0.2 },
    { wave, "wave", 2.0f, 3.0 },
    { mode, "mode", 1.0f, 0.0 },
    { spread, "spread", 0.6f, 0.2 },
    { level, "level", -12.0f, -30.0 },
};
} // namespace

TEST (EditorControls, everyControlFollowsAndDrivesItsParameter)
{
    OpenEditor h;

    for (const auto& c : bindingCases)
    {
        SCOPED_TRACE (c.id);
        auto& control = h.control (c.record);
        auto& parameter = h.parameter (c.id);

        // This check must hold before any value comparison, because it is what makes control and
        // parameter values comparable without conversion.
        EXPECT_DOUBLE_EQ (control.getMinimum(), parameter.getNormalisableRange().start);
        EXPECT_DOUBLE_EQ (control.getMaximum(), parameter.getNormalisableRange().end);

        h.setFromHost (c.id, c.fromHost);
        EXPECT_NEAR (control.getValue(), c.fromHost, tolerance (c.fromHost));

        // The synchronous notification runs the binding before setValue returns, so the parameter
        // can be read on the next line.
        control.setValue (c.fromControl, juce::sendNotificationSync);
        EXPECT_NEAR (h.valueOf (c.id), c.fromControl, tolerance (c.fromControl));
    }
}

TEST (EditorControls, togglesFollowAndDriveTheirParameters)
{
    OpenEditor h;
    auto* bypass = h.toggle ("Bypass");
    auto* sync = h.toggle ("Sync");
    ASSERT_NE (bypass, nullptr);
    ASSERT_NE (sync, nullptr);
    EXPECT_FALSE (bypass->getToggleState());
    EXPECT_FALSE (sync->getToggleState());

    // Bypass: the toggle and the host's bypass switch always agree.
    ASSERT_EQ (&h.parameter ("bypass"), h.processor.getBypassParameter());
    h.setFromHost ("bypass", 1.0f);
    EXPECT_TRUE (bypass->getToggleState());
    clickToggle (*bypass);
    // Each click flips the parameter, 1 to 0 and back to 1, and the host's bypass parameter moves
    // with it.
    EXPECT_EQ (h.valueOf ("bypass"), 0.0f);
    clickToggle (*bypass);
    EXPECT_EQ (h.valueOf ("bypass"), 1.0f);

    h.setFromHost ("sync", 1.0f);
    EXPECT_TRUE (sync->getToggleState());
    clickToggle (*sync);
    EXPECT_FALSE (sync->getToggleState());
    EXPECT_EQ (h.valueOf ("sync"), 0.0f);

    // textOnly is a component property. Sync must carry it, and Bypass must not have the key at
    // all, not merely hold it as false.
    EXPECT_TRUE (sync->getProperties()["textOnly"]);
    EXPECT_FALSE (bypass->getProperties().contains ("textOnly"));
}

TEST (EditorControls, speedKnobOpensOnTheRateThatSyncSelects)
{
    auto* syncRate = static_cast<juce::AudioParameterChoice*> (nullptr);

    {
        OpenEditor h;
        // Closing first means open() builds a fresh editor with sync already on. The knob's
        // binding is therefore chosen at construction, not by a later change notification.
        h.close();
        h.setFromHost ("sync", 1.0f);
        // syncRate is a choice parameter, so 3.0 is a choice index.
        h.setFromHost ("syncRate", 3.0f);
        h.open();
        syncRate = dynamic_cast<juce::AudioParameterChoice*> (&h.parameter ("syncRate"));
        ASSERT_NE (syncRate, nullptr);

        auto& knob = h.control (speed);
        EXPECT_TRUE (h.toggle ("Sync")->getToggleState());
        // With sync on, the knob is a stepped index over syncRate's choices, from 0 to 5 in whole
        // steps.
        EXPECT_DOUBLE_EQ (knob.getMinimum(), 0.0);
        EXPECT_DOUBLE_EQ (knob.getMaximum(), 5.0);
        EXPECT_DOUBLE_EQ (knob.getInterval(), 1.0);
        EXPECT_DOUBLE_EQ (knob.getValue(), 3.0);
        // The knob's text is the choice name for the index, not a number.
        EXPECT_EQ (knob.getTextFromValue (knob.getValue()), formatChoiceName (syncRate, 3.0));
        EXPECT_EQ (h.caption (speed).getText(), "SPEED");

        // Moving the knob moves the tempo division, never the free rate.
        knob.setValue (1.0, juce::sendNotificationSync);
        EXPECT_EQ (h.valueOf ("syncRate"), 1.0f);
        EXPECT_NEAR (h.valueOf ("speed"), 2.0f, 1.0e-5);
    }

    {
        OpenEditor h;
        h.close();
        // 12.5 Hz is set before opening, so the free-rate binding must show it as soon as the
        // editor is built.
        h.setFromHost ("speed", 12.5f);
        h.open();

        auto& knob = h.control (speed);
        EXPECT_FALSE (h.toggle ("Sync")->getToggleState());
        EXPECT_NEAR (knob.getMinimum(), 0.05, 1.0e-6);
        EXPECT_DOUBLE_EQ (knob.getMaximum(), 60.0);
        EXPECT_NEAR (knob.getValue(), 12.5, 1.0e-4);
        // In free mode the text is formatted as hertz, not as a choice name.
        EXPECT_EQ (knob.getTextFromValue (knob.getValue()), formatHertz (knob.getValue()));
    }
}

TEST (EditorControls, clickingSyncTwiceReturnsToTheSameRate)
{
    OpenEditor h;
    h.setFromHost ("speed", 7.5f);
    h.setFromHost ("syncRate", 4.0f);
    auto& knob = h.control (speed);
    auto* sync = h.toggle ("Sync");
    ASSERT_NE (sync, nullptr);
    // This is read after the host set 7.5, so it is what the knob shows in free mode. It is
    // compared again after the round trip.
    const auto freeRate = knob.getValue();

    // The recorder is created after the setup, so only the two clicks are counted.
    HostRecorder recorder (h.processor, h.parameter ("sync"));

    clickToggle (*sync);
    EXPECT_EQ (h.valueOf ("sync"), 1.0f);
    // Switching to sync rebinds the knob to syncRate, which shows the index 4 set earlier.
    EXPECT_DOUBLE_EQ (knob.getValue(), 4.0);
    EXPECT_EQ (recorder.begins, 1); // one complete gesture per click
    EXPECT_EQ (recorder.ends, 1);
    EXPECT_EQ (recorder.changes, 1);

    clickToggle (*sync);
    EXPECT_EQ (h.valueOf ("sync"), 0.0f);
    // Back in free mode the knob shows the same free rate, and syncRate keeps its 4, so neither
    // binding overwrote the other parameter.
    EXPECT_DOUBLE_EQ (knob.getValue(), freeRate);
    EXPECT_EQ (knob.getTextFromValue (knob.getValue()), formatHertz (freeRate));
    EXPECT_EQ (h.valueOf ("syncRate"), 4.0f);
    // After the second click begins and changes are both 2: that click was again one gesture with
    // one value change.
    EXPECT_EQ (recorder.begins, 2);
    EXPECT_EQ (recorder.changes, 2);
}

TEST (EditorControls, hostChangesOfSyncRebindWithoutWritingBack)
{
    OpenEditor h;
    auto& knob = h.control (speed);
    auto* sync = h.toggle ("Sync");
    ASSERT_NE (sync, nullptr);
    HostRecorder recorder (h.processor, h.parameter ("sync"));

    h.setFromHost ("sync", 1.0f);
    EXPECT_TRUE (sync->getToggleState());
    EXPECT_DOUBLE_EQ (knob.getMaximum(), 5.0);
    // The maximum of 5 shows the knob now reads syncRate, so 2.0 is syncRate's current index.
    EXPECT_DOUBLE_EQ (knob.getValue(), 2.0);

    // A repeated notification on the same side of 0.5 rebinds all the same:
    // the new binding shows the parameter's value again.
    knob.setValue (0.0, juce::dontSendNotification);
    h.setFromHost ("sync", 1.0f);
    EXPECT_DOUBLE_EQ (knob.getValue(), 2.0);

    h.setFromHost ("sync", 0.0f);
    EXPECT_FALSE (sync->getToggleState());
    EXPECT_DOUBLE_EQ (knob.getMaximum(), 60.0);

    // Only the host's own three changes: the editor wrote nothing back.
    EXPECT_EQ (recorder.changes, 3);
    // No gesture began, so the editor started no write of its own.
    EXPECT_EQ (recorder.begins, 0);
}

TEST (EditorControls, knobsSweepTheirArcAndStopAtBothEnds)
{
    OpenEditor h;
    constexpr auto pi = juce::MathConstants<float>::pi;

    // Every control uses the rotary drag style with no text box. The two selectors are then
    // skipped for the arc checks.
    for (int r = 0; r < numRecords; ++r)
    {
        SCOPED_TRACE (parameterIds[r]);
        auto& control = h.control (static_cast<Record> (r));
        EXPECT_EQ (control.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
        EXPECT_EQ (control.getTextBoxPosition(), juce::Slider::NoTextBox);

        if (r == wave || r == mode)
            continue;

        const auto arc = control.getRotaryParameters();
        // The arc runs from 1.25π to 2.75π, a 1.5π sweep, with the gap centred at the bottom
        // because JUCE measures angles clockwise from twelve o'clock.
        EXPECT_EQ (arc.startAngleRadians, 1.25f * pi);
        EXPECT_EQ (arc.endAngleRadians, 2.75f * pi);
        // stopAtEnd keeps a drag from wrapping around past either end.
        EXPECT_TRUE (arc.stopAtEnd);
    }

    // Dragging far past either end leaves the knob at that end.
    auto& driveKnob = h.control (Record::drive);
    const auto centre = driveKnob.getLocalBounds().getCentre().toFloat();
    // RotaryHorizontalVerticalDrag treats both rightward and upward movement as an increase, so
    // this point lies far past the maximum. farDown lies far past the minimum.
    const auto farUp = centre + juce::Point<float> (2000.0f, -2000.0f);
    const auto farDown = centre + juce::Point<float> (-2000.0f, 2000.0f);

    driveKnob.mouseDown (mouseAt (driveKnob, centre, centre));
    driveKnob.mouseDrag (mouseAt (driveKnob, farUp, centre));
    // 24 and -12 are the ends of drive's range.
    EXPECT_DOUBLE_EQ (driveKnob.getValue(), 24.0);
    // Going twice as far still leaves the knob at 24.
    driveKnob.mouseDrag (mouseAt (driveKnob, farUp * 2.0f, centre));
    EXPECT_DOUBLE_EQ (driveKnob.getValue(), 24.0);
    // From the top, a drag the other way ends at the minimum.
    driveKnob.mouseDrag (mouseAt (driveKnob, farDown, centre));
    EXPECT_DOUBLE_EQ (driveKnob.getValue(), -12.0);

    // While the knob is held, its value bubble shows inside the editor.
    bool bubbleInEditor = false;

    // This scans only the editor's direct children, while the mouse button is still down.
    for (auto* child : h.editor->getChildren())
        bubbleInEditor |= (dynamic_cast<juce::BubbleComponent*> (child) != nullptr && child->isVisible());

    EXPECT_TRUE (bubbleInEditor);
    // Releasing keeps the last dragged value, and the parameter holds it.
    driveKnob.mouseUp (mouseAt (driveKnob, farDown, centre));
    EXPECT_NEAR (h.valueOf ("drive"), -12.0f, 1.0e-5);
}

TEST (EditorControls, captionsTakeNoClicks)
{
    OpenEditor h;
    h.editor->setVisible (true); // hit-testing only finds visible components

    for (int r = 0; r < numRecords; ++r)
    {
        auto& caption = h.caption (static_cast<Record> (r));
        SCOPED_TRACE (caption.getText().toStdString());
        bool self = true, children = true;
        // Both flags start true, so the test fails unless the call sets them to false.
        caption.getInterceptsMouseClicks (self, children);
        EXPECT_FALSE (self);
        EXPECT_FALSE (children);
        // The hit test at the caption's centre falls through to the editor itself.
        EXPECT_EQ (h.editor->getComponentAt (caption.getBounds().getCentre()), h.editor);
    }

    // Caption texts are listed in Record order, the same order as bindingCases.
    const char* const captions[] = { "DRIVE", "SPEED", "DEPTH", "SHAPE", "OFFSET",
                                     "BIAS", "WAVE", "MODE", "SPREAD", "LEVEL" };

    for (int r = 0; r < numRecords; ++r)
        EXPECT_EQ (h.caption (static_cast<Record> (r)).getText(), captions[r]);
}

TEST (EditorControls, editorValueTextsAreInForceAfterConstruction)
{
    OpenEditor h;
    using Formatter = juce::String (*) (double);

    const struct
    {
        Record record;
        Formatter text;
    } own[] = {
        { drive, formatSignedDecibels },
        { depth, formatPercent },
        { shape, formatPercent },
        { offset, formatSignedPercent },
        { bias, formatSignedPercent },
        { spread, formatPercent },
        { level, formatLevelDecibels },
        { speed, formatHertz },
    };

    for (const auto& c : own)
    {
        auto& control = h.control (c.record);
        SCOPED_TRACE (parameterIds[c.record]);

        // The formatter is checked at the current value, both ends and the midpoint, so one that
        // matches only part of the range still fails.
        for (auto value : { control.getValue(), control.getMinimum(), control.getMaximum(),
                            0.5 * (control.getMinimum() + control.getMaximum()) })
            EXPECT_EQ (control.getTextFromValue (value), c.text (value));
    }

    // The selectors keep the parameters' own choice names.
    EXPECT_EQ (h.control (wave).getTextFromValue (1.0), "Square");
    EXPECT_EQ (h.control (mode).getTextFromValue (1.0), "VCF");

    // Reading a text back is always the parameter's own parser.
    EXPECT_NEAR (h.control (drive).getValueFromText ("6"), 6.0, 1.0e-4);
}
