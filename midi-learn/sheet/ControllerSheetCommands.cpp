/*
 * Runs the sheet while it is open: closes it on Escape or an outside click, copies engine state
 * into the sheet, and stores or clears the default mapping. timerCallback() calls refresh(), which
 * compares the engine's mappings, learn target, status and device with the values last shown and
 * updates what differs. Calls that can run outside code are followed by a SafePointer test, since
 * the sheet may be deleted during them.
 */
#include "midi-learn/sheet/ControllerSheet.h"

#include "ui-toolkit/services/SharedSettingsFile.h"

namespace ostrel::midi
{
namespace
{
// Order counts: the same mappings in another order compare as different.
bool sameMappings (const std::vector<Mapping>& a, const std::vector<Mapping>& b)
{
    if (a.size() != b.size())
        return false;

    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            return false;

    return true;
}
} // namespace

bool ControllerSheet::holdsFocus (juce::Component& c)
{
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    return focused != nullptr && (focused == &c || c.isParentOf (focused));
}

bool ControllerSheet::keyPressed (const juce::KeyPress& key)
{
    // Escape closes the sheet when no modifier is held. Shift+Escape fails this test, reaches the
    // last line and is consumed without effect.
    if (key.getKeyCode() == juce::KeyPress::escapeKey && key.getModifiers() == juce::ModifierKeys())
    {
        dismiss();
        return true;
    }

    // Tab moves the focus inside the sheet; no other key may reach the editor's shortcuts.
    return key.getKeyCode() != juce::KeyPress::tabKey;
}

void ControllerSheet::mouseDown (const juce::MouseEvent& event)
{
    // An event from a child has a position relative to that child, which cannot be compared with
    // panelArea, so it is ignored.
    if (event.eventComponent == this && ! panelArea.contains (event.getPosition()))
        dismiss();
}

void ControllerSheet::dismiss()
{
    const juce::Component::SafePointer<ControllerSheet> self (this);
    stopTimer();
    engine.cancelLearn();
    setVisible (false);

    if (self == nullptr)
        return;

    editor.grabKeyboardFocus();

    // Tested again because moving the focus can run callbacks. onClose stays last, as it may
    // delete the sheet.
    if (self != nullptr && onClose)
        onClose();
}

void ControllerSheet::refresh (bool force)
{
    const juce::Component::SafePointer<ControllerSheet> self (this);
    // Taken before the rebuild, so that a shownDevice changed by it is noticed below.
    const auto oldDevice = shownDevice;
    rebuildDeviceButtons();

    if (self == nullptr)
        return;

    bool deviceChanged = oldDevice != shownDevice;
    juce::String d;

    if (engine.getMode() == 1 && engine.tryGetSelectedDevice (d) && d != shownDevice)
    {
        deviceChanged = true;
        shownDevice = d;

        for (auto& button : deviceButtons)
            button->setToggleState (button->getProperties()["ostrel.controller.device"].toString() == d,
                                    juce::dontSendNotification);
    }

    std::vector<Mapping> current;
    bool got = false;

    {
        // Trying the lock keeps the message thread from waiting. If it is taken, got stays false,
        // mappings keeps its old contents, and a later call finds the difference.
        const juce::ScopedTryLock lock (engine.stateLock);

        if (lock.isLocked())
        {
            current = engine.getMappings();
            got = true;
        }
    }

    const auto target = engine.learnTarget;
    const auto status = engine.status;
    const bool mappingsChanged = got && ! sameMappings (current, mappings);
    const bool targetChanged = target != shownLearnTarget;
    // A new learn target takes over the selection; otherwise the present one is kept. The id is
    // copied here because selectedId may be cleared before selectControl() runs below.
    const auto focusId = targetChanged && target.isNotEmpty() ? target : selectedId;

    if (force || mappingsChanged)
    {
        if (got)
            mappings = std::move (current);

        if (mappingsChanged)
        {
            selectedId.clear();
            list.deselectAllRows();
            setEditorEnabled (false);
        }

        applySearch();

        if (self == nullptr)
            return;

        if (selectedId.isNotEmpty() && findMapping (selectedId) == nullptr)
            setEditorEnabled (false);
    }

    // Must be set before the layout and the row update, since layoutMapping() and
    // refreshComponentForRow() both read it.
    shownLearnTarget = target;

    if (targetChanged)
    {
        layOutAgain();
        list.updateContent();
    }
    else if (deviceChanged)
    {
        list.updateContent();
    }

    if (force || mappingsChanged || targetChanged)
    {
        if (focusId.isNotEmpty())
            selectControl (focusId);

        if (self == nullptr)
            return;
    }
    else if (! deviceChanged && status == shownStatus)
    {
        // Nothing shown has changed, so a timer tick ends without a repaint.
        return;
    }

    shownStatus = status;
    repaint();
    body.repaint();
    list.repaint();
}

void ControllerSheet::timerCallback()
{
    const juce::Component::SafePointer<ControllerSheet> self (this);
    refresh (false);

    if (self == nullptr)
        return;

    rebuildWindowSizeButtons();

    if (self != nullptr)
        updateWindowSizeButtons();
}

void ControllerSheet::cancelLearning()
{
    engine.cancelLearn();
    refresh (false);
}

void ControllerSheet::saveDefault()
{
    const auto tree = writeControllerTree (engine.getMappings());
    juce::String text;

    if (auto xml = tree.createXml())
        text = xml->toString();

    const bool ok = moskin7::ui::sharedSettingsFile()->setValue (engine.defaultSettingsKey(), text);
    engine.status = ok ? "Default saved for new instances" : "Could not save default - please try again";
    // message belongs to the sheet and outranks the engine's status in statusText().
    message = ok ? juce::String ("Saved as the default for new instances.") : engine.status;
    hasDefault = engine.hasDefaultMappings();
    layOutAgain();
}

void ControllerSheet::clearDefault()
{
    const juce::Component::SafePointer<ControllerSheet> self (this);
    const bool ok = moskin7::ui::sharedSettingsFile()->setValue (engine.defaultSettingsKey(), juce::String());
    engine.status = ok ? "Default cleared" : "Could not clear default - please try again";
    message = ok ? juce::String ("New instances start with nothing mapped.") : engine.status;

    // The layout below hides this word once hasDefault is false, so the focus is moved away first.
    if (holdsFocus (clearDefaultWord))
        closeWord.grabKeyboardFocus();

    if (self == nullptr)
        return;

    hasDefault = engine.hasDefaultMappings();
    layOutAgain();
}

void ControllerSheet::scrollIntoView (juce::Component& c)
{
    if (! body.isParentOf (&c))
        return;

    // Moves the view as little as needed. With top 100 and height 200, an item from 280 to 320
    // gives 320 - 200 = 120; an item already in view leaves 100.
    const auto scrollRule = [] (juce::Rectangle<int> r, int top, int height) {
        if (r.getY() < top)
            return r.getY();

        if (r.getBottom() > top + height)
            return r.getBottom() - height;

        return top;
    };

    // The inner viewport scrolls first, because that moves the component within body and the area
    // for the outer viewport is measured afterwards.
    if (deviceBox.isParentOf (&c))
    {
        const auto r = deviceBox.getLocalArea (&c, c.getLocalBounds());
        const auto pos = deviceViewport.getViewPosition();
        deviceViewport.setViewPosition (pos.x, scrollRule (r, pos.y, deviceViewport.getViewHeight()));
    }

    auto r = body.getLocalArea (&c, c.getLocalBounds());

    for (auto& [percentage, word] : windowSizeButtons)
        if (word.get() == &c && windowStatusArea.getWidth() > 0 && windowStatusArea.getHeight() > 0)
            r = r.getUnion (windowStatusArea);

    viewport.setViewPosition (0, scrollRule (r, viewport.getViewPositionY(), viewport.getViewHeight()));
}
} // namespace ostrel::midi
