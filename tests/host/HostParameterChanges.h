/*
 * Implements the parameter-change objects a process call reads. ParameterChanges keeps one
 * ParamValueQueue per parameter id: the queue is created the first time addParameterData sees the
 * id and reused after that, and each queue keeps its points in the order they were added. Both
 * classes answer queryInterface through UncountedObject, whose addRef and release always return 1
 * and never delete, so each object lives exactly as long as the C++ object that owns it. set adds
 * a single point at offset 0, and clear destroys every queue, so points build up across blocks
 * until clear is called.
 */
#pragma once

// Parameter changes as a host hands them to IAudioProcessor::process: one
// queue of (sample offset, normalised value) points per parameter. The check
// owns these objects for the length of a process call; reference counting is
// a no-op.

#include "pluginterfaces/vst/ivstparameterchanges.h"

#include <memory>
#include <utility>
#include <vector>

namespace vhost
{
// Answers for its one interface and counts no references: the check owns it.
template <typename Interface>
class UncountedObject : public Interface
{
public:
    // Hands out this same object for the template's interface and for FUnknown; any other id gets
    // a null *obj and kNoInterface.
    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override
    {
        if (Steinberg::FUnknownPrivate::iidEqual (iid, Interface::iid)
            || Steinberg::FUnknownPrivate::iidEqual (iid, Steinberg::FUnknown::iid))
        {
            *obj = this;
            return Steinberg::kResultOk;
        }

        *obj = nullptr;
        return Steinberg::kNoInterface;
    }

    // Returns a constant and keeps no count, so a plug-in that releases what it was handed cannot
    // free it; ownership stays with the check's object or the queues' unique_ptr.
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }
};

class ParamValueQueue final : public UncountedObject<Steinberg::Vst::IParamValueQueue>
{
public:
    explicit ParamValueQueue (Steinberg::Vst::ParamID paramId) : id (paramId) {}
    virtual ~ParamValueQueue() = default;

    Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    Steinberg::int32 PLUGIN_API getPointCount() override { return static_cast<Steinberg::int32> (points.size()); }

    Steinberg::tresult PLUGIN_API getPoint (Steinberg::int32 index, Steinberg::int32& sampleOffset,
                                            Steinberg::Vst::ParamValue& value) override
    {
        // An out-of-range index returns kInvalidArgument and leaves sampleOffset and value
        // unchanged.
        if (index < 0 || index >= getPointCount())
            return Steinberg::kInvalidArgument;

        sampleOffset = points[static_cast<size_t> (index)].first;
        value = points[static_cast<size_t> (index)].second;
        return Steinberg::kResultTrue;
    }

    Steinberg::tresult PLUGIN_API addPoint (Steinberg::int32 sampleOffset, Steinberg::Vst::ParamValue value,
                                            Steinberg::int32& index) override
    {
        // Points are appended without sorting or merging, so they read back in the order they were
        // added; index names the new point.
        points.emplace_back (sampleOffset, value);
        index = getPointCount() - 1;
        return Steinberg::kResultTrue;
    }

private:
    Steinberg::Vst::ParamID id;
    std::vector<std::pair<Steinberg::int32, Steinberg::Vst::ParamValue>> points;
};

class ParameterChanges final : public UncountedObject<Steinberg::Vst::IParameterChanges>
{
public:
    virtual ~ParameterChanges() = default;

    // One change at the start of the block.
    void set (Steinberg::Vst::ParamID id, double normalisedValue)
    {
        // The interface requires these output indices, but set does not use them.
        Steinberg::int32 queueIndex = 0, pointIndex = 0;

        if (auto* queue = addParameterData (id, queueIndex))
            queue->addPoint (0, normalisedValue, pointIndex);
    }

    void clear() { queues.clear(); }

    Steinberg::int32 PLUGIN_API getParameterCount() override { return static_cast<Steinberg::int32> (queues.size()); }

    Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData (Steinberg::int32 index) override
    {
        if (index < 0 || index >= getParameterCount())
            return nullptr;

        return queues[static_cast<size_t> (index)].get();
    }

    Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData (const Steinberg::Vst::ParamID& id,
                                                                   Steinberg::int32& index) override
    {
        // The linear search keeps one queue per id. Example: set (5, 0.2) then set (5, 0.7) gives
        // a single queue holding two points, both at offset 0.
        for (size_t i = 0; i < queues.size(); ++i)
        {
            if (queues[i]->getParameterId() == id)
            {
                index = static_cast<Steinberg::int32> (i);
                return queues[i].get();
            }
        }

        queues.push_back (std::make_unique<ParamValueQueue> (id));
        index = getParameterCount() - 1;
        return queues.back().get();
    }

private:
    // Held through unique_ptr so the queue addresses handed to the plug-in stay valid when the
    // vector grows; clear destroys them all.
    std::vector<std::unique_ptr<ParamValueQueue>> queues;
};
} // namespace vhost
