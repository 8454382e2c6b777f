/*
 * Builds the plug-in window. It holds ten parameter controls in two rows of five, a Sync toggle
 * that shares the speed knob's caption, and a Bypass button, all bound to the processor's
 * parameter tree, and it starts an update check. Each control must be created before setupKnob
 * binds it. The "sync" parameter decides whether the speed slider is bound to "speed" or to
 * "syncRate", and updateRateBinding swaps that binding on the same slider. resized and paint
 * compute the same scale from the window size, so layout and drawing grow together from the 620 by
 * 420 design.
 */
#include "editor/VorlaneAudioProcessorEditor.h"

#include "editor/SelectorSlider.h"
#include "editor/ValueTexts.h"
#include "update/UpdateCheck.h"
#include "update/UpdatePopup.h"

#include <cmath>

namespace
{
constexpr int designWidth = 620;
constexpr int designHeight = 420;

// One scale for layout and painting: the window fits the design size.
float scaleFor (int width, int height)
{
    // For an 800 by 600 window, 600 / 420 ≈ 1.43 and 800 / 620 ≈ 1.29, so the width decides and s
    // ≈ 1.29.
    return std::min (static_cast<float> (height) / static_cast<float> (designHeight),
                     static_cast<float> (width) / static_cast<float> (designWidth));
}

// A design length at the scale, halves rounded away from zero.
int scaled (int length, float scale)
{
    // For example, scaled (30, 1.25) gives 37.5, which rounds to 38.
    return static_cast<int> (std::roundf (static_cast<float> (length) * scale));
}

int textWidth (const juce::Font& font, const juce::String& text)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    // Measures all glyphs, whitespace included, and rounds the width up to whole pixels.
    return static_cast<int> (std::ceil (glyphs.getBoundingBox (0, -1, true).getWidth()));
}
} // namespace

VorlaneAudioProcessorEditor::VorlaneAudioProcessorEditor (VorlaneAudioProcessor& p)
    : juce::AudioProcessorEditor (p), processorRef (p)
{
    // Children without a look-and-feel of their own use the editor's, so this one call covers
    // every control below.
    setLookAndFeel (&lookAndFeel);

    driveKnob.control = std::make_unique<juce::Slider>();
    speedKnob.control = std::make_unique<juce::Slider>();
    depthKnob.control = std::make_unique<juce::Slider>();
    shapeKnob.control = std::make_unique<juce::Slider>();
    offsetKnob.control = std::make_unique<juce::Slider>();
    biasKnob.control = std::make_unique<juce::Slider>();
    spreadKnob.control = std::make_unique<juce::Slider>();
    levelKnob.control = std::make_unique<juce::Slider>();
    // Mode 0 is the waveform grid and mode 1 the two-option pill. setupKnob and layoutKnob tell
    // these apart from plain knobs by their type.
    waveKnob.control = std::make_unique<SelectorSlider> (0);
    modeKnob.control = std::make_unique<SelectorSlider> (1);

    // setupKnob dereferences each control, so every control must be created above before this
    // call.
    setupKnob (driveKnob, "drive", "DRIVE");
    setupKnob (speedKnob, "speed", "SPEED");
    setupKnob (depthKnob, "depth", "DEPTH");
    setupKnob (shapeKnob, "shape", "SHAPE");
    setupKnob (offsetKnob, "offset", "OFFSET");
    setupKnob (biasKnob, "bias", "BIAS");
    setupKnob (waveKnob, "wave", "WAVE");
    setupKnob (modeKnob, "mode", "MODE");
    setupKnob (spreadKnob, "spread", "SPREAD");
    setupKnob (levelKnob, "level", "LEVEL");

    // Only now: each slider attachment installed the parameter's own texts.
    driveKnob.control->textFromValueFunction = formatSignedDecibels;
    depthKnob.control->textFromValueFunction = formatPercent;
    shapeKnob.control->textFromValueFunction = formatPercent;
    offsetKnob.control->textFromValueFunction = formatSignedPercent;
    biasKnob.control->textFromValueFunction = formatSignedPercent;
    levelKnob.control->textFromValueFunction = formatLevelDecibels;
    spreadKnob.control->textFromValueFunction = formatPercent;

    // A new text function takes effect only at the next text update, so each reformatted knob is
    // refreshed here. Speed is left out because updateRateBinding sets and refreshes its text.
    for (auto* knob : { &driveKnob, &depthKnob, &shapeKnob, &offsetKnob, &biasKnob, &spreadKnob, &levelKnob })
        knob->control->updateText();

    syncButton.setButtonText ("Sync");
    syncButton.setClickingTogglesState (true);
    syncButton.getProperties().set ("textOnly", true);
    addAndMakeVisible (syncButton);

    // The third argument is the undo manager, and there is none here.
    syncAttachment = std::make_unique<juce::ParameterAttachment> (
        *processorRef.parameters.getParameter ("sync"),
        [this] (float value) {
            // Following the parameter must never click the toggle, or a host
            // change of "sync" would be written back.
            syncButton.setToggleState (value > 0.5f, juce::dontSendNotification);
            // Because this runs on every change of "sync", the speed knob's binding and text
            // always follow the current sync state.
            updateRateBinding (value > 0.5f);
        },
        nullptr);

    // A click writes the toggle's new state as one complete gesture, 1 for on and 0 for off. The
    // parameter then calls back, and that call rebinds the speed knob.
    syncButton.onClick = [this] { syncAttachment->setValueAsCompleteGesture (syncButton.getToggleState() ? 1.0f : 0.0f); };
    // Runs the callback once with the current value, which sets the toggle and makes the first
    // speed binding.
    syncAttachment->sendInitialUpdate();

    bypassButton.setButtonText ("Bypass");
    bypassButton.setClickingTogglesState (true);
    addAndMakeVisible (bypassButton);
    bypassAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (processorRef.parameters,
                                                                                               "bypass", bypassButton);

    // The window keeps the design's shape, from half to twice its size.
    aspectConstrainer.setFixedAspectRatio (static_cast<double> (designWidth) / designHeight);
    // With the 620 by 420 design, the window can range from 310 by 210 up to 1240 by 840.
    aspectConstrainer.setSizeLimits (designWidth / 2, designHeight / 2, designWidth * 2, designHeight * 2);
    setConstrainer (&aspectConstrainer);
    setResizable (true, true);
    // Setting the size lays out the controls through resized, here at a scale of 1.
    setSize (designWidth, designHeight);

    // The host comes from a build-time macro and is joined to the rest by string-literal
    // concatenation.
    const juce::URL updateFeedUrl ("https://" VORLANE_UPDATE_HOST "/vorlane/latest.json");
    startUpdateCheck (updateFeedUrl, JucePlugin_VersionString, this);
}

VorlaneAudioProcessorEditor::~VorlaneAudioProcessorEditor()
{
    // Children must stop using the look-and-feel before any of them, or the
    // look-and-feel itself, is destroyed.
    setLookAndFeel (nullptr);
    deleteUpdateNotices (*this);
}

//==============================================================================
void VorlaneAudioProcessorEditor::setupKnob (ParameterKnob& knob, const juce::String& parameterId,
                                             const juce::String& caption)
{
    auto& control = *knob.control;

    // Selector sliders set their own style and have no popup. Only plain knobs get rotary drag, a
    // hidden text box and the value popup.
    if (dynamic_cast<SelectorSlider*> (&control) == nullptr)
    {
        control.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        control.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        // The popup shows the value inside this editor while the knob is dragged, and not when the
        // mouse only hovers.
        control.setPopupDisplayEnabled (true, false, this, 2000);

        constexpr auto pi = juce::MathConstants<float>::pi;
        // The range runs from 225° to 495°, a 270-degree sweep with its gap at the bottom, and the
        // knob stops at both ends.
        control.setRotaryParameters (1.25f * pi, 2.75f * pi, true);
    }

    addAndMakeVisible (control);

    knob.label.setText (caption, juce::dontSendNotification);
    knob.label.setJustificationType (juce::Justification::centred);
    // This size 11 is replaced by layoutKnob's scaled size on each resize.
    knob.label.setFont (lookAndFeel.makeFont (11.0f));
    knob.label.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (knob.label);

    // The attachment is made last, so it takes over the styled slider and sets its range and value
    // from the parameter.
    knob.attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (processorRef.parameters,
                                                                                              parameterId, control);
}

void VorlaneAudioProcessorEditor::updateRateBinding (bool synced)
{
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;

    auto& tree = processorRef.parameters;
    auto& control = *speedKnob.control;

    // The old binding goes before the new one observes the same slider.
    speedKnob.attachment.reset();

    if (synced)
    {
        speedKnob.attachment = std::make_unique<SliderAttachment> (tree, "syncRate", control);
        // This is null when "syncRate" is not a choice parameter, and formatChoiceName then shows
        // the truncated number.
        const auto* choices = dynamic_cast<juce::AudioParameterChoice*> (tree.getParameter ("syncRate"));
        control.textFromValueFunction = [choices] (double value) { return formatChoiceName (choices, value); };
    }
    else
    {
        speedKnob.attachment = std::make_unique<SliderAttachment> (tree, "speed", control);
        control.textFromValueFunction = formatHertz;
    }

    // Makes the new binding's value show at once in the chosen format.
    control.updateText();
}

//==============================================================================
void VorlaneAudioProcessorEditor::resized()
{
    const float s = scaleFor (getWidth(), getHeight());
    // Every design length goes through L. For example, at s = 1.5 the 30-pixel margin becomes 45.
    const auto L = [s] (int length) { return scaled (length, s); };

    const int m = L (30), header = L (104), rowH = L (108), gap = L (12);
    const int bw = L (132), bh = L (28), bm = L (18);

    auto area = getLocalBounds();
    area.removeFromTop (header);

    auto row1 = area.removeFromTop (rowH);
    row1.removeFromLeft (m);
    row1.removeFromRight (m);
    // The integer division can leave up to four pixels at the right of the row unused.
    const int colW = row1.getWidth() / 5;

    juce::Rectangle<int> cells[5];

    for (auto& cell : cells)
        cell = row1.removeFromLeft (colW);

    ParameterKnob* row1Knobs[] = { &driveKnob, &speedKnob, &depthKnob, &shapeKnob, &offsetKnob };

    for (int i = 0; i < 5; ++i)
        layoutKnob (*row1Knobs[i], cells[i], s);

    // The speed cell shares its caption row with the Sync toggle.
    const auto caption = speedKnob.label.getBounds();
    const int halfW = caption.getWidth() / 2;
    // The caption cell is split in half: the label is on the left, right-aligned toward the
    // toggle, and Sync is on the right. With an odd width, the extra pixel goes unused.
    speedKnob.label.setBounds (caption.getX(), caption.getY(), std::max (0, halfW), caption.getHeight());
    speedKnob.label.setJustificationType (juce::Justification::centredRight);
    syncButton.setBounds (caption.getX() + halfW, caption.getY(), std::max (0, halfW), caption.getHeight());

    area.removeFromTop (gap);
    const auto row2 = area.removeFromTop (rowH);
    ParameterKnob* row2Knobs[] = { &biasKnob, &waveKnob, &modeKnob, &spreadKnob, &levelKnob };

    for (int i = 0; i < 5; ++i)
        layoutKnob (*row2Knobs[i], cells[i].withY (row2.getY()).withHeight (row2.getHeight()), s);

    const auto strip = area.removeFromBottom (bh + bm);
    const int t = std::max (0, strip.getHeight() - bm);
    // The button is centred across the window, within the strip's height less the bm bottom
    // margin. At s = 1 the strip is 46 high and t is 28, so the button sits at the strip's top.
    bypassButton.setBounds ((getWidth() - bw) / 2, strip.getY() + (t - bh) / 2, bw, bh);
}

void VorlaneAudioProcessorEditor::layoutKnob (ParameterKnob& knob, juce::Rectangle<int> cell, float s)
{
    // a is the inner margin, K the control size, LH the caption height and LG the gap above the
    // caption.
    const int a = scaled (8, s), K = scaled (72, s), LH = scaled (16, s), LG = scaled (6, s);
    const int x = cell.getX(), y = cell.getY(), w = cell.getWidth(), h = cell.getHeight();

    int top = 0;

    if (dynamic_cast<SelectorSlider*> (knob.control.get()) != nullptr)
    {
        // top is the height taken by the control and its margin, capped at the cell height so the
        // caption never starts below the cell.
        top = std::min (h, K + a);
        knob.control->setBounds (x + a / 2, y + (top - K) / 2, w - a, K);
    }
    else
    {
        // Plain knobs are squares no wider than the cell less a. At s = 1 the cell is (620 - 60) /
        // 5 = 112 wide, so d = 72, top = 80, and the knob sits 20 pixels in and 4 pixels down.
        const int d = std::min (K, w - a);
        top = std::min (h, d + a);
        knob.control->setBounds (x + (w - d) / 2, y + (top - d) / 2, d, d);
    }

    // The gap and the label height shrink to what is left below top, so in a short cell the
    // caption stays inside the cell.
    const int g = std::min (LG, h - top);
    knob.label.setBounds (x, y + top + g, w, std::min (LH, h - top - g));
    // The caption font scales with the window, unlike the design size that setupKnob set.
    knob.label.setFont (lookAndFeel.makeFont (11.0f * s));
}

//==============================================================================
void VorlaneAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (VorlaneLookAndFeel::backgroundColour);

    const float s = scaleFor (getWidth(), getHeight());
    const int x0 = scaled (30, s);
    const int baseline = static_cast<int> (46.0f * s); // truncated, unlike every other length

    const auto titleFont = lookAndFeel.makeFont (34.0f * s);
    const auto smallFont = lookAndFeel.makeFont (10.0f * s);

    g.setFont (titleFont);
    g.setColour (VorlaneLookAndFeel::foregroundColour);
    g.drawSingleLineText ("VORLAN", x0, baseline, juce::Justification::left);

    // The final letter is drawn on its own, pulled 6 design pixels closer to the rest of the
    // title.
    const int x1 = x0 + textWidth (titleFont, "VORLAN") + scaled (-6, s);
    g.drawSingleLineText ("E", x1, baseline, juce::Justification::left);

    g.setFont (smallFont);
    g.setColour (VorlaneLookAndFeel::dimColour);
    // The small text starts 8 design pixels after the title's last letter, measured with the title
    // font, on the same baseline.
    const int x2 = x1 + textWidth (titleFont, "E") + scaled (8, s);
    g.drawSingleLineText ("Hvtx", x2, baseline, juce::Justification::left);

    g.setColour (VorlaneLookAndFeel::outlineColour);
    // A divider at design height 66, inset by the same 30-pixel margin on both sides.
    g.drawHorizontalLine (scaled (66, s), static_cast<float> (x0), static_cast<float> (getWidth() - x0));
}
