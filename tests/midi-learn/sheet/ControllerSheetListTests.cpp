/*
 * Follows the sheet's list and mapping editor from engine state to screen and back. A refresh,
 * whether called directly or through timerCallback, copies the engine's mappings, learn target and
 * status into the sheet, which then orders the rows, keeps the selection and loads the fields. In
 * the other direction, applying, removing and the list's keys change the engine's mappings.
 * Changes made through the engine are therefore followed by a refresh before the sheet is read,
 * and posted clicks or text changes by pump().
 */
#include "ControllerSheetFixture.h"

#include <atomic>
#include <thread>

namespace
{
using namespace corvane::test;
using ostrel::midi::ControllerSheet;
using ostrel::midi::Mapping;

// The bytes e2 80 93 are an en dash in UTF-8. The literal is broken after each one because a hex
// escape takes in every hex digit that follows, so the digits of "31" would become part of it.
const juce::String reservedNote = juce::String::fromUTF8 (
    "Not a usable CC. 14-bit needs 0\xe2\x80\x93"
    "31;\n6, 38, 96\xe2\x80\x93"
    "101 and 120\xe2\x80\x93"
    "127 are reserved.");

// Holds the processor's state lock on another thread while it lives.
struct LockHolder
{
    // The constructor returns only when the other thread owns the lock, so a test can rely on the
    // lock being busy from the next statement on.
    explicit LockHolder (juce::CriticalSection& lock)
        : thread ([this, &lock] {
              const juce::ScopedLock held (lock);
              // Set after the lock is taken. Setting it earlier would let the constructor return
              // while the lock was still free.
              locked = true;

              while (! release)
                  std::this_thread::yield();
          })
    {
        while (! locked)
            std::this_thread::yield();
    }

    ~LockHolder()
    {
        // The flag has to come before the join, or the join would wait for a thread that never
        // ends. After the join the lock is free again.
        release = true;
        thread.join();
    }

    // Both flags must stay declared before the thread. Members are initialised in this order, and
    // the thread reads and writes the flags as soon as it starts.
    std::atomic<bool> locked { false }, release { false };
    std::thread thread;
};

TEST_F (ControllerSheetTest, RefreshSelectsANewLearnTargetAndKeepsSelectionAcrossMappingChanges)
{
    store (mapping ("tone", 20));
    auto& s = openOnPlainHost (busWidth, busHeight);

    engine.beginLearn ("mix");
    s.refresh (false);
    EXPECT_EQ (s.shownLearnTarget, "mix");
    EXPECT_EQ (s.selectedId, "mix");
    ASSERT_NE (rowFor ("mix"), nullptr);
    EXPECT_TRUE (rowFor ("mix")->listening);
    EXPECT_TRUE (rowFor ("mix")->cancelWord.isVisible());
    EXPECT_FALSE (rowFor ("mix")->learnWord.isVisible());
    EXPECT_TRUE (s.statusLine().text.isEmpty()) << "the listening row speaks instead";

    // Learning binds a controller: the control stays selected with its new mapping loaded.
    chooseDevice ("d1");
    // The device was chosen before it existed, so it is the rescan that has to find the input
    // before a message can be sent through it.
    devices->plug ("Desk", "d1");
    engine.rescanDevices();
    tick();
    // A message for CC 21 on channel 3 completes the learning, and both numbers must then show up
    // in the fields. The value 64 does not narrow the range, which is loaded as the full 0 to 100.
    ASSERT_TRUE (devices->send ("d1", juce::MidiMessage::controllerEvent (3, 21, 64)));
    tick();
    s.refresh (false);
    EXPECT_EQ (s.selectedId, "mix");
    EXPECT_TRUE (s.shownLearnTarget.isEmpty());
    ASSERT_NE (s.findMapping ("mix"), nullptr);
    EXPECT_EQ (s.ccField.getText(), "21");
    EXPECT_EQ (s.channelField.getText(), "3");
    // The fields show one decimal place even for whole numbers, unlike formatPercent, which would
    // give "0" and "100".
    EXPECT_EQ (s.fromField.getText(), "0.0");
    EXPECT_EQ (s.toField.getText(), "100.0");
    EXPECT_FALSE (s.word14.getToggleState());
    EXPECT_TRUE (s.applyWord.isEnabled());

    // A mapping changed elsewhere rebuilds the rows and selects the control again.
    s.selectControl ("tone");
    store (mapping ("comp", 30));
    s.refresh (false);
    EXPECT_EQ (s.selectedId, "tone");
    EXPECT_EQ (s.mappings.size(), 3u);
    // Mapped controls are listed first and by name, so the new mapping puts Comp above Mix and
    // Tone.
    EXPECT_EQ (rowIds()[0], "comp");

    // Its own mapping removed elsewhere: still selected, but nothing to edit.
    {
        // The state lock is held while the tree is installed, and the block releases it before the
        // refresh needs the state.
        const juce::ScopedLock lock (processor->stateLock);
        engine.installTree (ostrel::midi::writeControllerTree ({ mapping ("comp", 30) }), true);
    }
    s.refresh (false);
    EXPECT_EQ (s.selectedId, "tone");
    EXPECT_FALSE (s.applyWord.isEnabled());
    EXPECT_TRUE (s.mappingHeading.isEmpty());
}

// A second thread holds the state lock, so this also runs under ThreadSanitizer.
class ControllerSheetThreads : public ControllerSheetTest
{
};

// The first mapping is stored before the sheet opens and the second after it, so the sheet knows
// one while the engine has two.
TEST_F (ControllerSheetThreads, BusyStateLockKeepsTheOldMappingsUntilTheNextTick)
{
    store (mapping ("tone", 20));
    auto& s = openOnPlainHost (busWidth, busHeight);
    store (mapping ("comp", 30));

    {
        // The lock has to be held by another thread, because a juce::CriticalSection lets its own
        // thread enter again and the refresh would then not find it busy. The refresh must give up
        // rather than wait: the holder lets go only at the end of this block, so a waiting refresh
        // would hang the test.
        LockHolder busy (processor->stateLock);
        s.refresh (false);
        EXPECT_EQ (s.mappings.size(), 1u);
        EXPECT_EQ (s.findMapping ("comp"), nullptr);
    }

    // The lock is free again, and an ordinary tick has to catch up although nothing has changed
    // since the refresh that gave up.
    s.timerCallback();
    EXPECT_EQ (s.mappings.size(), 2u);
    EXPECT_NE (s.findMapping ("comp"), nullptr);
}

TEST_F (ControllerSheetTest, IdleRefreshRebuildsNoRow)
{
    store (mapping ("tone", 20));
    auto& s = openOnPlainHost (busWidth, busHeight);

    std::vector<juce::Component*> before;

    // Only rows on screen are collected, since a list box keeps components for the visible part of
    // its rows.
    for (int i = 0; i < s.list.getNumRowsOnScreen() && i < (int) s.rows.size(); ++i)
        before.push_back (s.list.getComponentForRowNumber (i));

    ASSERT_FALSE (before.empty());
    // Opening the sheet has already updated and made rows, so the counts are compared with this
    // starting point and not with zero.
    const auto updates = s.rowUpdates, made = s.rowsMade;

    for (int i = 0; i < 20; ++i)
        s.timerCallback();

    EXPECT_EQ (s.rowUpdates, updates);
    EXPECT_EQ (s.rowsMade, made);

    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ (s.list.getComponentForRowNumber ((int) i), before[i]) << i;

    // A forced refresh updates the rows but reuses every component.
    s.refresh (true);
    EXPECT_GT (s.rowUpdates, updates);
    EXPECT_EQ (s.rowsMade, made);

    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ (s.list.getComponentForRowNumber ((int) i), before[i]) << i;
}

// Rows are ordered by shown name, not by id: trim stands between mute and push because its name is
// "Output Trim". The mapped controls form a group of their own at the top, sorted in the same way.
TEST_F (ControllerSheetTest, FilterMatchesNameOrIdTrimmedAndCaselessWithMappedRowsFirst)
{
    store (mapping ("width", 20));
    store (mapping ("comp", 21));
    auto& s = openOnPlainHost (busWidth, busHeight);

    EXPECT_EQ (rowIds().joinIntoString (","),
               "comp,width,allsat,busout,bypass,eq_air,eq_highmid,eq_low,eq_lowmid,eq_on,flood,mix,mute,trim,push,"
               "push_on,space,space_on,tone,width_on");
    ASSERT_NE (rowFor ("width"), nullptr);
    // The line belongs to the last mapped row, here Width, and divides the two groups.
    EXPECT_TRUE (rowFor ("width")->separatorBelow);
    EXPECT_FALSE (rowFor ("comp")->separatorBelow);

    struct Case
    {
        const char* search;
        const char* ids;
    };
    // The search " on " is trimmed to "on" and may match in the middle of a word, as in tone. The
    // id allsat does not contain it, so that row must match by its name.
    const Case cases[] = {
        { "  eQ ", "eq_air,eq_highmid,eq_low,eq_lowmid,eq_on" },
        { "busout", "busout" }, // the id alone
        { "TRIM", "trim" },     // "Output Trim"
        { " on ", "allsat,eq_on,push_on,space_on,tone,width_on" },
        { "zzz", "" },
    };

    // Typing reaches the filter through the field's posted change message.
    const auto search = [&] (const juce::String& text) {
        s.searchField.setText (text, true);
        pump();
    };

    for (const auto& c : cases)
    {
        search (c.search);
        EXPECT_EQ (rowIds().joinIntoString (","), c.ids) << c.search;
    }

    // Typing keeps the selection only while the control stays listed.
    search ({});
    s.selectControl ("comp");
    // Comp still matches "co" and stays selected. The search for "eq" no longer lists it, so the
    // selection is dropped.
    search ("co");
    EXPECT_EQ (s.selectedId, "comp");
    search ("eq");
    EXPECT_TRUE (s.selectedId.isEmpty());
    EXPECT_EQ (s.list.getSelectedRow(), -1);

    // Equal names keep the order of the controls.
    s.searchField.setText ({}, false);
    // The names differ only in case and count as equal, so b, a and c stay in the order given here
    // while "Other" sorts before them. The controls are replaced directly, which is why
    // applySearch() is called by hand.
    s.controls = { { "b", "Same" }, { "a", "same" }, { "c", "SAME" }, { "d", "Other" } };
    s.applySearch();
    EXPECT_EQ (rowIds().joinIntoString (","), "d,b,a,c");
}

TEST_F (ControllerSheetTest, RowsDescribeTheirMappings)
{
    // A 14-bit pair sends its fine part on the controller 32 above the coarse one, so CC 1 goes
    // with CC 33 in the tooltip.
    store (pairMapping ("tone", 1));
    store (mapping ("mix", 20, 0));
    auto& s = openOnPlainHost (busWidth, busHeight);

    auto* tone = rowFor ("tone");
    ASSERT_NE (tone, nullptr);
    EXPECT_EQ (tone->getTooltip(), juce::String::fromUTF8 ("Tone \xe2\x80\x94 14-bit: CC 1 coarse with CC 33 fine; select to edit"));
    EXPECT_EQ (rowFor ("mix")->getTooltip(), juce::String::fromUTF8 ("Mix \xe2\x80\x94 select to edit its mapping"));
    EXPECT_EQ (rowFor ("comp")->getTooltip(),
               juce::String::fromUTF8 ("Comp \xe2\x80\x94 choose Learn, then move a hardware control"));
    EXPECT_EQ (tone->learnWord.getTitle(), "Learn Tone");
    EXPECT_EQ (tone->removeWord.getTitle(), "Remove mapping for Tone");
    EXPECT_TRUE (tone->removeWord.isEnabled());
    EXPECT_FALSE (rowFor ("comp")->removeWord.isEnabled());

    // Inactive rows show no words; the selected one shows Learn and, when mapped, Remove.
    EXPECT_FALSE (tone->learnWord.isVisible());
    s.selectControl ("tone");
    // Looked up again because the list may show the row with another component after the selection
    // changes.
    tone = rowFor ("tone");
    EXPECT_TRUE (tone->selected);
    EXPECT_TRUE (tone->learnWord.isVisible());
    EXPECT_TRUE (tone->removeWord.isVisible());
    EXPECT_FALSE (tone->cancelWord.isVisible());
    EXPECT_EQ (tone->learnWord.getBounds(), juce::Rectangle<int> (s.buttonX, 0, 64, s.list.getRowHeight()));

    // Learning without a chosen device: the row waits for one.
    engine.beginLearn ("comp");
    s.refresh (false);
    EXPECT_TRUE (rowFor ("comp")->waiting);
}

TEST_F (ControllerSheetTest, StatusLineTexts)
{
    struct Case
    {
        const char* what;
        // What exists before the sheet opens: an input that is plugged in, a stored choice of that
        // input, and one mapping. Choosing without plugging gives the device that is gone.
        bool plug, choose, map;
        const char* status;
        const char* message;
        const char* text;
        bool hint, active;
    };

    const Case cases[] = {
        { "nothing at all", false, false, false, "Nothing received", "",
          "Pick a control, then Learn. Or right-click a control on the plugin.", true, false },
        { "mappings, no device", false, false, true, "Nothing received", "", "", false, false },
        { "an input, none chosen", true, false, false, "Nothing received", "",
          "Device off. Choose a device to learn from it.", false, false },
        { "a device, idle", true, true, false, "Nothing received", "",
          "Pick a control, then Learn. Or right-click a control on the plugin.", true, false },
        { "a device, mapped", true, true, true, "Nothing received", "", "Nothing received", false, false },
        { "receiving", true, true, true, "Receiving: CC 3", "", "Receiving: CC 3", false, true },
        { "bound", true, true, true, "Bound: CC 7, channel 1", "", "Bound: CC 7, channel 1", false, true },
        { "gone device", false, true, true, "Device unavailable: choose a device or rescan", "",
          "Device unavailable: choose a device or rescan", false, false },
        { "a message wins", false, false, false, "Nothing received", "Saved as the default for new instances.",
          "Saved as the default for new instances.", false, false },
    };

    for (const auto& c : cases)
    {
        // Closes the last sheet and clears mappings, device and learning, so that no case depends
        // on the one before it.
        resetController();

        if (c.plug)
            devices->plug ("Desk", "d1");

        if (c.choose)
            chooseDevice ("d1");

        if (c.map)
            store (mapping ("tone", 20));

        engine.rescanDevices();
        tick();
        auto& s = openOnPlainHost (busWidth, busHeight);
        // Status and message are set after opening because opening rescans the devices and clears
        // the message. The refresh then has to take over the status written here.
        engine.status = c.status;
        s.message = c.message;
        s.refresh (false);

        const auto line = s.statusLine();
        // A message comes before everything else. Otherwise the line depends on device and
        // mappings: the same "Nothing received" is shown for a mapped device, replaced by a hint
        // for an idle one, and left blank when there are mappings but no device.
        EXPECT_EQ (line.text, juce::String (c.text)) << c.what;
        EXPECT_EQ (line.hint, c.hint) << c.what;
        EXPECT_EQ (line.active, c.active) << c.what;
    }
}

TEST_F (ControllerSheetTest, ApplyChecksTheFieldsAndStoresExactlyTheEditedMapping)
{
    struct Case
    {
        const char *cc, *channel, *from, *to;
        bool pair;
        const char* note; // nullptr: the reserved-controller note
        Mapping stored;
    };

    const auto unchanged = mapping ("tone", 20);
    // The reserved note also answers a From of 120 and channel 17, not just a refused CC. CC 40 is
    // refused only because of the 14-bit choice, which needs 0 to 31. In the last row From is
    // above To, and this reversed range is stored as 0.8 to 0.2.
    const Case cases[] = {
        { "20", "0", "120", "100", false, nullptr, unchanged },
        { "20", "0", "1.2.3", "100", false, "Enter a number in each field.", unchanged },
        { "20", "0", "", "100", false, "Enter a number in each field.", unchanged },
        { "20", "0", ".", "100", false, "Enter a number in each field.", unchanged },
        { "7.0", "0", "0", "100", false, "CC and channel must be whole numbers.", unchanged },
        { "20", "1.", "0", "100", false, "CC and channel must be whole numbers.", unchanged },
        { "120", "0", "0", "100", false, nullptr, unchanged },
        { "38", "0", "0", "100", false, nullptr, unchanged },
        { "40", "0", "0", "100", true, nullptr, unchanged },
        { "20", "17", "0", "100", false, nullptr, unchanged },
        { "21", "3", "10", "90.5", false, "Mapping updated.", { "tone", 21, 3, 0.1f, 90.5f / 100.0f, false, false } },
        { "5", "16", "80", "20", true, "Mapping updated.", { "tone", 5, 16, 0.8f, 0.2f, true, false } },
    };

    for (const auto& c : cases)
    {
        resetController();
        store (unchanged);
        // A second mapping stored after Tone makes the order visible: an accepted edit puts Tone
        // behind Mix, a refused one leaves it in front.
        store (mapping ("mix", 30));
        auto& s = openOnPlainHost (busWidth, busHeight);
        s.selectControl ("tone");

        // The texts are set without notification, so nothing reacts to them before applyEdits()
        // reads the fields.
        s.ccField.setText (c.cc, false);
        s.channelField.setText (c.channel, false);
        s.fromField.setText (c.from, false);
        s.toField.setText (c.to, false);
        s.word14.setToggleState (c.pair, juce::dontSendNotification);
        s.applyEdits();

        const auto what = juce::String (c.cc) + " " + c.channel + " " + c.from + " " + c.to;
        EXPECT_EQ (s.note, c.note != nullptr ? juce::String (c.note) : reservedNote) << what;
        EXPECT_EQ (s.editorNote(), s.note) << what;

        const auto list = engine.getMappings();
        ASSERT_EQ (list.size(), 2u) << what;
        // Tone is looked up by name because its place in the list depends on whether the edit was
        // accepted.
        const auto& tone = list[0].parameter == "tone" ? list[0] : list[1];
        EXPECT_TRUE (tone == c.stored) << what << ": cc " << tone.cc << " ch " << tone.channel << " " << tone.min
                                       << ".." << tone.max;

        if (c.stored != unchanged)
        {
            EXPECT_EQ (list.back().parameter, "tone") << "an edited mapping moves to the end";
            EXPECT_EQ (s.selectedId, "tone");
        }
        else
        {
            EXPECT_EQ (s.fromField.getText(), juce::String (c.from)) << "the fields keep what was typed";
        }
    }
}

TEST_F (ControllerSheetTest, ToggleModeKeepsTheStoredRangeAndThePairsAreOneChoice)
{
    auto stored = toggleMapping ("mute", 64);
    // A range other than the full one, so that a toggle edit that reset it would be noticed.
    stored.min = 0.25f;
    stored.max = 0.75f;
    store (stored);
    store (mapping ("tone", 20));
    auto& s = openOnPlainHost (busWidth, busHeight);

    // Not a switch: Toggle and Follow are off the table; 7 and 14 are one choice.
    s.selectControl ("tone");
    EXPECT_FALSE (s.toggleWord.isEnabled());
    EXPECT_FALSE (s.followWord.isEnabled());
    EXPECT_TRUE (s.word14.isEnabled());
    EXPECT_TRUE (s.word7.getToggleState());
    // triggerClick() only posts the click, so the toggle states can be read after pump() and not
    // before.
    s.word14.triggerClick();
    pump();
    EXPECT_TRUE (s.word14.getToggleState());
    EXPECT_FALSE (s.word7.getToggleState());
    s.word7.triggerClick();
    pump();
    EXPECT_FALSE (s.word14.getToggleState());
    EXPECT_TRUE (s.word7.getToggleState());

    // A switch with a toggle mapping: From, To and 14 rest, the note explains.
    s.selectControl ("mute");
    EXPECT_TRUE (s.toggleWord.isEnabled());
    EXPECT_TRUE (s.toggleWord.getToggleState());
    EXPECT_FALSE (s.followWord.getToggleState());
    EXPECT_FALSE (s.fromField.isEnabled());
    EXPECT_FALSE (s.word14.isEnabled());
    EXPECT_FALSE (s.word7.isEnabled());
    EXPECT_EQ (s.editorNote(), "Toggle switches Off/On once per press; range is unused.\n7-bit only. Release does not switch.");
    EXPECT_FALSE (s.toggleWord.getBounds().isEmpty());

    // This text would be refused for an ordinary mapping. In toggle mode From is not in use, so
    // the edit has to succeed and keep the stored 0.25 to 0.75.
    s.fromField.setText ("1.2.3", false);
    s.ccField.setText ("65", false);
    s.applyEdits();
    EXPECT_EQ (s.note, "Mapping updated.");
    auto kept = stored;
    // Only the CC may differ from the mapping stored at the start.
    kept.cc = 65;
    EXPECT_TRUE (engine.getMappings().back() == kept);

    s.followWord.triggerClick();
    pump();
    EXPECT_FALSE (s.toggleWord.getToggleState());
    EXPECT_TRUE (s.followWord.getToggleState());
    EXPECT_TRUE (s.fromField.isEnabled());
    EXPECT_TRUE (s.toField.isEnabled());
    EXPECT_TRUE (s.word14.isEnabled());
    // The note from the last edit is cleared when the mode changes, because it no longer describes
    // what the fields show.
    EXPECT_TRUE (s.note.isEmpty());

    // Toggle on again turns 14 off.
    s.word14.setToggleState (true, juce::dontSendNotification);
    s.toggleWord.triggerClick();
    pump();
    EXPECT_TRUE (s.toggleWord.getToggleState());
    EXPECT_FALSE (s.word14.getToggleState());
}

TEST_F (ControllerSheetTest, FormatPercentDropsATrailingZero)
{
    struct Case
    {
        float value;
        const char* text;
    };
    // The value is rounded to one decimal of a percent, and only a final ".0" is dropped. 0.3333
    // gives "33.3", 0.0004 is 0.04 percent and rounds to "0", and 1 keeps both zeros of "100".
    const Case cases[] = { { 0.125f, "12.5" }, { 1.0f, "100" }, { 0.0f, "0" }, { 0.5f, "50" }, { 0.3333f, "33.3" }, { 0.0004f, "0" }, { 0.999f, "99.9" } };

    for (const auto& c : cases)
        EXPECT_EQ (ControllerSheet::formatPercent (c.value), c.text) << c.value;
}

TEST_F (ControllerSheetTest, RemoveKeepsTheDeviceAndEndsLearningOfThatControl)
{
    devices->plug ("Desk", "d1");
    chooseDevice ("d1");
    store (mapping ("tone", 20));
    store (mapping ("mix", 21));
    auto& s = openOnPlainHost (busWidth, busHeight);

    engine.beginLearn ("tone");
    s.refresh (false);
    // Tone is both mapped and being learned, so this one call has to remove the mapping and end
    // the learning. The chosen device must survive it.
    s.removeMapping ("tone");

    EXPECT_EQ (controllerChild()["device"].toString(), "d1");
    EXPECT_TRUE (engine.learnTarget.isEmpty());
    EXPECT_EQ (engine.status, "Mapping removed");
    // The sheet's own copy is already up to date here, without a refresh called by the test.
    ASSERT_EQ (s.mappings.size(), 1u);
    EXPECT_EQ (s.mappings[0].parameter, "mix");
    EXPECT_TRUE (s.shownLearnTarget.isEmpty());

    // The list's keys: Delete on an unmapped row does nothing, on a mapped one removes
    // it; Return learns.
    const auto indexOf = [&] (const char* id) { return rowIds().indexOf (id); };
    // Tone lost its mapping above, so this is the unmapped case. The index is looked up for each
    // key because rows change places when a mapping goes.
    s.deleteKeyPressed (indexOf ("tone"));
    EXPECT_EQ (engine.getMappings().size(), 1u);
    s.deleteKeyPressed (indexOf ("mix"));
    EXPECT_TRUE (engine.getMappings().empty());
    EXPECT_EQ (engine.status, "Mapping removed");

    s.returnKeyPressed (indexOf ("comp"));
    EXPECT_EQ (engine.learnTarget, "comp");
    EXPECT_EQ (s.selectedId, "comp");
    // Row numbers outside the list, below and above, must be ignored by the key handlers and give
    // an empty name.
    s.deleteKeyPressed (-1);
    s.returnKeyPressed (1000);
    EXPECT_EQ (s.getNameForRow (1000), "");
}

TEST_F (ControllerSheetTest, BackspaceInTheListAlsoRemovesAMapping)
{
    store (mapping ("tone", 20));
    auto& s = openOnPlainHost (busWidth, busHeight);
    s.selectControl ("tone");
    // Tone holds the only mapping, so it is the first row. The key acts on the list's selection,
    // which has to be in place before it is pressed.
    ASSERT_EQ (s.list.getSelectedRow(), 0);

    // Sent through the list box itself, which passes Backspace on to the same deleteKeyPressed()
    // as Delete.
    EXPECT_TRUE (s.list.keyPressed (juce::KeyPress (juce::KeyPress::backspaceKey)));
    EXPECT_TRUE (engine.getMappings().empty());
}
} // namespace

// A click selects a wholly visible row where it stands, so the row under the pointer stays
// the one clicked; a row partly hidden scrolls into view by no more than it needs. The
// Bus desk's sheet shows eleven rows of twenty.
TEST_F (ControllerSheetTest, AClickedRowIsSelectedWhereItStandsOrScrolledAsLittleAsNeeded)
{
    auto& s = openOnEditor (busWidth, busHeight);
    ASSERT_TRUE (s.wide);
    auto& view = *s.list.getViewport();
    const int rowHeight = s.list.getRowHeight();
    // The cases below count on this height: at position 0 the rows 0 to 10 are wholly visible, and
    // row 11 is the first one out of view.
    ASSERT_EQ (view.getViewHeight(), 11 * rowHeight);
    ASSERT_EQ (s.rows.size(), 20u);

    const struct
    {
        const char* what;
        // Row 11 ends at 12 row heights and the view is 11 high, so a view that starts at half a
        // row has to move to one row height and no further. Row 0 in the same view needs it to go
        // back to 0.
        int viewBefore, row, viewAfter;
    } cases[] = {
        { "the bottom row, wholly visible", 0, 10, 0 },
        { "the top row, wholly visible", 0, 0, 0 },
        { "a middle row of a scrolled list", 3 * rowHeight, 8, 3 * rowHeight },
        { "the bottom row, its lower half hidden", rowHeight / 2, 11, rowHeight },
        { "the top row, its upper half hidden", rowHeight / 2, 0, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The selection is cleared before the view is placed, because selecting a row can itself
        // scroll the list.
        s.selectControl ({});
        view.setViewPosition (0, c.viewBefore);
        // Fetched after scrolling, since only rows in or near the view have a component to click.
        auto* row = rowFor (s.rows[(size_t) c.row].id);
        ASSERT_NE (row, nullptr);
        row->mouseDown (clickAt (*row, row->getLocalBounds().getCentre()));
        EXPECT_EQ (s.list.getSelectedRow(), c.row);
        EXPECT_EQ (view.getViewPositionY(), c.viewAfter);
    }
}
