#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Shows the update notice centred over the editor, modal, unless the editor
// has gone in the meantime. Message thread only.
void showUpdatePopup (juce::Component::SafePointer<juce::Component> editor,
                      const juce::String& version, const juce::String& url, const juce::String& notes);

// Deletes any update notice that is still a child of the editor. The editor
// calls it in its destructor, while its look-and-feel still exists.
void deleteUpdateNotices (juce::Component& editor);

// True when the text may be handed to the system's browser launcher: an
// absolute http or https address of at most 8 KiB (UTF-8) made only of the
// characters that a URL or an internationalised address may hold, less those
// a shell treats specially.
bool isLaunchableUpdateUrl (const juce::String& url);

// Opens the address in the system's browser when isLaunchableUpdateUrl allows
// it; the Download button's action. Returns whether a launch was started.
bool openUpdateUrl (const juce::String& url);
