/*
 * Builds one shortcut list per role, routes key presses and holds the actions behind them. A key
 * press is offered in a fixed order: the visible controller sheet, a focused text field, the
 * visible shortcut sheet, the question mark, then the list for the cached role. Mute and bypass
 * change host parameters through toggleParameter, while solo and A/B call the processor directly.
 */
#include "editor/PluginEditor.h"

#include "processor/dsp/ParameterTable.h"

using SafeEditor = juce::Component::SafePointer<CorvaneSummingAudioProcessorEditor>;

namespace
{
// A plain letter key (no modifiers, no text character), shown as its upper-case letter.
void addLetterKey (moskin7::ui::ShortcutList& list, char letter, const juce::String& action, std::function<void()> callback)
{
    const juce::KeyPress key (letter);
    list.add ({ key }, moskin7::ui::ShortcutList::keyTextFor (key).toUpperCase(), action, std::move (callback));
}
} // namespace

// Rows added with an empty key set and no callback only describe something handled elsewhere, such
// as mouse moves; the question mark is one of them, as keyPressed catches it before the lists. The
// callbacks capture this, so the lists must not be dispatched once the editor is gone.
void CorvaneSummingAudioProcessorEditor::buildShortcutLists()
{
    auto& ch = channelShortcuts;
    ch.addControlRows();
    ch.section = "Corvane Summing: keys";
    addLetterKey (ch, 's', "Solo this Channel in its group", [this] { toggleGroupSolo(); });
    addLetterKey (ch, 'm', "Mute this Channel", [this] { toggleMute(); });
    addLetterKey (ch, 'b', "Toggle bypass", [this] { toggleBypass(); });
    ch.add ({}, "?", "Open this shortcut sheet");

    auto& bus = busShortcuts;
    bus.addControlRows();
    bus.section = "Corvane Summing: Bus strips";
    bus.add ({}, "Drag a fader", "Ride that Channel's trim from the Bus, anchored");
    bus.add ({}, "ALT + wheel on a fader", "0.5 dB a step; SHIFT = 0.1 dB");
    bus.add ({}, "Double-click a fader", "That track's trim to 0 dB");
    bus.add ({}, "Click a trim value", "Type that track's trim");
    bus.add ({}, "Double-click a name", "Rename the track; ENTER commits, ESC cancels");
    bus.add ({}, "Wheel over the strips", "Scroll a group of more than 12 tracks");
    bus.add ({}, "LEFT / RIGHT", "Select a strip; UP / DOWN trims it, SHIFT fine");
    bus.add ({}, "ENTER / F2", "Type the selected trim / rename the track");
    bus.add ({}, "SPACE", "Solo the selected track in its group");
    bus.section = "Corvane Summing: keys";
    addLetterKey (bus, 'a', "Toggle A/B", [this] { toggleAB(); });
    addLetterKey (bus, 'b', "Toggle bypass", [this] { toggleBypass(); });
    bus.add ({}, "?", "Open this shortcut sheet");
}

// Returning true consumes the key; false lets it travel on to whatever else may want it.
bool CorvaneSummingAudioProcessorEditor::keyPressed (const juce::KeyPress& key)
{
    if (controllerSheet != nullptr && controllerSheet->isVisible())
    {
        if (key == juce::KeyPress (juce::KeyPress::escapeKey))
        {
            dismissControllerSheet();
            return true;
        }
        // Swallows the other keys so that no shortcut runs behind the sheet. Tab is let through
        // because the framework uses an unconsumed Tab to move the focus.
        return key.getKeyCode() != juce::KeyPress::tabKey;
    }

    // Letters typed into a field must not solo, mute or bypass, so the shortcuts stand back while
    // one has the focus.
    if (dynamic_cast<juce::TextEditor*> (juce::Component::getCurrentlyFocusedComponent()) != nullptr)
        return false;

    if (shortcutSheet != nullptr && shortcutSheet->isVisible())
    {
        if (key.getKeyCode() == juce::KeyPress::escapeKey)
        {
            shortcutSheet->dismiss();
            return true;
        }
        return false;
    }

    // Tests the character, not the key code, because the question mark sits on different keys in
    // different keyboard layouts.
    if (key.getTextCharacter() == '?')
    {
        showShortcutSheet();
        return true;
    }

    return shortcutsFor (cachedRole).dispatch (key);
}

void CorvaneSummingAudioProcessorEditor::showShortcutSheet()
{
    const SafeEditor safe (this);

    if (view != nullptr && ! view->finishGestures())
        return;

    if (safe == nullptr)
        return;

    // Created on first use and added hidden. The list is passed at each showing, so the sheet
    // follows a change of role.
    if (shortcutSheet == nullptr)
    {
        shortcutSheet = std::make_unique<moskin7::ui::ShortcutSheet>();
        addChildComponent (*shortcutSheet);
    }

    shortcutSheet->showOver (*this, shortcutLook, shortcutsFor (cachedRole));
}

void CorvaneSummingAudioProcessorEditor::buildOptionsMenu (juce::PopupMenu& menu)
{
    // The menu items run later, when the editor may already be deleted, so they hold a SafePointer
    // instead of this.
    const SafeEditor safe (this);
    tooltipHost.addOptionsMenuItems (menu);
    menu.addItem ("Controller...", [safe] {
        if (safe != nullptr)
            safe->openControllerSheet();
    });
    tooltipHost.addKeyboardShortcutsItem (menu, [safe] {
        if (safe != nullptr)
            safe->showShortcutSheet();
    });
}

// Flips a parameter by its normalised value: above 0.5 goes to 0, anything else to 1, so exactly
// 0.5 turns on. The begin and end calls let the host record the flip as one complete gesture. An
// unknown id does nothing.
void CorvaneSummingAudioProcessorEditor::toggleParameter (const juce::String& id)
{
    auto* parameter = processor.parameters.getParameter (id);

    if (parameter == nullptr)
        return;

    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (parameter->getValue() > 0.5f ? 0.0f : 1.0f);
    parameter->endChangeGesture();
}

void CorvaneSummingAudioProcessorEditor::toggleBypass()
{
    toggleParameter (corvane::params::bypass.id);
}

void CorvaneSummingAudioProcessorEditor::toggleMute()
{
    // Asks the processor for the role as it is now, since the key list was picked by cachedRole.
    if (processor.getMode() == CorvaneSummingAudioProcessor::channelRole)
        toggleParameter (corvane::params::mute.id);
}

void CorvaneSummingAudioProcessorEditor::toggleGroupSolo()
{
    if (processor.getMode() == CorvaneSummingAudioProcessor::channelRole)
        processor.setSoloed (! processor.isSoloed());
}

void CorvaneSummingAudioProcessorEditor::toggleAB()
{
    if (processor.getMode() != CorvaneSummingAudioProcessor::busRole)
        return;

    const SafeEditor safe (this);

    // Ends edits in flight before the switch, so that a drag begun on one setting does not carry
    // on into the other. A false result means the view is gone, and the switch is dropped.
    if (view != nullptr && ! view->finishGestures())
        return;

    if (safe != nullptr)
        processor.switchAB (! processor.usingB.load());
}
