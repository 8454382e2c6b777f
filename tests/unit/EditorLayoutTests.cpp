/*
 * Checks where the editor places its children at several sizes. Ten controls sit in a 5x2 grid of
 * cells, with knobs and selectors inset in their cells and captions below them. The Sync toggle
 * shares the speed caption's row, and Bypass has a place of its own. Each expected rectangle is
 * written out per size, including scale 0.75 where halves round, and sizes off the aspect ratio.
 * The file also checks that the layout depends only on the current size, and that the constrainer
 * keeps the design ratio between half and double size.
 */
#include "EditorTestSupport.h"

using namespace editortest;

namespace
{
// cellX holds the five column lefts and rowY the two row tops. Every other offset is relative to
// its cell's top-left corner.
struct LayoutCase
{
    int width, height;
    int cellX[5];
    int cellW;
    int rowY[2];
    int knobDx, knobDy, knobSize;                     // a knob inside its cell
    int selectorDx, selectorDy, selectorW, selectorH; // a selector inside its cell
    int captionDy, captionH;                          // a caption inside its cell
    juce::Rectangle<int> bypass;
    float captionFont;
};

// Names each parameterised case by its size in gtest output.
std::ostream& operator<< (std::ostream& os, const LayoutCase& c) { return os << c.width << "x" << c.height; }

// At 620x420 the columns start at 30 and are 112 apart, so the last cell ends at 590, 30 px from
// the right edge. Bypass, at 244 + 66 = 310, is centred and sits 18 px above the bottom. At
// 700x420 the margins stay at 30, the cells widen to 128 and the knobs centre at (128 - 72) / 2 =
// 28. At 620x500 only Bypass moves, staying 18 px above the bottom.
const LayoutCase layoutCases[] = {
    { 620, 420, { 30, 142, 254, 366, 478 }, 112, { 104, 224 }, 20, 4, 72, 4, 4, 104, 72, 86, 16, { 244, 374, 132, 28 }, 11.0f },
    { 310, 210, { 15, 71, 127, 183, 239 }, 56, { 52, 112 }, 10, 2, 36, 2, 2, 52, 36, 43, 8, { 122, 187, 66, 14 }, 5.5f },
    // s = 0.75: halves round away from zero (margin 23, caption gap 5, bottom margin 14).
    { 465, 315, { 23, 106, 189, 272, 355 }, 83, { 78, 168 }, 14, 3, 54, 3, 3, 77, 54, 65, 12, { 183, 280, 99, 21 }, 8.25f },
    { 1240, 840, { 60, 284, 508, 732, 956 }, 224, { 208, 448 }, 40, 8, 144, 8, 8, 208, 144, 172, 32, { 488, 748, 264, 56 }, 22.0f },
    // Sizes a host forces off the aspect ratio: the scale stays 1.
    { 700, 420, { 30, 158, 286, 414, 542 }, 128, { 104, 224 }, 28, 4, 72, 4, 4, 120, 72, 86, 16, { 284, 374, 132, 28 }, 11.0f },
    { 620, 500, { 30, 142, 254, 366, 478 }, 112, { 104, 224 }, 20, 4, 72, 4, 4, 104, 72, 86, 16, { 244, 454, 132, 28 }, 11.0f },
};

class EditorLayout : public ::testing::TestWithParam<LayoutCase>
{
};
} // namespace

TEST_P (EditorLayout, placesEveryChildInItsCell)
{
    const auto& c = GetParam();
    OpenEditor h;
    h.editor->setSize (c.width, c.height);
    ASSERT_EQ (h.editor->getWidth(), c.width);
    ASSERT_EQ (h.editor->getHeight(), c.height);

    for (int r = 0; r < numRecords; ++r)
    {
        SCOPED_TRACE (parameterIds[r]);
        // r % 5 picks the column and r / 5 the row, so records 0 to 4 fill the top row and records
        // 5 to 9 the bottom row.
        const int cellX = c.cellX[r % 5];
        const int cellY = c.rowY[r / 5];
        const bool isSelector = (r == wave || r == mode);

        const auto expectedControl = isSelector
                                         ? juce::Rectangle<int> (cellX + c.selectorDx, cellY + c.selectorDy, c.selectorW, c.selectorH)
                                         : juce::Rectangle<int> (cellX + c.knobDx, cellY + c.knobDy, c.knobSize, c.knobSize);
        EXPECT_EQ (h.control (static_cast<Record> (r)).getBounds(), expectedControl);

        auto& caption = h.caption (static_cast<Record> (r));
        EXPECT_FLOAT_EQ (caption.getFont().getHeight(), c.captionFont);

        // Speed's caption is checked on its own below, because it shares its row with the Sync
        // toggle.
        if (r != speed)
        {
            EXPECT_EQ (caption.getBounds(), juce::Rectangle<int> (cellX, cellY + c.captionDy, c.cellW, c.captionH));
            EXPECT_EQ (caption.getJustificationType(), juce::Justification (juce::Justification::centred));
        }
    }

    // "SPEED" ends mid-cell and the Sync toggle takes the right half.
    const int half = c.cellW / 2;
    const int captionY = c.rowY[0] + c.captionDy;
    EXPECT_EQ (h.caption (speed).getBounds(), juce::Rectangle<int> (c.cellX[1], captionY, half, c.captionH));
    // 34 is JUCE's right flag (2) plus verticallyCentred (32), which is the centredRight
    // justification.
    EXPECT_EQ (h.caption (speed).getJustificationType().getFlags(), 34);

    auto* sync = h.toggle ("Sync");
    auto* bypass = h.toggle ("Bypass");
    ASSERT_NE (sync, nullptr);
    ASSERT_NE (bypass, nullptr);
    // Sync takes the right half of the speed cell's caption row, starting where the caption ends.
    EXPECT_EQ (sync->getBounds(), juce::Rectangle<int> (c.cellX[1] + half, captionY, half, c.captionH));
    EXPECT_EQ (bypass->getBounds(), c.bypass);
}

INSTANTIATE_TEST_SUITE_P (Sizes, EditorLayout, ::testing::ValuesIn (layoutCases));

// Resizing up and back must give the same bounds and 11 px captions as a fresh editor, so nothing
// from an earlier size carries over.
TEST (EditorRelayout, layoutDependsOnlyOnTheCurrentSize)
{
    OpenEditor h;
    const auto before = h.control (wave).getBounds();
    h.editor->setSize (1240, 840);
    h.editor->setSize (620, 420);
    EXPECT_EQ (h.control (wave).getBounds(), before);
    EXPECT_FLOAT_EQ (h.caption (level).getFont().getHeight(), 11.0f);
}

TEST (EditorSizeRules, opensAtTheDesignSizeAndKeepsTheAspectRatioWithinItsLimits)
{
    OpenEditor h;
    EXPECT_EQ (h.editor->getBounds(), juce::Rectangle<int> (0, 0, 620, 420));
    EXPECT_TRUE (h.editor->isResizable());

    auto* constrainer = h.editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), 620.0 / 420.0);
    // The limits are half and double the 620x420 design size.
    EXPECT_EQ (constrainer->getMinimumWidth(), 310);
    EXPECT_EQ (constrainer->getMinimumHeight(), 210);
    EXPECT_EQ (constrainer->getMaximumWidth(), 1240);
    EXPECT_EQ (constrainer->getMaximumHeight(), 840);

    // What the resize corner does with a drag far past either limit.
    h.editor->setBoundsConstrained ({ 0, 0, 4000, 3000 });
    EXPECT_EQ (h.editor->getBounds(), juce::Rectangle<int> (0, 0, 1240, 840));
    h.editor->setBoundsConstrained ({ 0, 0, 10, 10 });
    EXPECT_EQ (h.editor->getBounds(), juce::Rectangle<int> (0, 0, 310, 210));

    // The framework's resize corner sits at the bottom right, in front.
    bool hasCorner = false;

    for (auto* child : h.editor->getChildren())
        if (dynamic_cast<juce::ResizableCornerComponent*> (child) != nullptr)
            hasCorner = child->isAlwaysOnTop() && child->getRight() == 310 && child->getBottom() == 210;

    EXPECT_TRUE (hasCorner);
}
