/*
 * Checks what closing the editor does. Its look-and-feel is detached while every original child is
 * still attached, and a child the editor did not create survives. Parameters changed while the
 * editor is closed reach the reopened editor. An update notice shown over the editor is destroyed
 * along with it, and its modal state ends.
 */
#include "EditorTestSupport.h"

#include "update/UpdatePopup.h"

using namespace editortest;

namespace
{
struct DetachRecord
{
    bool detached = false;
    // This stays at -1 until a detach is seen.
    int siblingsAtDetach = -1;
};

// A child that notes how the editor looked when its look-and-feel went away.
struct LookAndFeelProbe : juce::Component
{
    explicit LookAndFeelProbe (DetachRecord& r) : record (r) {}

    // This fires on any look-and-feel change. It ignores the editor's own look-and-feel and the
    // case of having no parent, so only a switch away while still a child is recorded.
    void lookAndFeelChanged() override
    {
        if (dynamic_cast<VorlaneLookAndFeel*> (&getLookAndFeel()) != nullptr || getParentComponent() == nullptr)
            return;

        record.detached = true;
        // One is subtracted for the probe itself, so this counts the other children present at
        // that moment.
        record.siblingsAtDetach = getParentComponent()->getNumChildComponents() - 1;
    }

    DetachRecord& record;
};
} // namespace

TEST (EditorLifetime, detachesTheLookAndFeelBeforeAnyChildGoes)
{
    DetachRecord record;
    // The test, not the editor, owns the probe. watch turns null if anything else deletes it.
    auto probe = std::make_unique<LookAndFeelProbe> (record);
    juce::Component::SafePointer<juce::Component> watch (probe.get());

    OpenEditor h;
    EXPECT_NE (dynamic_cast<VorlaneLookAndFeel*> (&h.editor->getLookAndFeel()), nullptr);

    for (auto* child : h.editor->getChildren())
        EXPECT_EQ (&child->getLookAndFeel(), &h.editor->getLookAndFeel());

    // This is counted before the probe is added. Equality with siblingsAtDetach therefore means
    // every original child was still attached at detach.
    const int children = h.editor->getNumChildComponents();
    h.editor->addChildComponent (*probe);
    EXPECT_FALSE (record.detached);

    h.close();
    EXPECT_TRUE (record.detached);
    EXPECT_EQ (record.siblingsAtDetach, children);

    // The editor deletes no child that is not its own.
    if (watch == nullptr)
        (void) probe.release();

    // If the editor had deleted the probe, the release above avoids a second delete, and this
    // assertion reports the deletion.
    ASSERT_NE (watch.getComponent(), nullptr);
    EXPECT_EQ (probe->getParentComponent(), nullptr);
}

TEST (EditorLifetime, closedEditorLeavesNothingBoundAndOpensAgain)
{
    OpenEditor h;
    h.close();

    // No attachment may survive its editor: the host keeps changing parameters.
    for (auto* id : parameterIds)
        h.setFromHost (id, h.parameter (id).convertFrom0to1 (1.0f));

    // After the loop every parameter sits at its maximum. These calls then set the discrete
    // parameters explicitly.
    h.setFromHost ("syncRate", 5.0f);
    h.setFromHost ("sync", 1.0f);
    h.setFromHost ("bypass", 1.0f);

    h.open();
    // Level at its maximum reads 6 in the new editor.
    EXPECT_DOUBLE_EQ (h.control (level).getValue(), 6.0);
    // With sync on, the speed knob shows syncRate's index 5.
    EXPECT_DOUBLE_EQ (h.control (speed).getValue(), 5.0);
    EXPECT_TRUE (h.toggle ("Bypass")->getToggleState());
    EXPECT_EQ (h.processor.getActiveEditor(), h.editor);
}

TEST (EditorLifetime, closingTheEditorTakesAShowingNoticeWithIt)
{
    OpenEditor h;
    showUpdatePopup (h.editor, "2.0.0", "https://hvtx.example/", "Notes");

    juce::Component* notice = nullptr;
    juce::Component* corner = nullptr;

    for (auto* child : h.editor->getChildren())
    {
        if (dynamic_cast<juce::ResizableCornerComponent*> (child) != nullptr)
            corner = child;

        for (auto* grandChild : child->getChildren())
            if (auto* button = dynamic_cast<juce::ToggleButton*> (grandChild); button != nullptr && button->getButtonText() == "Download")
                notice = child;
    }

    ASSERT_NE (notice, nullptr);
    ASSERT_NE (corner, nullptr);
    // The notice is centred in the 620x420 editor: 110 = (620 - 400) / 2 and 90 = (420 - 240) / 2.
    EXPECT_EQ (notice->getBounds(), juce::Rectangle<int> (110, 90, 400, 240));
    EXPECT_TRUE (notice->isCurrentlyModal());
    EXPECT_EQ (&notice->getLookAndFeel(), &h.editor->getLookAndFeel());
    // In front of the controls, but the resize corner stays in front of it.
    EXPECT_GT (h.editor->getIndexOfChildComponent (notice), h.editor->getIndexOfChildComponent (&h.control (level)));
    EXPECT_GT (h.editor->getIndexOfChildComponent (corner), h.editor->getIndexOfChildComponent (notice));

    // Gone with the editor, while the look-and-feel it uses still exists.
    juce::Component::SafePointer<juce::Component> watch (notice);
    h.close();
    // The SafePointer turns null once the notice has been deleted.
    EXPECT_EQ (watch.getComponent(), nullptr);
    // No modal component remains, so the notice's modal state ended with it.
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
}
