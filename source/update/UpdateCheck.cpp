#include "update/UpdateCheck.h"

#include "update/UpdateCheckThreads.h"
#include "update/UpdateCheckWorker.h"
#include "update/UpdatePopup.h"

namespace
{
struct UpdatePopupRequest
{
    juce::Component::SafePointer<juce::Component> editor;
    juce::String version;
    juce::String url;
    juce::String notes;

    void operator()() const
    {
        showUpdatePopup (editor, version, url, notes);
    }
};

struct UpdateCheckTask
{
    juce::URL feedUrl;
    juce::String currentVersion;
    juce::Component::SafePointer<juce::Component> editor;

    void operator()() const
    {
        runUpdateCheck (feedUrl, currentVersion, [this] (const juce::String& version, const juce::String& url, const juce::String& notes) {
            UpdateCheckThreads::post (UpdatePopupRequest { editor, version, url, notes });
        });
    }
};
} // namespace

void startUpdateCheck (const juce::URL& feedUrl, const juce::String& currentVersion, juce::Component* editor)
{
    juce::Component::SafePointer<juce::Component> safeEditor (editor);
    std::function<void()> task = UpdateCheckTask { feedUrl, currentVersion, safeEditor };
    UpdateCheckThreads::launch (std::move (task));
}
