/*
 * Declares the effect processor that the host drives. It exposes the parameter state publicly, and
 * it keeps LFO phase, smoothing and filter memory between audio blocks. It also holds cached
 * atomic pointers into the parameter state, which the constructor fills once.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

class VorlaneAudioProcessor : public juce::AudioProcessor
{
public:
    VorlaneAudioProcessor();
    ~VorlaneAudioProcessor() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorParameter* getBypassParameter() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    /* This is public, so code outside the class, such as the editor, can reach the parameters
       directly. */
    juce::AudioProcessorValueTreeState parameters;

private:
    double currentSampleRate = 44100.0;
    double lfoPhase = 0.0;
    /* These arrays have one slot per channel. Two slots are enough because isBusesLayoutSupported
       never allows more than two channels. */
    float lfoSmoothed[2] = { 0.0f, 0.0f };
    float filterState[2] = { 0.0f, 0.0f };

    /* Each pointer points into the storage of parameters and stays valid as long as that member
       lives. Reading the atomics needs no lock while the host or editor changes values. */
    std::atomic<float>* bypassParam = nullptr;
    std::atomic<float>* driveParam = nullptr;
    std::atomic<float>* speedParam = nullptr;
    std::atomic<float>* syncParam = nullptr;
    std::atomic<float>* syncRateParam = nullptr;
    std::atomic<float>* depthParam = nullptr;
    std::atomic<float>* shapeParam = nullptr;
    std::atomic<float>* offsetParam = nullptr;
    std::atomic<float>* biasParam = nullptr;
    std::atomic<float>* waveParam = nullptr;
    std::atomic<float>* modeParam = nullptr;
    std::atomic<float>* spreadParam = nullptr;
    std::atomic<float>* levelParam = nullptr;

    /* This is the same "bypass" parameter as bypassParam, kept as a typed object so it can be
       handed to the host. */
    juce::AudioParameterBool* bypassParameter = nullptr;

    /* Copying is forbidden, since a copy's cached pointers would still point into the original's
       parameter state. */
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VorlaneAudioProcessor)
};
