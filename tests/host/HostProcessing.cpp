/*
 * Drives one instance through the processing life cycle. Construction takes a snapshot of the
 * controller's parameter infos. configure first stops, then sets mono or stereo on both buses,
 * sets up 32-bit processing and turns on activation and then processing. process wraps the
 * caller's buffers into one input bus and one output bus for each call. The active and processing
 * flags let stop undo only the steps that succeeded, in reverse order.
 */
#include "HostProcessing.h"

#include "pluginterfaces/vst/vstspeaker.h"

using namespace Steinberg;

namespace vhost
{
ProcessingInstance::ProcessingInstance (IPluginFactory* factory) : plugin (factory)
{
    if (! plugin.isValid())
        return;

    // An info that fails to read is skipped, so parameters can hold fewer entries than
    // getParameterCount.
    for (int32 i = 0; i < plugin.controller->getParameterCount(); ++i)
    {
        Vst::ParameterInfo info {};

        if (plugin.controller->getParameterInfo (i, info) == kResultOk)
            parameters.push_back (info);
    }
}

bool ProcessingInstance::configure (double rate, int maxBlock, int numChannels, int32 mode)
{
    stop();

    if (! plugin.isValid())
        return false;

    // Only a count of 1 selects mono; every other count requests stereo for both the input and the
    // output bus.
    Vst::SpeakerArrangement in = numChannels == 1 ? Vst::SpeakerArr::kMono : Vst::SpeakerArr::kStereo;
    Vst::SpeakerArrangement out = in;

    if (plugin.processor->setBusArrangements (&in, 1, &out, 1) != kResultTrue)
        return false;

    plugin.component->activateBus (Vst::kAudio, Vst::kInput, 0, true);
    plugin.component->activateBus (Vst::kAudio, Vst::kOutput, 0, true);

    Vst::ProcessSetup setup {};
    setup.processMode = mode;
    setup.symbolicSampleSize = Vst::kSample32;
    setup.maxSamplesPerBlock = maxBlock;
    setup.sampleRate = rate;

    if (plugin.processor->setupProcessing (setup) != kResultOk)
        return false;

    if (plugin.component->setActive (true) != kResultOk)
        return false;

    // Set as soon as activation succeeds, so that when setProcessing fails, stop still
    // deactivates.
    active = true;

    if (plugin.processor->setProcessing (true) != kResultOk)
        return false;

    processing = true;
    sampleRate = rate;
    maxSamples = maxBlock;
    channels = numChannels;
    processMode = mode;
    return true;
}

void ProcessingInstance::stop()
{
    if (processing) plugin.processor->setProcessing (false);
    if (active) plugin.component->setActive (false);
    processing = active = false;
}

Vst::ParamID ProcessingInstance::idOf (const char* title) const
{
    for (const auto& p : parameters)
        if (toUtf8 (p.title) == title)
            return p.id;

    // Titles are compared exactly in UTF-8; 0 is returned when no title matches.
    return 0;
}

tresult ProcessingInstance::process (int numSamples, Vst::Sample32** inputs, Vst::Sample32** outputs,
                                     ParameterChanges& changes, Vst::ProcessContext* context)
{
    Vst::AudioBusBuffers inBus {};
    // Both buses take the channel count stored by configure, so the input and output arrays must
    // each hold that many channel pointers, each with at least numSamples samples.
    inBus.numChannels = channels;
    inBus.channelBuffers32 = inputs;

    Vst::AudioBusBuffers outBus {};
    outBus.numChannels = channels;
    outBus.channelBuffers32 = outputs;

    Vst::ProcessData data {};
    data.processMode = processMode;
    data.symbolicSampleSize = Vst::kSample32;
    data.numSamples = numSamples;
    data.numInputs = 1;
    data.numOutputs = 1;
    data.inputs = &inBus;
    data.outputs = &outBus;
    data.inputParameterChanges = &changes;
    data.processContext = context;

    return plugin.processor->process (data);
}
} // namespace vhost
