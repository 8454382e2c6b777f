#pragma once

// One plug-in instance as a host holds it: the processor component, the edit
// controller, both initialised and connected to each other.

#include "HostCheck.h"

#include "pluginterfaces/base/funknown.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivsthostapplication.h"
#include "pluginterfaces/vst/ivstmessage.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vhost
{
std::string toUtf8 (const Steinberg::Vst::TChar* text);
std::string uidToString (const Steinberg::TUID uid);

// The identifier a class should have: two words, then the manufacturer and
// plug-in codes, in the SDK's in-memory layout for this platform.
void makeExpectedUid (Steinberg::TUID out, Steinberg::uint32 word1, Steinberg::uint32 word2,
                      const char manufacturer[4], const char plugin[4]);

class TestHostApplication : public Steinberg::Vst::IHostApplication
{
public:
    TestHostApplication();
    virtual ~TestHostApplication() = default;

    Steinberg::tresult PLUGIN_API getName (Steinberg::Vst::String128 name) override;
    Steinberg::tresult PLUGIN_API createInstance (Steinberg::TUID cid, Steinberg::TUID iid, void** obj) override;

    DECLARE_FUNKNOWN_METHODS
};

TestHostApplication& hostApplication();

struct PluginInstance
{
    explicit PluginInstance (Steinberg::IPluginFactory* factory);
    ~PluginInstance();

    bool isValid() const { return component != nullptr && controller != nullptr && processor != nullptr; }

    Steinberg::Vst::IComponent* component = nullptr;
    Steinberg::Vst::IAudioProcessor* processor = nullptr;
    Steinberg::Vst::IEditController* controller = nullptr;
    Steinberg::Vst::IConnectionPoint* componentConnection = nullptr;
    Steinberg::Vst::IConnectionPoint* controllerConnection = nullptr;

    PluginInstance (const PluginInstance&) = delete;
    PluginInstance& operator= (const PluginInstance&) = delete;
};

// The processor component's class identifier, found through the factory.
bool findClass (Steinberg::IPluginFactory* factory, const char* category, Steinberg::TUID out);

// The number under which the host sees a parameter: 31 * h + code point over
// the identifier, top bit cleared.
Steinberg::uint32 hostParameterNumber (const char* identifier);

using ByteVector = std::vector<std::uint8_t>;

// The component's state as a host stores it.
bool getComponentState (Steinberg::Vst::IComponent* component, ByteVector& out);

// Hands saved bytes back as a host does on load: to the component, then the
// same bytes to the edit controller.
bool setComponentAndControllerState (PluginInstance& plugin, const ByteVector& bytes);
} // namespace vhost
