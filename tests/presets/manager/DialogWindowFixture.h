#pragma once

#include "presets/manager/PresetComboBoxFixture.h"

#include "support/WindowTestRun.h"

#include <gtest/gtest.h>

namespace corvane::test
{
// The combo box's parent on the desktop, for the manager's dialogs on a real screen; a
// test runs only in a child of its executable under its own Xvfb.
struct DialogWindowFixture : ComboFixture
{
    void SetUp() override
    {
        if (! corvane::test::isWindowChild())
            GTEST_SKIP() << "runs in a child under its own Xvfb";

        parent.setTopLeftPosition (100, 100);
        parent.addToDesktop (0);
        parent.setVisible (true);
        pump();
    }

    void TearDown() override
    {
        manager.reset();
        pump();
    }

    static juce::AlertWindow* dialog()
    {
        auto* modal = juce::ModalComponentManager::getInstance();
        return modal->getNumModalComponents() > 0 ? dynamic_cast<juce::AlertWindow*> (modal->getModalComponent (0)) : nullptr;
    }

    // Keys as the window system delivers them: to the focused component, then its parents.
    static void press (const juce::KeyPress& key)
    {
        auto* window = dialog();
        ASSERT_NE (window, nullptr);
        ASSERT_NE (window->getPeer(), nullptr);
        window->getPeer()->handleKeyPress (key);
        pump();
    }

    static void snapshot (juce::Component& c, const juce::String& name)
    {
        const auto dir = juce::File (CORVANE_TEST_OUTPUT_DIR).getChildFile ("presets");
        dir.createDirectory();
        juce::FileOutputStream out (dir.getChildFile (name + ".png"));
        out.setPosition (0);
        out.truncate();
        juce::PNGImageFormat().writeImageToStream (c.createComponentSnapshot (c.getLocalBounds()), out);
    }
};
} // namespace corvane::test
