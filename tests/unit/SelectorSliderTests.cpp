/*
 * Unit tests for SelectorSlider that drive it directly with hand-built mouse events and check
 * which option a press picks and which listener calls follow. Selector gives the slider a
 * whole-step range of option indices, a size and a counting listener. clickAt sends a single
 * mouseDown and reads the value back, so each test sees exactly what one press did.
 */
#include "editor/SelectorSlider.h"

#include <gtest/gtest.h>

namespace
{
struct ListenerLog : juce::Slider::Listener
{
    void sliderValueChanged (juce::Slider*) override { ++valueChanges; }
    void sliderDragStarted (juce::Slider*) override { ++dragStarts; }
    void sliderDragEnded (juce::Slider*) override { ++dragEnds; }

    int valueChanges = 0, dragStarts = 0, dragEnds = 0;
};

// A selector laid out like the editor lays it out, bound to a choice-like range.
struct Selector
{
    Selector (int mode, int numOptions, int width, int height)
        : slider (mode)
    {
        slider.setRange (0.0, numOptions - 1.0, 1.0);
        // Setting the start value without notification keeps the log at zero, so every count a
        // test reads comes from its own events.
        slider.setValue (0.0, juce::dontSendNotification);
        slider.setBounds (0, 0, width, height);
        slider.addListener (&log);
    }

    // The destructor body runs before any member is destroyed, so the slider drops its pointer to
    // log while log still exists.
    ~Selector() { slider.removeListener (&log); }

    // Event and origin component are both the slider, with a left-button modifier and one
    // timestamp for both the event and the press. downPosition is where the press began, and
    // dragged marks drag and release events.
    juce::MouseEvent event (juce::Point<float> position, juce::Point<float> downPosition, bool dragged = false)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position,
                                 juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                 juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                 juce::MouseInputSource::defaultTiltY, &slider, &slider, now, downPosition, now, 1,
                                 dragged);
    }

    double clickAt (float x, float y)
    {
        slider.mouseDown (event ({ x, y }, { x, y }));
        return slider.getValue();
    }

    SelectorSlider slider;
    ListenerLog log;
};
} // namespace

TEST (SelectorSlider, MarksItsFormForTheDrawingAndHasNoTextBox)
{
    const struct
    {
        int mode;
        const char* type;
    } rows[] = { { 0, "wave" }, { 1, "modePill" }, { 2, "modePill" }, { -1, "modePill" } };

    for (const auto& row : rows)
    {
        SelectorSlider slider (row.mode);
        EXPECT_EQ (slider.getProperties()["selectorType"].toString(), juce::String (row.type)) << row.mode;
        EXPECT_EQ (slider.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
        EXPECT_EQ (slider.getTextBoxPosition(), juce::Slider::NoTextBox);
    }
}

TEST (SelectorSlider, GridClickPicksTheQuarterUnderThePointer)
{
    const struct
    {
        float x, y;
        int index;
        const char* where;
    } rows[] = {
        { 10.0f, 10.0f, 0, "top left" },
        { 150.0f, 10.0f, 1, "top right" },
        { 10.0f, 90.0f, 2, "bottom left" },
        { 150.0f, 90.0f, 3, "bottom right" },
        { 100.0f, 50.0f, 3, "exact centre" },
        { 100.0f, 10.0f, 1, "vertical centre line, upper half" },
        { 10.0f, 50.0f, 2, "horizontal centre line, left half" },
        { 99.9f, 49.9f, 0, "just above and left of the centre" },
    };

    for (const auto& row : rows)
    {
        // On a 200 by 100 grid the centre is (100, 50). The right half adds 1 to the index and the
        // lower half adds 2, and a point on a centre line counts as right or lower. So (100, 50)
        // gives 3, while (99.9, 49.9) gives 0.
        Selector grid (0, 4, 200, 100);
        EXPECT_EQ (grid.clickAt (row.x, row.y), row.index) << row.where;
    }
}

TEST (SelectorSlider, PillClickPicksTheHalfUnderThePointer)
{
    const struct
    {
        float x;
        int index;
        const char* where;
    } rows[] = {
        { 0.0f, 0, "left edge" },
        { 39.9f, 0, "just left of the middle" },
        { 40.0f, 1, "middle" },
        { 80.0f, 1, "right edge" },
        { -5.0f, 0, "left of the control" },
        { 120.0f, 1, "right of the control" },
    };

    for (const auto& row : rows)
    {
        // On an 80 wide pill, x below 40 picks 0 and anything from 40 up picks 1. Points outside
        // the control still map to the nearer end.
        Selector pill (1, 2, 80, 30);
        // Starting on the other option makes each click a real change, so exactly one notification
        // is expected.
        pill.slider.setValue (row.index == 0 ? 1.0 : 0.0, juce::dontSendNotification);
        EXPECT_EQ (pill.clickAt (row.x, 15.0f), row.index) << row.where;
        EXPECT_EQ (pill.log.valueChanges, 1) << row.where;
    }
}

TEST (SelectorSlider, ClickChangesTheValueOnceWithoutAGesture)
{
    Selector grid (0, 4, 200, 100);
    grid.clickAt (150.0f, 90.0f);

    EXPECT_EQ (grid.slider.getValue(), 3.0);
    EXPECT_EQ (grid.log.valueChanges, 1); // told before mouseDown returned
    EXPECT_EQ (grid.log.dragStarts, 0);
    EXPECT_EQ (grid.log.dragEnds, 0);
}

TEST (SelectorSlider, DraggingAndReleasingChangeNothing)
{
    Selector grid (0, 4, 200, 100);
    const juce::Point<float> down { 150.0f, 10.0f }, elsewhere { 10.0f, 90.0f };

    grid.slider.mouseDown (grid.event (down, down));
    ASSERT_EQ (grid.slider.getValue(), 1.0);
    // The count is reset here so that only what the drag and the release do is measured.
    grid.log.valueChanges = 0;

    grid.slider.mouseDrag (grid.event (elsewhere, down, true));
    grid.slider.mouseUp (grid.event (elsewhere, down, true));

    EXPECT_EQ (grid.slider.getValue(), 1.0);
    EXPECT_EQ (grid.log.valueChanges, 0);
    EXPECT_EQ (grid.log.dragStarts, 0);
    EXPECT_EQ (grid.log.dragEnds, 0);
}

TEST (SelectorSlider, ClickingTheSelectedOptionNotifiesNobody)
{
    Selector pill (1, 2, 80, 30);
    pill.slider.setValue (1.0, juce::dontSendNotification);

    EXPECT_EQ (pill.clickAt (70.0f, 15.0f), 1.0);
    EXPECT_EQ (pill.log.valueChanges, 0);
}

TEST (SelectorSlider, ZeroSizedControlIgnoresClicks)
{
    const struct
    {
        int mode, width, height;
    } rows[] = { { 0, 0, 100 }, { 0, 200, 0 }, { 1, 0, 30 }, { 1, 80, 0 } };

    for (const auto& row : rows)
    {
        Selector selector (row.mode, 4, row.width, row.height);
        selector.slider.setValue (2.0, juce::dontSendNotification);

        // With zero width or height the click at the origin keeps value 2 and sends no
        // notification, in both modes.
        EXPECT_EQ (selector.clickAt (0.0f, 0.0f), 2.0) << row.width << " x " << row.height;
        EXPECT_EQ (selector.log.valueChanges, 0);
    }
}
