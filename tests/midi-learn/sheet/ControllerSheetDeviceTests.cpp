/*
 * Checks how the controller sheet offers MIDI input devices: an Off button followed by one button
 * per input, a choice that is written to the processor's state, and the layout when there are no
 * inputs or when the host supplies the MIDI. Plugging or unplugging changes the fake inputs, and
 * the tests then open or rescan the sheet so that its buttons catch up. A choice changes the state
 * at once, but the lit button follows in a posted refresh, so a test has to pump messages before
 * it reads the light.
 */
#include "ControllerSheetFixture.h"

namespace
{
using namespace corvane::test;

// A lit button gets an asterisk, so one string comparison covers order, texts and light: "Off,Desk
// A*" means that Desk A is lit and Off is not.
juce::StringArray buttonNames (const ostrel::midi::ControllerSheet& s)
{
    juce::StringArray names;

    for (const auto& b : s.deviceButtons)
        names.add (b->getButtonText() + (b->getToggleState() ? "*" : ""));

    return names;
}

// A missing property also reads as an empty string, so an empty result does not tell whether the
// property was set.
juce::String identifierOf (const ostrel::midi::ControllerWord& b)
{
    return b.getProperties()["ostrel.controller.device"].toString();
}

TEST_F (ControllerSheetTest, WithoutInputsOnlyOffIsOfferedAndLit)
{
    auto& s = openOnPlainHost (busWidth, busHeight);

    EXPECT_EQ (buttonNames (s).joinIntoString (","), "Off*");
    EXPECT_EQ (identifierOf (*s.deviceButtons[0]), "");
    EXPECT_EQ (s.noDeviceArea.getHeight(), 24);
    EXPECT_EQ (s.noDeviceArea.getY(), s.deviceViewport.getBottom());
    EXPECT_TRUE (s.rescanWord.isVisible());
    EXPECT_EQ (s.rescanWord.getRight(), s.inputHeading.getRight());
    EXPECT_EQ (s.statusLine().text, "Pick a control, then Learn. Or right-click a control on the plugin.");
}

TEST_F (ControllerSheetTest, InputsGetButtonsInViewportsOfTheLayoutsRowCount)
{
    devices->plug ("Desk A", "a");
    devices->plug ("Desk B", "b");

    auto& wide = openOnPlainHost (busWidth, busHeight);
    EXPECT_EQ (buttonNames (wide).joinIntoString (","), "Off*,Desk A,Desk B");
    EXPECT_EQ (identifierOf (*wide.deviceButtons[2]), "b");
    EXPECT_EQ (wide.deviceButtons[1]->getName(), "Desk A");
    EXPECT_EQ (wide.deviceButtons[1]->getTitle(), "Desk A");
    EXPECT_GE (wide.deviceViewport.getHeight(), 2 * 28);
    EXPECT_EQ (wide.noDeviceArea.getHeight(), 0);
    // The button at index 2 lies below two rows of 28 pixels, so it starts at 56. Its width leaves
    // out the scroll bar and a gap of 4 pixels.
    EXPECT_EQ (wide.deviceButtons[2]->getBounds(),
               juce::Rectangle<int> (0, 56, wide.deviceViewport.getWidth() - wide.deviceViewport.getScrollBarThickness() - 4, 28));

    devices->plug ("Desk C", "c");
    // Opening another sheet destroys the one before it, so the reference wide must not be used
    // from here on.
    auto& narrow = openOnPlainHost (channelWidth, channelHeight, channelWidth, channelHeight);
    EXPECT_EQ (narrow.deviceButtons.size(), 4u);
    // At the channel size the viewport stops at three rows, 84 pixels, while the box inside it
    // grows to 112 for Off and three desks.
    EXPECT_EQ (narrow.deviceViewport.getHeight(), 3 * 28);
    EXPECT_EQ (narrow.deviceBox.getHeight(), 4 * 28) << "the fourth button scrolls";
}

TEST_F (ControllerSheetTest, RescanKeepsTheButtonsOfDevicesThatStay)
{
    devices->plug ("Desk A", "a");
    devices->plug ("Desk B", "b");
    auto& s = openOnPlainHost (busWidth, busHeight);
    // These pointers serve to compare identity only. Once "a" is unplugged its button leaves the
    // list, so before[1] must not be dereferenced after that rescan.
    const std::vector<ostrel::midi::ControllerWord*> before { s.deviceButtons[0].get(), s.deviceButtons[1].get(),
                                                              s.deviceButtons[2].get() };

    s.rescan();
    ASSERT_EQ (s.deviceButtons.size(), 3u);

    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ (s.deviceButtons[i].get(), before[i]) << i;

    // One goes, one comes: the survivors keep their objects.
    devices->unplug ("a");
    devices->plug ("Desk D", "d");
    s.rescan();
    EXPECT_EQ (buttonNames (s).joinIntoString (","), "Off*,Desk B,Desk D");
    EXPECT_EQ (s.deviceButtons[0].get(), before[0]);
    // Desk B moves up from index 2 to index 1 and must still be the same object.
    EXPECT_EQ (s.deviceButtons[1].get(), before[2]);
    EXPECT_EQ (s.deviceButtons[2]->getParentComponent(), &s.deviceBox);
}

TEST_F (ControllerSheetTest, ChosenDeviceLightsAfterThePostedRefreshAndAGoneOneLightsNothing)
{
    devices->plug ("Desk A", "a");
    devices->plug ("Desk B", "b");
    store (mapping ("tone", 20));
    auto& s = openOnPlainHost (busWidth, busHeight);

    // Calling onClick directly skips the button's own click handling, so a change of light can
    // come only from the sheet.
    s.deviceButtons[2]->onClick();
    EXPECT_TRUE (devices->isOpen ("b"));
    EXPECT_EQ (controllerChild()["device"].toString(), "b");
    EXPECT_EQ (engine.getMappings().size(), 1u) << "the choice keeps the mappings";

    // The light follows only the posted refresh.
    EXPECT_EQ (buttonNames (s).joinIntoString (","), "Off*,Desk A,Desk B");
    pump();
    EXPECT_EQ (buttonNames (s).joinIntoString (","), "Off,Desk A,Desk B*");
    EXPECT_EQ (s.shownDevice, "b");

    // An empty identifier stands for Off: the open input is closed and the first button lights.
    s.selectDevice ({});
    pump();
    EXPECT_EQ (buttonNames (s).joinIntoString (","), "Off*,Desk A,Desk B");
    EXPECT_FALSE (devices->isOpen ("b"));

    // A chosen device that disappears stays chosen, and no button is lit.
    s.selectDevice ("b");
    pump();
    devices->unplug ("b");
    s.rescan();
    pump();
    // Off stays unlit as well, which keeps a chosen but absent device apart from no choice at all.
    EXPECT_EQ (buttonNames (s).joinIntoString (","), "Off,Desk A");
    EXPECT_EQ (s.shownDevice, "b");
    EXPECT_EQ (s.statusLine().text, "Device unavailable: choose a device or rescan");
}

TEST_F (ControllerSheetTest, SelectDeviceMakesAControllerTreeWhenThereIsNoUsableOne)
{
    devices->plug ("Desk A", "a");
    auto& s = openOnPlainHost (busWidth, busHeight);
    auto& state = processor->parameters.state;

    const auto dropController = [&] {
        const juce::ScopedLock lock (processor->stateLock);

        // Counting down keeps the indices still to be visited valid while children are removed.
        for (int i = state.getNumChildren(); --i >= 0;)
            if (state.getChild (i).hasType ("Controller"))
                state.removeChild (i, nullptr);
    };

    struct Case
    {
        const char* what;
        std::function<void()> prepare;
    };
    const Case cases[] = {
        { "no child", dropController },
        { "a child of another version", [&] {
             dropController();
             juce::ValueTree bad ("Controller");
             bad.setProperty ("version", 7, nullptr);
             // The mapping is there so that the child count checked below shows whether anything
             // of the unusable tree was carried over. It is copied because a ValueTree node can
             // have only one parent.
             bad.appendChild (ostrel::midi::writeControllerTree ({ mapping ("tone", 20) }).getChild (0).createCopy(), nullptr);
             const juce::ScopedLock lock (processor->stateLock);
             state.appendChild (bad, nullptr);
         } },
    };

    for (const auto& c : cases)
    {
        c.prepare();
        // Both cases run on the same open sheet, so the second chooses "a" again after its tree
        // was replaced. The new tree must be written although the identifier has not changed.
        s.selectDevice ("a");
        const auto child = controllerChild();
        EXPECT_EQ (child.getNumProperties(), 2) << c.what;
        EXPECT_EQ ((int) child["version"], 1) << c.what;
        EXPECT_EQ (child["device"].toString(), "a") << c.what;
        EXPECT_EQ (child.getNumChildren(), 0) << c.what;
    }

    pump();
    EXPECT_EQ (buttonNames (s).joinIntoString (","), "Off,Desk A*");
}

TEST_F (ControllerSheetTest, HostModeShowsOnlyHostMidi)
{
    ostrel::midi::MidiLearn hostEngine (processor->parameters, processor->stateLock, "CorvaneSumming", 0);
    // Plugged in so that the empty button list below cannot be explained by a lack of inputs.
    devices->plug ("Desk A", "a");
    plainHost = std::make_unique<juce::Component>();
    plainHost->setSize (busWidth, busHeight);
    keeper = std::make_unique<moskin7::ui::EditorSize> (*plainHost, "CorvaneSumming.bus", busWidth, busHeight);
    {
        // Built by hand because the fixture's open functions pass the fixture's own engine. The
        // block destroys the sheet before hostEngine, the keeper and the host that it was built
        // on.
        ostrel::midi::ControllerSheet s (hostEngine, *plainHost, *keeper, ostrel::midi::ControllerSheetStyle());
        openSheet (s, *plainHost, *processor, hostEngine);

        EXPECT_TRUE (s.deviceButtons.empty());
        EXPECT_FALSE (s.rescanWord.isVisible());
        EXPECT_FALSE (s.deviceViewport.isVisible());
        EXPECT_EQ (s.hostMidiArea, juce::Rectangle<int> (s.inputHeading.getX(), s.inputHeading.getBottom(),
                                                         s.inputHeading.getWidth(), 28));
        EXPECT_TRUE (s.noDeviceArea.isEmpty());
        EXPECT_EQ (s.statusLine().text, "Pick a control, then Learn. Or right-click a control on the plugin.");
        s.setVisible (false);
    }
}
} // namespace
