// What a host sees of the plug-in before it processes anything: the factory,
// the two classes, the parameters and the buses.

#include "HostPlugin.h"

#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/vstspeaker.h"

#include <cstring>
#include <map>

using namespace Steinberg;

namespace
{
// Turns a class id into text so that a mismatch prints readably and compares as a string.
std::string classUid (const TUID uid) { return vhost::uidToString (uid); }

// Builds the text a class id should have from its two words and the fixed four-character codes.
std::string expectedUid (uint32 word1, uint32 word2)
{
    TUID uid {};
    vhost::makeExpectedUid (uid, word1, word2, "Hvtx", "Kst4");
    return vhost::uidToString (uid);
}

} // namespace

HOST_CHECK (factoryInfo)
{
    PFactoryInfo info {};
    HOST_REQUIRE (ctx.factory->getFactoryInfo (&info) == kResultOk);
    HOST_EXPECT_EQ (std::string (info.vendor), std::string ("Hvtx"));
    HOST_EXPECT_EQ (std::string (info.email), std::string (""));
    HOST_EXPECT_EQ (info.flags, static_cast<int32> (PFactoryInfo::kUnicode));
}

HOST_CHECK (classes)
{
    // The loop below reads classes 0 and 1, so the count must be exactly 2 first.
    HOST_REQUIRE (ctx.factory->countClasses() == 2);

    IPluginFactory2* factory2 = nullptr;
    HOST_REQUIRE (ctx.factory->queryInterface (IPluginFactory2::iid, reinterpret_cast<void**> (&factory2)) == kResultOk);

    // Keyed by category so the id checks do not depend on the order in which the factory lists its
    // classes.
    std::map<std::string, std::string> uidsByCategory;

    for (int32 i = 0; i < 2; ++i)
    {
        PClassInfo2 info {};
        HOST_EXPECT (factory2->getClassInfo2 (i, &info) == kResultOk);
        HOST_EXPECT_EQ (std::string (info.name), std::string ("Vorlane"));
        HOST_EXPECT_EQ (std::string (info.vendor), std::string ("Hvtx"));
        HOST_EXPECT_EQ (std::string (info.version), std::string ("1.0.0"));
        HOST_EXPECT_EQ (std::string (info.subCategories), std::string ("Fx"));
        // The SDK that JUCE 7.0.5 bundles is 3.7.2, and the string says so.
        HOST_EXPECT_EQ (std::string (info.sdkVersion), std::string ("VST 3.7.2"));
        HOST_EXPECT_EQ (info.cardinality, static_cast<int32> (PClassInfo::kManyInstances));
        HOST_EXPECT_EQ (info.classFlags, static_cast<uint32> (0));
        // When two classes share a category, the later one overwrites the earlier, and the other
        // category's lookup below yields an empty string and fails.
        uidsByCategory[info.category] = classUid (info.cid);
    }

    // Both classes share word1 and differ only in word2.
    HOST_EXPECT_EQ (uidsByCategory[kVstAudioEffectClass], expectedUid (0xABCDEF01, 0x9182FAEB));
    HOST_EXPECT_EQ (uidsByCategory[kVstComponentControllerClass], expectedUid (0xABCDEF01, 0x1234ABCD));

    // The unicode class info says the same.
    IPluginFactory3* factory3 = nullptr;
    // IPluginFactory3 is optional here: without it this part is skipped, and only class 0 is
    // compared.
    if (ctx.factory->queryInterface (IPluginFactory3::iid, reinterpret_cast<void**> (&factory3)) == kResultOk)
    {
        PClassInfoW infoW {};
        HOST_EXPECT (factory3->getClassInfoUnicode (0, &infoW) == kResultOk);
        HOST_EXPECT_EQ (vhost::toUtf8 (infoW.name), std::string ("Vorlane"));
        HOST_EXPECT_EQ (vhost::toUtf8 (infoW.vendor), std::string ("Hvtx"));
        factory3->release();
    }

    // Releases the reference the successful queryInterface added.
    factory2->release();
}

HOST_CHECK (privateProcessorInterface)
{
    // The framework's own interface on the component carries the third identifier.
    vhost::PluginInstance plugin (ctx.factory);
    HOST_REQUIRE (plugin.isValid());

    TUID privateIid {};
    // The same codes and layout as the class ids, with a different pair of words.
    vhost::makeExpectedUid (privateIid, 0x0101ABAB, 0xABCDEF01, "Hvtx", "Kst4");
    FUnknown* juceProcessor = nullptr;
    HOST_EXPECT (plugin.component->queryInterface (privateIid, reinterpret_cast<void**> (&juceProcessor)) == kResultOk);

    // Released only when an object came back, balancing the reference the query added.
    if (juceProcessor != nullptr)
        juceProcessor->release();
}

HOST_CHECK (parameters)
{
    vhost::PluginInstance plugin (ctx.factory);
    HOST_REQUIRE (plugin.isValid());
    // expected is indexed by position, so the table's length and order must match the controller's
    // parameter list.
    HOST_REQUIRE (plugin.controller->getParameterCount() == 13);

    struct Expected
    {
        const char* id;
        const char* title;
        double defaultValue;
        const char* defaultText;
    };

    // A null defaultText skips the text comparison for that parameter.
    const Expected expected[] = {
        { "bypass", "Bypass", 0.0, "Off" },
        { "drive", "Drive", 1.0 / 3.0, "0.0000000" },
        { "speed", "Speed", 0.5, nullptr }, // the float centre reads back as 2.0000005
        { "sync", "Sync", 0.0, "Off" },
        { "syncRate", "Sync Rate", 0.4, "1/4" },
        { "depth", "Depth", 0.5, "0.50" },
        { "shape", "Shape", 0.5, "0.50" },
        { "offset", "Offset", 0.5, "0.00" },
        { "bias", "Bias", 0.5, "0.00" },
        { "wave", "Wave", 0.0, "Triangle" },
        { "mode", "Mode", 0.0, "VCA" },
        { "spread", "Spread", 0.0, "0.00" },
        { "level", "Level", 0.71949, "0.0000000" },
    };

    for (int32 i = 0; i < 13; ++i)
    {
        Vst::ParameterInfo info {};
        HOST_EXPECT (plugin.controller->getParameterInfo (i, info) == kResultOk);

        const auto& e = expected[i];
        HOST_EXPECT_EQ (vhost::toUtf8 (info.title), std::string (e.title));
        HOST_EXPECT_EQ (info.id, vhost::hostParameterNumber (e.id));
        // The id must be non-negative as int32, which the cleared top bit of hostParameterNumber
        // provides.
        HOST_EXPECT (static_cast<int32> (info.id) >= 0);
        HOST_EXPECT_EQ (vhost::toUtf8 (info.units), std::string (""));
        HOST_EXPECT ((info.flags & Vst::ParameterInfo::kCanAutomate) != 0);
        // Only the parameter at index 0 may carry the bypass flag.
        HOST_EXPECT_EQ ((info.flags & Vst::ParameterInfo::kIsBypass) != 0, i == 0);
        // The 5e-6 tolerance absorbs float rounding of defaults such as 1/3 and 0.71949.
        HOST_EXPECT_NEAR (info.defaultNormalizedValue, e.defaultValue, 5.0e-6);
        // A fresh controller's current value must already equal the default.
        HOST_EXPECT_NEAR (plugin.controller->getParamNormalized (info.id), e.defaultValue, 5.0e-6);

        if (e.defaultText != nullptr)
        {
            Vst::String128 text {};
            HOST_EXPECT (plugin.controller->getParamStringByValue (info.id, info.defaultNormalizedValue, text) == kResultOk);
            HOST_EXPECT_EQ (vhost::toUtf8 (text), std::string (e.defaultText));
        }
    }

    // "sync" as the rule's worked example.
    HOST_EXPECT_EQ (vhost::hostParameterNumber ("sync"), static_cast<uint32> (((115u * 31u + 121u) * 31u + 110u) * 31u + 99u));
}

HOST_CHECK (buses)
{
    vhost::PluginInstance plugin (ctx.factory);
    HOST_REQUIRE (plugin.isValid());

    auto* c = plugin.component;
    HOST_EXPECT_EQ (c->getBusCount (Vst::kAudio, Vst::kInput), 1);
    HOST_EXPECT_EQ (c->getBusCount (Vst::kAudio, Vst::kOutput), 1);
    HOST_EXPECT_EQ (c->getBusCount (Vst::kEvent, Vst::kInput), 0);
    HOST_EXPECT_EQ (c->getBusCount (Vst::kEvent, Vst::kOutput), 0);

    Vst::BusInfo in {}, out {};
    HOST_EXPECT (c->getBusInfo (Vst::kAudio, Vst::kInput, 0, in) == kResultOk);
    HOST_EXPECT (c->getBusInfo (Vst::kAudio, Vst::kOutput, 0, out) == kResultOk);
    HOST_EXPECT_EQ (vhost::toUtf8 (in.name), std::string ("Input"));
    HOST_EXPECT_EQ (vhost::toUtf8 (out.name), std::string ("Output"));
    // Both buses report two channels before any arrangement is set.
    HOST_EXPECT_EQ (in.channelCount, 2);
    HOST_EXPECT_EQ (out.channelCount, 2);

    struct Case
    {
        Vst::SpeakerArrangement in, out;
        bool accepted;
    };

    // The cases run in order on one instance: only a matching mono or stereo pair is accepted, and
    // the final stereo case shows stereo can be set again after the refusals.
    const Case cases[] = {
        { Vst::SpeakerArr::kStereo, Vst::SpeakerArr::kStereo, true },
        { Vst::SpeakerArr::kMono, Vst::SpeakerArr::kMono, true },
        { Vst::SpeakerArr::kMono, Vst::SpeakerArr::kStereo, false },
        { Vst::SpeakerArr::kStereo, Vst::SpeakerArr::kMono, false },
        { Vst::SpeakerArr::k51, Vst::SpeakerArr::k51, false },
        { Vst::SpeakerArr::kStereo, Vst::SpeakerArr::kStereo, true },
    };

    for (const auto& k : cases)
    {
        // Copied because setBusArrangements takes non-const pointers.
        auto inArr = k.in;
        auto outArr = k.out;
        const auto result = plugin.processor->setBusArrangements (&inArr, 1, &outArr, 1);
        HOST_EXPECT_EQ (result == kResultTrue, k.accepted);

        Vst::SpeakerArrangement now = 0;
        HOST_EXPECT (plugin.processor->getBusArrangement (Vst::kOutput, 0, now) == kResultTrue);

        // After a refusal the output arrangement only has to be readable; its value is not
        // checked.
        if (k.accepted)
            HOST_EXPECT_EQ (now, k.out);
    }
}
