/*
 * Holds the list of shortcuts and shows it as a sheet laid over a parent component. ShortcutList
 * both describes the rows and runs their callbacks when a key arrives, so the guide and the
 * behaviour come from the same data. ShortcutSheet leaves layout and drawing to an installed look:
 * relayout asks it for the card, the viewport and the positioned items, and ListComponent then
 * paints those items inside the viewport. The look must be set before anything can be laid out or
 * drawn.
 */
#include "ui-toolkit/ShortcutSheet.h"

#include "ui-toolkit/services/LocaleText.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <iterator>

namespace moskin7::ui
{
// The row takes whichever section is current at the time of the call, so the section has to be set
// before its rows are added.
void ShortcutList::add (juce::Array<juce::KeyPress> keys, const juce::String& keyText, const juce::String& action,
                        std::function<void()> callback)
{
    rows.push_back ({ keyText, action, section, std::move (keys), std::move (callback) });
}

// Builds the text from modifiers first and the key last: Ctrl and Shift with the letter s give
// "CTRL SHIFT S".
juce::String ShortcutList::keyTextFor (const juce::KeyPress& key)
{
    juce::StringArray tokens;
    const auto mods = key.getModifiers();

    if (mods.isCtrlDown())
        tokens.add ("CTRL");
    if (mods.isAltDown())
        tokens.add ("ALT");
    if (mods.isShiftDown())
        tokens.add ("SHIFT");

    static const std::pair<int, const char*> named[] = {
        { juce::KeyPress::backspaceKey, "DELETE" },
        { juce::KeyPress::deleteKey, "DELETE" },
        { juce::KeyPress::tabKey, "TAB" },
        { juce::KeyPress::returnKey, "ENTER" },
        { juce::KeyPress::escapeKey, "ESC" },
        { juce::KeyPress::spaceKey, "SPACE" },
        { juce::KeyPress::leftKey, "LEFT" },
        { juce::KeyPress::upKey, "UP" },
        { juce::KeyPress::rightKey, "RIGHT" },
        { juce::KeyPress::downKey, "DOWN" },
    };

    const int code = key.getKeyCode();
    const auto character = key.getTextCharacter();
    // The named keys are looked up first, because some of them, such as Return and Tab, also carry
    // a text character. After that a printable character is preferred, then a key code from 33 to
    // 126 taken as a character, and last the framework's own description.
    const auto found = std::find_if (std::begin (named), std::end (named), [code] (const auto& n) { return n.first == code; });

    if (found != std::end (named))
        tokens.add (found->second);
    else if (character >= 33)
        tokens.add (juce::String::charToString (toUpperChar (character))); // letters shown as on the key cap
    else if (code < 33 || code > 126)
        tokens.add (key.getTextDescription());
    else
        tokens.add (juce::String::charToString (static_cast<juce::juce_wchar> (code)));

    return tokens.joinIntoString (" ");
}

void ShortcutList::addKey (const juce::KeyPress& key, const juce::String& action, std::function<void()> callback)
{
    add ({ key }, keyTextFor (key), action, std::move (callback));
}

// These rows only inform: they have no keys or callback, so dispatch passes over them. The section
// stays at "CONTROLS" afterwards, so a caller adding more rows must set its own.
void ShortcutList::addControlRows()
{
    const bool proTools = juce::PluginHostType().isProTools();

    section = "CONTROLS";
    add ({}, "Drag", "Adjust");
    add ({}, proTools ? "CMD + drag" : "SHIFT + drag", "Fine adjust, 10x finer");
    add ({}, "Wheel", "Step on the parameter grid");
    add ({}, "SHIFT + wheel", "Fine steps");
    add ({}, "Double-click", "Reset to default; value box: type an exact value");
    add ({}, proTools ? "ALT + click" : "CMD + click", "Reset to default");
    add ({}, "ARROWS", "Nudge one grid step; SHIFT = fine");
}

// The first row that has a callback and contains the key wins; later rows with the same key are
// not reached. False lets the caller pass the key on.
bool ShortcutList::dispatch (const juce::KeyPress& key) const
{
    for (const auto& row : rows)
    {
        if (row.callback && row.keys.contains (key))
        {
            row.callback();
            return true;
        }
    }

    return false;
}

void ShortcutSheet::ListComponent::paint (juce::Graphics& g)
{
    if (look == nullptr)
        return;

    const auto clip = g.getClipBounds();

    for (const auto& item : items)
    {
        const juce::Rectangle<int> bounds (item.x, item.y, item.width, item.height);

        // Skips empty items and those outside the area being repainted, so scrolling does not draw
        // the whole list.
        if (item.width <= 0 || item.height <= 0 || ! bounds.intersects (clip))
            continue;

        // A negative row number marks a section heading; the check against the row count below
        // keeps an item from indexing past the rows.
        if (item.row < 0)
            look->drawSectionHeading (g, bounds.toFloat(), item.title, item.firstInColumn);
        else if (item.row < static_cast<int> (rows.size()))
            look->drawRow (g, bounds, item.keyColumnWidth, rows[static_cast<size_t> (item.row)]);
    }
}

ShortcutSheet::ShortcutSheet()
{
    setTitle ("Keyboard shortcuts");
    setDescription ("The plugin's shortcut and gesture guide");
    setWantsKeyboardFocus (true);
    setTooltip (juce::String::fromUTF8 ("KEYBOARD SHORTCUTS \xe2\x80\x94 gesture and key guide; Esc or click outside closes"));

    addAndMakeVisible (viewport);
    // False leaves ownership with this class, because the list is a member and the viewport must
    // not delete it.
    viewport.setViewedComponent (&list, false);
    viewport.setScrollBarsShown (true, false, false, false);
    viewport.setScrollBarThickness (8);

    auto& bar = viewport.getVerticalScrollBar();
    bar.setColour (juce::ScrollBar::thumbColourId, juce::Colour (0xff4e555f));
    bar.setColour (juce::ScrollBar::trackColourId, juce::Colours::transparentBlack);
    bar.setColour (juce::ScrollBar::backgroundColourId, juce::Colours::transparentBlack);
}

ShortcutSheet::~ShortcutSheet()
{
    // Detaches the list before the members are destroyed, so the viewport does not refer to a
    // component that has gone.
    viewport.setViewedComponent (nullptr, false);
}

void ShortcutSheet::setLook (std::shared_ptr<ShortcutSheetLook> newLook)
{
    if (newLook != look)
    {
        look = std::move (newLook);
        // A plain pointer, valid because the shared pointer beside it keeps the look alive; the
        // two must change together.
        list.look = look.get();

        if (look != nullptr)
        {
            auto& bar = viewport.getVerticalScrollBar();
            look->styleScrollBar (bar);
            const int thickness = look->getScrollBarThickness();
            viewport.setScrollBarThickness (thickness > 0 ? thickness : getLookAndFeel().getDefaultScrollbarWidth());
        }
    }

    // Before the sheet has a size there is nothing to arrange; resized does it once bounds are
    // set.
    if (getWidth() > 0)
        relayout();

    repaint();
}

void ShortcutSheet::setRows (const ShortcutList& shortcuts)
{
    // Copies the rows, so later changes to the caller's list appear only after another call.
    list.rows = shortcuts.rows;

    if (getWidth() > 0)
        relayout();
}

void ShortcutSheet::dismiss()
{
    // Hidden first, so onDismiss already finds the sheet out of view.
    setVisible (false);

    if (onDismiss)
        onDismiss();
}

// The look goes in first because both the bounds and the rows trigger a layout that needs it.
// Focus is requested last, as a component that is not showing cannot take it.
void ShortcutSheet::showOver (juce::Component& parent, std::shared_ptr<ShortcutSheetLook> newLook, const ShortcutList& shortcuts)
{
    if (getParentComponent() != &parent)
        parent.addChildComponent (this);

    setLook (std::move (newLook));
    setBounds (parent.getLocalBounds());
    setRows (shortcuts);
    setVisible (true);
    toFront (true);
    grabKeyboardFocus();
}

void ShortcutSheet::mouseDown (const juce::MouseEvent& e)
{
    // Converted to the sheet's coordinates, the ones cardBounds uses, before testing for a click
    // outside the card.
    const auto p = e.getEventRelativeTo (this).getPosition();

    if (! cardBounds.contains (p))
        dismiss();
}

bool ShortcutSheet::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress (juce::KeyPress::escapeKey))
    {
        dismiss();
        return true;
    }

    return false;
}

void ShortcutSheet::parentSizeChanged()
{
    if (auto* parent = getParentComponent())
        setBounds (0, 0, parent->getWidth(), parent->getHeight());
}

void ShortcutSheet::resized()
{
    relayout();
}

void ShortcutSheet::relayout()
{
    // Without a look there is nothing to lay out; the owner installs one before showing.
    if (look == nullptr)
        return;

    auto layout = look->layoutRows (getLocalBounds(), list.rows);
    cardBounds = layout.card;
    // The items refer to rows by index, so they must be laid out again whenever the rows change.
    list.items = std::move (layout.items);
    viewport.setBounds (layout.viewport);
    list.setSize (layout.listWidth, layout.listHeight);
    // Setting the same size again repaints nothing, yet the items may differ.
    list.repaint();
}

void ShortcutSheet::paint (juce::Graphics& g)
{
    if (look != nullptr)
        look->drawSheet (g, getLocalBounds(), cardBounds);
}

// Runs after the viewport has been drawn, which lets the look cover rows cut off by scrolling.
void ShortcutSheet::paintOverChildren (juce::Graphics& g)
{
    if (look == nullptr)
        return;

    const juce::Rectangle<int> view (viewport.getX(), viewport.getY(), std::max (0, list.getWidth()), viewport.getHeight());
    look->coverPartialRows (g, cardBounds, view, viewport.getViewPositionY(), list.getHeight());
}
} // namespace moskin7::ui
