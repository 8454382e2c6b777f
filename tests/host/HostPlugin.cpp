/*
 * Provides the host side of one plug-in instance: a minimal IHostApplication shared across the
 * process, creation and wiring of the component and edit controller through the factory, and
 * helpers that convert SDK strings and identifiers, compute parameter numbers and move state
 * through memory streams. PluginInstance's constructor stops at the first step that fails and
 * leaves every later pointer null. The destructor undoes only what was set up: it disconnects
 * before releasing anything, and it terminates each side before that side's final release.
 */
#include "HostPlugin.h"

#include "public.sdk/source/common/memorystream.h"

#include <cstring>

using namespace Steinberg;

namespace vhost
{
// Encodes each 16-bit unit on its own: below 0x80 as one byte, below 0x800 as two, otherwise as
// three. Example: 0x00E9 gives 0xC3 0xA9. A null text gives an empty string.
std::string toUtf8 (const Vst::TChar* text)
{
    std::string out;

    for (; text != nullptr && *text != 0; ++text)
    {
        const auto c = static_cast<unsigned> (*text);

        if (c < 0x80)
            out += static_cast<char> (c);
        else if (c < 0x800)
        {
            out += static_cast<char> (0xc0 | (c >> 6));
            out += static_cast<char> (0x80 | (c & 0x3f));
        }
        else
        {
            out += static_cast<char> (0xe0 | (c >> 12));
            out += static_cast<char> (0x80 | ((c >> 6) & 0x3f));
            out += static_cast<char> (0x80 | (c & 0x3f));
        }
    }

    return out;
}

std::string uidToString (const TUID uid)
{
    // The zero-filled buffer stays terminated whatever FUID::toString writes into it.
    char text[40] = {};
    FUID::fromTUID (uid).toString (text);
    return text;
}

void makeExpectedUid (TUID out, uint32 word1, uint32 word2, const char manufacturer[4], const char plugin[4])
{
    auto* bytes = reinterpret_cast<unsigned char*> (out);

#if COM_COMPATIBLE
    bytes[0] = static_cast<unsigned char> (word1 & 0xff);
    bytes[1] = static_cast<unsigned char> ((word1 >> 8) & 0xff);
    bytes[2] = static_cast<unsigned char> ((word1 >> 16) & 0xff);
    bytes[3] = static_cast<unsigned char> ((word1 >> 24) & 0xff);
    bytes[4] = static_cast<unsigned char> ((word2 >> 16) & 0xff);
    bytes[5] = static_cast<unsigned char> ((word2 >> 24) & 0xff);
    bytes[6] = static_cast<unsigned char> (word2 & 0xff);
    bytes[7] = static_cast<unsigned char> ((word2 >> 8) & 0xff);
#else
    // Otherwise both words are stored most significant byte first.
    for (int i = 0; i < 4; ++i)
    {
        bytes[i] = static_cast<unsigned char> ((word1 >> (24 - 8 * i)) & 0xff);
        bytes[4 + i] = static_cast<unsigned char> ((word2 >> (24 - 8 * i)) & 0xff);
    }
#endif

    // The two four-character codes fill bytes 8 to 15 as given, with no terminator.
    std::memcpy (bytes + 8, manufacturer, 4);
    std::memcpy (bytes + 12, plugin, 4);
}

//==============================================================================
TestHostApplication::TestHostApplication() { FUNKNOWN_CTOR }

tresult PLUGIN_API TestHostApplication::getName (Vst::String128 name)
{
    const char* text = "Vorlane test host";
    int i = 0;

    // Copies at most 127 characters so that the terminator written at name[i] stays inside the
    // 128-unit buffer; each byte is widened unchanged.
    for (; text[i] != 0 && i < 127; ++i)
        name[i] = static_cast<Vst::TChar> (text[i]);

    name[i] = 0;
    return kResultOk;
}

tresult PLUGIN_API TestHostApplication::createInstance (TUID, TUID, void** obj)
{
    *obj = nullptr;
    // The host offers no object creation; obj is set to null so the caller never reads a stale
    // pointer.
    return kNotImplemented;
}

IMPLEMENT_FUNKNOWN_METHODS (TestHostApplication, Vst::IHostApplication, Vst::IHostApplication::iid)

TestHostApplication& hostApplication()
{
    static TestHostApplication* host = new TestHostApplication(); // lives as long as the process
    return *host;
}

//==============================================================================
bool findClass (IPluginFactory* factory, const char* category, TUID out)
{
    // Returns the first class whose category matches exactly; out is written only when a class is
    // found.
    for (int32 i = 0; i < factory->countClasses(); ++i)
    {
        PClassInfo info {};

        if (factory->getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, category) == 0)
        {
            std::memcpy (out, info.cid, sizeof (TUID));
            return true;
        }
    }

    return false;
}

PluginInstance::PluginInstance (IPluginFactory* factory)
{
    TUID componentId {};

    if (! findClass (factory, kVstAudioEffectClass, componentId))
        return;

    // Resetting to null on failure makes isValid false and makes the destructor skip the
    // component.
    if (factory->createInstance (componentId, Vst::IComponent::iid, reinterpret_cast<void**> (&component)) != kResultOk)
    {
        component = nullptr;
        return;
    }

    // The component is initialised before it is asked for its controller class; any return from
    // here on leaves the controller, the processor and both connection points null.
    component->initialize (&hostApplication());

    TUID controllerId {};

    if (component->getControllerClassId (controllerId) != kResultOk)
        return;

    if (factory->createInstance (controllerId, Vst::IEditController::iid, reinterpret_cast<void**> (&controller)) != kResultOk)
    {
        controller = nullptr;
        return;
    }

    controller->initialize (&hostApplication());

    // These queries can fail without notice: isValid tests the processor, and the two sides are
    // connected only when both expose IConnectionPoint.
    component->queryInterface (Vst::IAudioProcessor::iid, reinterpret_cast<void**> (&processor));
    component->queryInterface (Vst::IConnectionPoint::iid, reinterpret_cast<void**> (&componentConnection));
    controller->queryInterface (Vst::IConnectionPoint::iid, reinterpret_cast<void**> (&controllerConnection));

    if (componentConnection != nullptr && controllerConnection != nullptr)
    {
        componentConnection->connect (controllerConnection);
        controllerConnection->connect (componentConnection);
    }
}

PluginInstance::~PluginInstance()
{
    // The disconnects run before any release, mirroring the two connects in the constructor. The
    // queried interfaces are released before terminate and the final releases.
    if (componentConnection != nullptr && controllerConnection != nullptr)
    {
        componentConnection->disconnect (controllerConnection);
        controllerConnection->disconnect (componentConnection);
    }

    if (componentConnection != nullptr) componentConnection->release();
    if (controllerConnection != nullptr) controllerConnection->release();
    if (processor != nullptr) processor->release();

    if (controller != nullptr)
    {
        controller->terminate();
        controller->release();
    }

    if (component != nullptr)
    {
        component->terminate();
        component->release();
    }
}
//==============================================================================
uint32 hostParameterNumber (const char* identifier)
{
    // Example: "ab" gives 31 * 97 + 98 = 3105. The sum wraps modulo 2^32, and clearing bit 31
    // keeps the result non-negative when it is read as int32.
    uint32 h = 0;

    for (auto* c = identifier; *c != 0; ++c)
        h = 31u * h + static_cast<unsigned char> (*c);

    return h & 0x7fffffffu;
}

bool getComponentState (Vst::IComponent* component, ByteVector& out)
{
    // The stream grows while getState writes into it; its bytes are copied out before the stream
    // goes out of scope.
    MemoryStream stream;

    if (component->getState (&stream) != kResultOk)
        return false;

    const auto* data = reinterpret_cast<const std::uint8_t*> (stream.getData());
    out.assign (data, data + stream.getSize());
    return true;
}

bool setComponentAndControllerState (PluginInstance& plugin, const ByteVector& bytes)
{
    MemoryStream stream;
    int32 written = 0;
    // The bytes are written into a fresh stream and then rewound, because setState reads from the
    // current position.
    stream.write (const_cast<std::uint8_t*> (bytes.data()), static_cast<int32> (bytes.size()), &written);
    stream.seek (0, IBStream::kIBSeekSet, nullptr);

    // A rejected component state returns here, before the controller sees any bytes.
    if (plugin.component->setState (&stream) != kResultTrue)
        return false;

    // JUCE answers setComponentState with the SDK base class's result, which
    // implements nothing, so its result says nothing here.
    stream.seek (0, IBStream::kIBSeekSet, nullptr);
    plugin.controller->setComponentState (&stream);
    return true;
}
} // namespace vhost
