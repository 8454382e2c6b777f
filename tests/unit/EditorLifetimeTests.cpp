#include "EditorTestSupport.h"

using namespace editortest;

namespace
{
// A child that notes how the editor looked when its look-and-feel went away.
struct LookAndFeelProbe : juce::Component
{
    void lookAndFeelChanged() override
    {
        if (dynamic_cast<VorlaneLookAndFeel*> (&getLookAndFeel()) != nullptr || getParentComponent() == nullptr)
            return;

        detached = true;
        siblingsAtDetach = getParentComponent()->getNumChildComponents() - 1;
    }

    bool detached = false;
    int siblingsAtDetach = -1;
};
} // namespace

TEST (EditorLifetime, detachesTheLookAndFeelBeforeAnyChildGoes)
{
    LookAndFeelProbe probe; // outlives the editor
    OpenEditor h;
    EXPECT_NE (dynamic_cast<VorlaneLookAndFeel*> (&h.editor->getLookAndFeel()), nullptr);

    for (auto* child : h.editor->getChildren())
        EXPECT_EQ (&child->getLookAndFeel(), &h.editor->getLookAndFeel());

    const int children = h.editor->getNumChildComponents();
    h.editor->addChildComponent (probe);
    EXPECT_FALSE (probe.detached);

    h.close();
    EXPECT_TRUE (probe.detached);
    EXPECT_EQ (probe.siblingsAtDetach, children);
    EXPECT_EQ (probe.getParentComponent(), nullptr);
}

TEST (EditorLifetime, closedEditorLeavesNothingBoundAndOpensAgain)
{
    OpenEditor h;
    h.close();

    // No attachment may survive its editor: the host keeps changing parameters.
    for (auto* id : parameterIds)
        h.setFromHost (id, h.parameter (id).convertFrom0to1 (1.0f));

    h.setFromHost ("syncRate", 5.0f);
    h.setFromHost ("sync", 1.0f);
    h.setFromHost ("bypass", 1.0f);

    h.open();
    EXPECT_DOUBLE_EQ (h.control (level).getValue(), 6.0);
    EXPECT_DOUBLE_EQ (h.control (speed).getValue(), 5.0);
    EXPECT_TRUE (h.toggle ("Bypass")->getToggleState());
    EXPECT_EQ (h.processor.getActiveEditor(), h.editor);
}
