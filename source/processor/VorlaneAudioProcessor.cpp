/*
 * Builds the plug-in's effect processor with one stereo input and one stereo output bus, and holds
 * every parameter in one value-tree state built from createParameterLayout. The constructor caches
 * a pointer to each parameter's atomic value, so later code can read values without looking them
 * up by ID. The host creates the processor through createPluginFilter and may then change the
 * layout only within what isBusesLayoutSupported accepts. The rest of the answers are fixed: no
 * MIDI, no tail, and a single unnamed program.
 */
#include "processor/VorlaneAudioProcessor.h"

#include "editor/VorlaneAudioProcessorEditor.h"

VorlaneAudioProcessor::VorlaneAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, juce::Identifier ("Params"), createParameterLayout())
{
    // getRawParameterValue gives nullptr for an ID that is not in the layout, so each string here
    // must match an ID in createParameterLayout.
    bypassParam = parameters.getRawParameterValue ("bypass");
    driveParam = parameters.getRawParameterValue ("drive");
    speedParam = parameters.getRawParameterValue ("speed");
    syncParam = parameters.getRawParameterValue ("sync");
    syncRateParam = parameters.getRawParameterValue ("syncRate");
    depthParam = parameters.getRawParameterValue ("depth");
    shapeParam = parameters.getRawParameterValue ("shape");
    offsetParam = parameters.getRawParameterValue ("offset");
    biasParam = parameters.getRawParameterValue ("bias");
    waveParam = parameters.getRawParameterValue ("wave");
    modeParam = parameters.getRawParameterValue ("mode");
    spreadParam = parameters.getRawParameterValue ("spread");
    levelParam = parameters.getRawParameterValue ("level");

    // The cast yields nullptr if "bypass" is not a boolean parameter, and the processor then
    // reports no bypass parameter to the host.
    bypassParameter = dynamic_cast<juce::AudioParameterBool*> (parameters.getParameter ("bypass"));
}

VorlaneAudioProcessor::~VorlaneAudioProcessor() = default;

const juce::String VorlaneAudioProcessor::getName() const { return "Vorlane"; }

double VorlaneAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool VorlaneAudioProcessor::acceptsMidi() const { return false; }
bool VorlaneAudioProcessor::producesMidi() const { return false; }
bool VorlaneAudioProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorParameter* VorlaneAudioProcessor::getBypassParameter() const { return bypassParameter; }

juce::AudioProcessorEditor* VorlaneAudioProcessor::createEditor() { return new VorlaneAudioProcessorEditor (*this); }
bool VorlaneAudioProcessor::hasEditor() const { return true; }

// There is exactly one program, index 0, so selecting or renaming a program does nothing.
int VorlaneAudioProcessor::getNumPrograms() { return 1; }
int VorlaneAudioProcessor::getCurrentProgram() { return 0; }
void VorlaneAudioProcessor::setCurrentProgram (int) {}
const juce::String VorlaneAudioProcessor::getProgramName (int) { return {}; }
void VorlaneAudioProcessor::changeProgramName (int, const juce::String&) {}

// The layout is accepted only when the output is mono or stereo and the input has the same set.
// For example, mono in with stereo out is rejected, and so is any layout with more than two
// channels.
bool VorlaneAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();

    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;

    return layouts.getMainInputChannelSet() == output;
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VorlaneAudioProcessor();
}
