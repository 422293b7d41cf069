/*
 * Checks when a control's menu gains the "Learn controller" item and who is asked when it is
 * chosen. The item needs a non-empty tag on the control and a ControllerContext among its parents;
 * its action passes the tag to the nearest one. No menu is shown: the tests pull the action out of
 * the menu and call it themselves. The last test covers accessible text instead.
 */
#include "midi-learn/command/LearnControllerCommand.h"

#include "ui-toolkit/ControllerContext.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
struct LearningParent : public juce::Component, public moskin7::ui::ControllerContext
{
    juce::StringArray learned;
    void beginControllerLearn (const juce::String& id) override { learned.add (id); }
};

// Expects exactly one item and returns a copy of its action, which can therefore be called later,
// after the components have changed.
std::function<void()> onlyAction (const juce::PopupMenu& menu)
{
    juce::PopupMenu::MenuItemIterator it (menu);
    EXPECT_TRUE (it.next());
    EXPECT_EQ (it.getItem().text, "Learn controller");
    auto action = it.getItem().action;
    EXPECT_FALSE (it.next());
    return action;
}
} // namespace

TEST (LearnControllerCommand, UnmarkedControlsGetNoItem)
{
    LearningParent editor;
    juce::Component control;
    editor.addAndMakeVisible (control);

    juce::PopupMenu menu;
    EXPECT_FALSE (ostrel::midi::showLearnMenu (menu, control));
    // An empty tag counts as no tag at all.
    ostrel::midi::tagControl (control, "");
    EXPECT_FALSE (ostrel::midi::showLearnMenu (menu, control));
    EXPECT_EQ (menu.getNumItems(), 0);
}

TEST (LearnControllerCommand, MarkedControlWithoutALearningParentGetsNoItem)
{
    juce::Component plain;
    juce::Component control;
    plain.addAndMakeVisible (control);
    ostrel::midi::tagControl (control, "mix");

    juce::PopupMenu menu;
    EXPECT_FALSE (ostrel::midi::showLearnMenu (menu, control));
    EXPECT_EQ (menu.getNumItems(), 0);

    // The control itself does not count as its own parent.
    LearningParent selfLearning;
    ostrel::midi::tagControl (selfLearning, "mix");
    EXPECT_FALSE (ostrel::midi::showLearnMenu (menu, selfLearning));
}

TEST (LearnControllerCommand, NearestLearningParentIsAsked)
{
    LearningParent outer, inner;
    juce::Component middle, control;
    outer.addAndMakeVisible (inner);
    inner.addAndMakeVisible (middle);
    middle.addAndMakeVisible (control);
    ostrel::midi::tagControl (control, "drive");
    // Tagging again replaces the earlier id, so only "mix" may be reported.
    ostrel::midi::tagControl (control, "mix");

    juce::PopupMenu menu;
    ASSERT_TRUE (ostrel::midi::showLearnMenu (menu, control));
    onlyAction (menu)();

    EXPECT_EQ (inner.learned, juce::StringArray ({ "mix" }));
    EXPECT_TRUE (outer.learned.isEmpty());
}

TEST (LearnControllerCommand, ActionDoesNothingOnceEditorOrControlIsGone)
{
    for (bool deleteEditor : { true, false })
    {
        auto editor = std::make_unique<LearningParent>();
        auto control = std::make_unique<juce::Component>();
        editor->addAndMakeVisible (*control);
        ostrel::midi::tagControl (*control, "mix");

        juce::PopupMenu menu;
        ASSERT_TRUE (ostrel::midi::showLearnMenu (menu, *control));
        auto action = onlyAction (menu);

        if (deleteEditor)
        {
            // Detached first, so in this round the control stays alive while its former parent is
            // gone.
            editor->removeChildComponent (control.get());
            editor.reset();
        }
        else
        {
            control.reset();
        }

        // The action was created while both components existed, so it has to notice by itself that
        // either is gone. With the control deleted, the surviving editor must not be asked.
        action();

        if (editor != nullptr)
        {
            EXPECT_TRUE (editor->learned.isEmpty());
        }
    }
}

TEST (LearnControllerCommand, AccessibleTextKeepsADescriptionWhenGivenNone)
{
    juce::Component c;
    moskin7::ui::setAccessibleText (c, "Mix", "Parallel blend");
    // The empty description leaves the old one in place, while the title is still replaced.
    moskin7::ui::setAccessibleText (c, "Mix level", "");
    EXPECT_EQ (c.getTitle(), "Mix level");
    EXPECT_EQ (c.getDescription(), "Parallel blend");
}
