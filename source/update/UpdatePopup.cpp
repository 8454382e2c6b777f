#include "update/UpdatePopup.h"

#include "editor/VorlaneLookAndFeel.h"
#include "update/BrowserLaunch.h"

namespace
{
constexpr int noticeWidth = 400;
constexpr int noticeHeight = 240;
constexpr int margin = 24;

// Far longer than any download page's address, and short enough for every
// system's launcher (Linux refuses a single argument of 128 KiB and more).
constexpr size_t maxLaunchableUrlBytes = 8 * 1024;

class UpdatePopup final : public juce::Component
{
public:
    UpdatePopup (const juce::String& versionToShow, const juce::String& notesToShow, const juce::String& urlToOpen)
        : version (versionToShow), notes (notesToShow), url (urlToOpen)
    {
        downloadButton.setButtonText ("Download");
        laterButton.setButtonText ("Later");

        downloadButton.setClickingTogglesState (false);
        laterButton.setClickingTogglesState (false);

        downloadButton.setToggleState (true, juce::dontSendNotification);

        downloadButton.onClick = [this] {
            openUpdateUrl (url);
            exitModalState (1);
        };

        laterButton.onClick = [this] { exitModalState (0); };

        addAndMakeVisible (downloadButton);
        addAndMakeVisible (laterButton);
    }

    ~UpdatePopup() override
    {
        setLookAndFeel (nullptr);
    }

    void paint (juce::Graphics& g) override
    {
        const auto* vorlaneLookAndFeel = dynamic_cast<VorlaneLookAndFeel*> (&getLookAndFeel());

        auto useFont = [&] (float height) {
            if (vorlaneLookAndFeel != nullptr)
                g.setFont (vorlaneLookAndFeel->makeFont (height));
        };

        const auto bounds = getLocalBounds();

        g.setColour (VorlaneLookAndFeel::backgroundColour);
        g.fillRect (bounds);

        g.setColour (VorlaneLookAndFeel::outlineColour);
        g.drawRect (bounds, 1);

        auto area = bounds.reduced (margin);

        useFont (20.0f);
        g.setColour (VorlaneLookAndFeel::foregroundColour);
        g.drawText ("UPDATE AVAILABLE", area.removeFromTop (30), juce::Justification::centredLeft, true);

        area.removeFromTop (6);

        g.setColour (VorlaneLookAndFeel::outlineColour);

        if (area.getWidth() > 0)
            g.drawHorizontalLine (area.getY(), static_cast<float> (area.getX()), static_cast<float> (area.getRight()));

        area.removeFromTop (14);

        useFont (11.0f);
        g.setColour (VorlaneLookAndFeel::dimColour);
        g.drawText ("VERSION " + version, area.removeFromTop (14), juce::Justification::centredLeft, true);

        area.removeFromTop (12);

        const auto notesArea = area.withTrimmedBottom (48);

        if (notes.isNotEmpty())
        {
            useFont (12.0f);
            g.setColour (VorlaneLookAndFeel::foregroundColour);
            g.drawFittedText (notes, notesArea, juce::Justification::topLeft, 20, 0.0f);
        }
    }

    void resized() override
    {
        auto row = getLocalBounds().reduced (margin).removeFromBottom (28);
        downloadButton.setBounds (row.removeFromRight (104));
        row.removeFromRight (10);
        laterButton.setBounds (row.removeFromRight (104));
    }

private:
    juce::String version;
    juce::String notes;
    juce::String url;
    juce::ToggleButton downloadButton;
    juce::ToggleButton laterButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdatePopup)
};

// The non-ASCII characters that an internationalised address (RFC 3987) may
// hold, such as the letters of a non-Latin host name or path.
bool isInternationalUrlCharacter (juce::juce_wchar c)
{
    const auto in = [c] (juce::juce_wchar first, juce::juce_wchar last) { return c >= first && c <= last; };

    if (in (0xa0, 0xd7ff) || in (0xf900, 0xfdcf) || in (0xfdf0, 0xffef) || in (0xe000, 0xf8ff))
        return true;

    // The planes above the first, less each plane's last two code points.
    return in (0x10000, 0x10ffff) && (c & 0xfffe) != 0xfffe;
}

bool isUrlCharacter (juce::juce_wchar c)
{
    // RFC 3986 characters, less '$': on Linux the address passes through
    // shell scripts (xdg-open and the handlers it picks), where '$' (like the
    // excluded '"', '`', '\' and white space) could change a command when a
    // script quotes carelessly. Non-ASCII characters are safe there: none of
    // their UTF-8 bytes is special to the shell.
    static const juce::String punctuation ("-._~:/?#[]@!&'()*+,;=%");

    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
           || (c != 0 && punctuation.containsChar (c))
           || isInternationalUrlCharacter (c);
}
} // namespace

bool isLaunchableUpdateUrl (const juce::String& url)
{
    if (url.getNumBytesAsUTF8() > maxLaunchableUrlBytes)
        return false;

    const auto schemeEnd = url.indexOf ("://");

    if (schemeEnd <= 0)
        return false;

    const auto scheme = url.substring (0, schemeEnd);

    if (! scheme.equalsIgnoreCase ("http") && ! scheme.equalsIgnoreCase ("https"))
        return false;

    for (auto p = url.getCharPointer(); ! p.isEmpty(); ++p)
        if (! isUrlCharacter (*p))
            return false;

    const auto rest = url.substring (schemeEnd + 3);
    const auto authorityEnd = rest.indexOfAnyOf ("/?#");
    const auto authority = authorityEnd < 0 ? rest : rest.substring (0, authorityEnd);
    const auto hostAndPort = authority.fromLastOccurrenceOf ("@", false, false);
    const auto host = hostAndPort.startsWithChar ('[') ? hostAndPort.upToFirstOccurrenceOf ("]", true, false)
                                                       : hostAndPort.upToFirstOccurrenceOf (":", false, false);

    return host.isNotEmpty();
}

bool openUpdateUrl (const juce::String& url)
{
    // The launcher runs the text through the system's shell and URL
    // handlers, so only a plain web address may reach it; it gets the feed's
    // text itself (parsed into a juce::URL, its query and fragment would come
    // back encoded differently).
    return isLaunchableUpdateUrl (url) && openInDefaultBrowser (url);
}

void showUpdatePopup (juce::Component::SafePointer<juce::Component> editor,
                      const juce::String& version, const juce::String& url, const juce::String& notes)
{
    if (editor == nullptr)
        return;

    auto* notice = new UpdatePopup (version, notes, url);
    notice->setLookAndFeel (&editor->getLookAndFeel());
    notice->setBounds ((editor->getWidth() - noticeWidth) / 2, (editor->getHeight() - noticeHeight) / 2,
                       noticeWidth, noticeHeight);
    editor->addAndMakeVisible (notice);

    // A host may build the editor before it puts it in a window, and nothing
    // off screen can take the keyboard focus.
    notice->enterModalState (editor->isShowing(), nullptr, true);
}

void deleteUpdateNotices (juce::Component& editor)
{
    // The modal manager only forgets a notice whose editor goes; deleting it
    // here also ends its use of the editor's look-and-feel in time.
    for (int i = editor.getNumChildComponents(); --i >= 0;)
        if (auto* notice = dynamic_cast<UpdatePopup*> (editor.getChildComponent (i)))
            delete notice;
}
