#pragma once

// One instance set up for processing as a host does it: bus arrangement,
// processing setup, activation, then process calls with parameter changes.
// The processing checks and the field checks share it.

#include "HostParameterChanges.h"
#include "HostPlugin.h"

#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"

#include <vector>

namespace vhost
{
class ProcessingInstance
{
public:
    explicit ProcessingInstance (Steinberg::IPluginFactory* factory);
    ~ProcessingInstance() { stop(); }

    // Setup only while inactive, as the interface demands: stop, set up, start.
    bool configure (double rate, int maxBlock, int numChannels, Steinberg::int32 mode);
    void stop();

    Steinberg::Vst::ParamID idOf (const char* title) const;

    // One process call over numSamples of the given channel buffers (one per
    // channel); context may be null, as from a host that has none.
    Steinberg::tresult process (int numSamples, Steinberg::Vst::Sample32** inputs, Steinberg::Vst::Sample32** outputs,
                                ParameterChanges& changes, Steinberg::Vst::ProcessContext* context);

    PluginInstance plugin;
    std::vector<Steinberg::Vst::ParameterInfo> parameters;
    double sampleRate = 0.0;
    int maxSamples = 0, channels = 2;
    Steinberg::int32 processMode = Steinberg::Vst::kRealtime;

    ProcessingInstance (const ProcessingInstance&) = delete;
    ProcessingInstance& operator= (const ProcessingInstance&) = delete;

private:
    bool active = false, processing = false;
};
} // namespace vhost
