/*
 * Shows a parameter's value as text and turns clicks, typing, wheel movement and arrow keys into
 * host changes. A typed or reset value goes out as one complete gesture through
 * applyParameterValue, while wheel and arrow steps go to the coalescer. The coalescer's gesture is
 * ended before an edit or a reset begins, so the two kinds do not overlap. Changes come back
 * through the parameter attachment, which updates the shown value. Permission callbacks and host
 * notifications may delete the box, so the methods hold a SafePointer and test it before they
 * touch members again.
 */
#include "ui-toolkit/ParameterValueEntry.h"

#include "ui-toolkit/GlassFonts.h"
#include "ui-toolkit/services/LocaleText.h"

#include <cmath>
#include <limits>

namespace moskin7::ui
{
namespace
{
using SafeBox = juce::Component::SafePointer<ParameterValueEntry>;

constexpr juce::juce_wchar unicodeMinus = 0x2212;
// Kept as a double so a parsed number can be checked before it is narrowed; converting a larger
// double to float would be undefined.
constexpr double largestFloat = 3.4028234663852886e38;

juce::String withAsciiMinus (const juce::String& text)
{
    return text.replaceCharacter (unicodeMinus, '-');
}

// Compares backwards from the last character, ignoring case: "12 DB" ends with "dB" because B
// matches B and D matches d once lowered. Characters above 0xffff must match exactly.
bool endsWithUnit (const juce::String& text, const juce::String& unit)
{
    const int n = text.length(), u = unit.length();

    // Without this, n - i would go below zero for a text shorter than its unit.
    if (u > n)
        return false;

    for (int i = 1; i <= u; ++i)
    {
        auto a = text[n - i], b = unit[u - i];

        if (a != b && (a > 0xffff || b > 0xffff || toLowerChar (a) != toLowerChar (b)))
            return false;
    }

    return true;
}
} // namespace

// With the unit "dB", " 3.5 dB " is trimmed to "3.5 dB", loses its last two characters and the
// space before them, and is parsed as "3.5".
std::optional<float> parseValueText (const juce::String& text, const juce::String& unit)
{
    auto t = text.trim();

    if (unit.isNotEmpty() && endsWithUnit (t, unit))
        t = t.substring (0, t.length() - unit.length()).trimEnd();

    // A text made of the unit alone ends up empty here.
    if (t.isEmpty())
        return std::nullopt;

    const auto parsed = parseClassicNumber (withAsciiMinus (t));

    if (! parsed.has_value() || std::abs (*parsed) > largestFloat)
        return std::nullopt;

    return (float) *parsed;
}

// Snaps first and compares in the normalised 0 to 1 range, so a value that lands on the current
// one opens no gesture. The value is in real units, not normalised.
void applyParameterValue (juce::RangedAudioParameter& parameter, float realValue, SafeBox box)
{
    const auto& r = parameter.getNormalisableRange();
    const float n = r.convertTo0to1 (r.snapToLegalValue (realValue));

    if (juce::approximatelyEqual (n, parameter.getValue()))
        return;

    if (box == nullptr)
        return;

    parameter.beginChangeGesture();

    // Opening the gesture notifies listeners, which may have closed the editor; the value is then
    // left alone.
    if (box != nullptr)
        parameter.setValueNotifyingHost (n);

    // Sent even when the box has gone, because a begun gesture must be matched by an end. Only the
    // parameter is used here, so it has to outlive the box.
    parameter.endChangeGesture();
}

ParameterValueEntry::ParameterValueEntry (juce::RangedAudioParameter& p, juce::String boxName, juce::String tooltip)
    : parameter (p),
      name (std::move (boxName)),
      tooltipText (tooltip),
      value (p.convertFrom0to1 (p.getValue())),
      attachment (p, [this] (float v) {
          // Runs for host automation as well as for changes made here, so the shown value follows
          // the parameter without being set by the edit code.
          value = v;
          repaint();
      })
{
    setName (name);
    setTitle (name);
    setWantsKeyboardFocus (true);
    setTooltip (tooltip);

    // The default text is what the parameter itself would show for the snapped value, limited to
    // 64 characters.
    valueToText = [&p] (float v) {
        const auto& r = p.getNormalisableRange();
        return p.getText (r.convertTo0to1 (r.snapToLegalValue (v)), 64);
    };
    textToValue = [] (const juce::String& t) { return parseValueText (t, {}); };

    editor.setName (name + " exact value");
    editor.setFont (glass::glassFont (14.0f * scale, false));
    editor.setJustification (juce::Justification::centredLeft);
    editor.setSelectAllWhenFocused (true);
    editor.setMultiLine (false);
    editor.setTooltip (tooltipText);

    // The callbacks hold a SafePointer instead of this, since a commit can run owner or host code
    // that deletes the box.
    SafeBox safe (this);
    editor.onReturnKey = [safe] {
        if (safe != nullptr)
            safe->commitEditing();
    };
    editor.onEscapeKey = [safe] {
        if (safe != nullptr)
            safe->cancelEditing();
    };
    editor.onFocusLost = [safe] {
        if (safe != nullptr)
            safe->editorFocusLost();
    };
    editor.onTextChange = [safe] {
        if (safe != nullptr)
            safe->editorTextChanged();
    };

    // Added without being shown; beginEditing makes the editor visible.
    addChildComponent (editor);
    coalescer.setParameter (&parameter);
    attachment.sendInitialUpdate();

    editor.setColour (juce::TextEditor::backgroundColourId, panelColour);
    editor.setColour (juce::TextEditor::textColourId, textColour);
    editor.setColour (juce::TextEditor::outlineColourId, juce::Colour (0x00000000));
    editor.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0x00000000));
    editor.setColour (juce::TextEditor::highlightColourId, accentColour.withAlpha ((juce::uint8) 0x4c));
}

ParameterValueEntry::~ParameterValueEntry()
{
    // Destroying the editor must not commit what it holds.
    editing = false;
    editor.onFocusLost = nullptr;
    // Closes a step gesture that is still open, so the host is not left waiting for its end.
    coalescer.endGesture();
}

// With no callback installed, adjusting is permitted.
bool ParameterValueEntry::allowed()
{
    if (! allowAdjust)
        return true;

    // Calls a copy: if the callback deletes the box, the member function object dies with it, but
    // the one that is running stays alive on the stack.
    auto callback = allowAdjust;
    return callback();
}

// Announces the adjustment through onAdjustStart before asking for permission, so that callback
// can still influence the answer. False also covers a box deleted by either callback.
bool ParameterValueEntry::canAdjust()
{
    SafeBox safe (this);

    if (onAdjustStart)
    {
        auto callback = onAdjustStart;
        callback();
    }

    if (safe == nullptr)
        return false;

    const bool ok = allowed();
    return ok && safe != nullptr;
}

// The layout is redone only if an error was showing, because the mark can take width from the
// editor.
void ParameterValueEntry::clearError()
{
    const bool wasShown = errorShown;
    errorShown = false;
    rejectedText.clear();
    setDescription ({});
    editor.setTooltip (tooltipText);

    if (wasShown)
        resized();
}

void ParameterValueEntry::leaveEditing()
{
    // Must come before the editor is hidden: hiding it can take its focus away, and
    // editorFocusLost would otherwise try to commit the text being dropped.
    editing = false;
    clearError();
    editor.setVisible (false);
    repaint();
}

void ParameterValueEntry::setTextConverters (std::function<juce::String (float)> toText,
                                             std::function<std::optional<float> (const juce::String&)> toValue)
{
    // An open edit is dropped because its start text was made by the old converter and could no
    // longer be compared meaningfully.
    leaveEditing();
    valueToText = std::move (toText);
    textToValue = std::move (toValue);
    repaint();
}

void ParameterValueEntry::setStepSpec (const StepSpec& spec)
{
    SafeBox safe (this);
    // Ends the running gesture first, so steps of the old and the new size do not share one.
    coalescer.endGesture();

    if (safe != nullptr)
        stepSpec = spec;
}

void ParameterValueEntry::beginEditing()
{
    if (! isEnabled() || editing)
        return;

    SafeBox safe (this);

    if (! allowed() || safe == nullptr || ! canAdjust() || safe == nullptr)
        return;

    coalescer.endGesture();

    // Ending the gesture can run host code, so both the permission and the box's existence are
    // checked again before the state changes.
    if (safe == nullptr || ! allowed() || safe == nullptr)
        return;

    clearError();
    editing = true;
    // Remembered so that commitEditing can tell an untouched text from a typed one.
    editStartText = valueToText (value);
    editor.setText (editStartText, false);
    editor.setVisible (true);
    editor.grabKeyboardFocus();
    editor.selectAll();
    repaint();
}

void ParameterValueEntry::cancelEditing()
{
    leaveEditing();
}

// Returns true when the value was accepted or there was nothing to commit. False means that the
// text was rejected, permission was refused or the box has gone; in the first two cases the edit
// stays open.
bool ParameterValueEntry::commitEditing()
{
    if (! editing)
        return true;

    const auto text = editor.getText();

    // Compares text, not numbers, because the text may be rounded: if 0.4567 is shown as "0.46",
    // pressing Return without typing must not change the parameter to 0.46.
    if (text == editStartText)
    {
        cancelEditing();
        return true;
    }

    SafeBox safe (this);

    if (! allowed() || safe == nullptr)
        return false;

    const auto& range = parameter.getNormalisableRange();
    const auto parsed = textToValue ? textToValue (text) : std::optional<float>();

    // The range is tested before snapping, so out-of-range input is rejected, not clamped: with a
    // range of 0 to 10, typing 10.5 is an error and does not become 10.
    if (parsed.has_value() && std::isfinite (*parsed) && *parsed >= range.start && *parsed <= range.end)
    {
        const float v = range.snapToLegalValue (*parsed);
        // Cleared before the editor is hidden, so the focus loss that may follow does not commit a
        // second time.
        editing = false;
        clearError();
        editor.setVisible (false);

        if (v != value || std::isnan (value))
            applyParameterValue (parameter, v, safe);

        if (safe != nullptr)
            repaint();

        return true;
    }

    errorShown = true;
    // Kept so that editorTextChanged can tell a further edit from a notification about this same
    // text.
    rejectedText = text;
    const auto message = "Invalid value. Enter " + valueToText (range.start) + " to " + valueToText (range.end);
    editor.setTooltip (message);
    setDescription (message);
    resized();
    repaint();
    return false;
}

void ParameterValueEntry::editorTextChanged()
{
    // A change notification that arrives while the rejected text is still in place must not wipe
    // the error; typing anything different does.
    if (! (errorShown && editor.getText() == rejectedText))
        clearError();

    repaint();
}

void ParameterValueEntry::editorFocusLost()
{
    SafeBox safe (this);

    // If the text was changed but adjusting is refused, the edit is left open with its text. An
    // unchanged text skips the question, since closing it alters nothing.
    if (editing && editor.getText() != editStartText && ! allowed())
        return;

    if (safe == nullptr || ! editing)
        return;

    // Clicking away from a rejected text drops it rather than keeping the editor open.
    if (! commitEditing() && safe != nullptr)
        cancelEditing();
}

void ParameterValueEntry::endGestureAndRepaint()
{
    SafeBox safe (this);
    coalescer.endGesture();

    if (safe != nullptr)
        repaint();
}

void ParameterValueEntry::mouseExit (const juce::MouseEvent&)
{
    endGestureAndRepaint();
}

void ParameterValueEntry::focusLost (FocusChangeType)
{
    endGestureAndRepaint();
}

void ParameterValueEntry::enablementChanged()
{
    if (isEnabled())
    {
        repaint();
        return;
    }

    SafeBox safe (this);
    // A disabled box keeps neither an open edit nor an open step gesture; the typed text is
    // discarded.
    cancelEditing();
    coalescer.endGesture();

    if (safe != nullptr)
        repaint();
}

void ParameterValueEntry::mouseDown (const juce::MouseEvent& e)
{
    if (! isEnabled() || e.mods.isPopupMenu())
        return;

    SafeBox safe (this);

    if (! allowed() || safe == nullptr)
        return;

    // A click with exactly the host's reset modifiers restores the default; other clicks open the
    // editor.
    if (keyboardModifierFlags (e.mods) == hostModifierKeys().reset)
    {
        if (! canAdjust() || safe == nullptr)
            return;

        // Closes an open edit first, so its text cannot be committed over the default later.
        cancelEditing();
        coalescer.endGesture();

        if (safe == nullptr || ! allowed() || safe == nullptr)
            return;

        // The default is stored normalised, while applyParameterValue expects real units.
        applyParameterValue (parameter, parameter.convertFrom0to1 (parameter.getDefaultValue()), safe);
        return;
    }

    beginEditing();
}

void ParameterValueEntry::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& details)
{
    if (! isEnabled() || editing || e.mods.isAnyMouseButtonDown())
        return;

    SafeBox safe (this);

    if (! allowed() || safe == nullptr)
        return;

    const int n = wheel.takeSteps (details, e.eventTime.toMilliseconds());

    // This movement produced no step, but the coalescer is told that the wheel is still in use.
    if (n == 0)
    {
        coalescer.keepAlive();
        return;
    }

    if (canAdjust() && safe != nullptr)
        coalescer.nudge (n, stepSpec, e.mods.isShiftDown());
}

bool ParameterValueEntry::keyPressed (const juce::KeyPress& key)
{
    if (! isEnabled())
        return false;

    const int code = key.getKeyCode();

    if (code == juce::KeyPress::returnKey && ! editing)
    {
        beginEditing();
        return true;
    }

    if (code == juce::KeyPress::escapeKey && editing)
    {
        cancelEditing();
        return true;
    }

    const auto mods = key.getModifiers().withoutMouseButtons();

    // Only plain or Shift arrows are steps; other combinations are passed on for shortcuts.
    if (! (mods == juce::ModifierKeys() || mods == juce::ModifierKeys (juce::ModifierKeys::shiftModifier)))
        return false;

    int direction = 0;

    if (code == juce::KeyPress::leftKey || code == juce::KeyPress::downKey)
        direction = -1;
    else if (code == juce::KeyPress::upKey || code == juce::KeyPress::rightKey)
        direction = 1;
    else
        return false;

    SafeBox safe (this);

    if (allowed() && safe != nullptr && canAdjust() && safe != nullptr)
        coalescer.nudge (direction, stepSpec, mods.isShiftDown());

    // The arrow counts as handled even when adjusting was refused, so it does not move on to a
    // parent component.
    return true;
}

// At scale 1 and 100 by 40 with a title, the editor sits at x 5, y 18 and is 90 wide and 19 high.
// Without a title, a shown error narrows it by 16 to leave room for the mark.
void ParameterValueEntry::resized()
{
    const float s = scale;
    const int padX = juce::roundToInt (5.0f * s), padY = juce::roundToInt (3.0f * s);
    const int titleRow = showTitle ? juce::roundToInt (15.0f * s) : 0;
    const int x = padX;
    const int y = padY + titleRow;
    int w = getWidth() - 2 * padX;

    if (errorShown && ! showTitle)
        w -= juce::roundToInt (16.0f * s);

    const int h = getHeight() - 2 * padY - titleRow;
    editor.setBounds (x, y, juce::jmax (0, w), juce::jmax (0, h));
}

void ParameterValueEntry::paint (juce::Graphics& g)
{
    const float s = scale;
    // One pixel less than the size, so that a panel starting at 0.5 keeps its outline's centre
    // line inside the component.
    const float w = (float) juce::jmax (0, getWidth() - 1), h = (float) juce::jmax (0, getHeight() - 1);
    // True counts the child editor's focus too, so the outline stays lit while typing.
    const bool focused = hasKeyboardFocus (true);
    const bool enabled = isEnabled();

    if (drawPanel)
    {
        const juce::Rectangle<float> panel (0.5f, 0.5f, w, h);
        g.setColour (panelColour);
        g.fillRoundedRectangle (panel, 4.0f);
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x47));
        g.drawLine (4.5f, 1.5f, w - 3.5f, 1.5f);
        g.setColour (textColour.withAlpha ((juce::uint8) 0x0d));
        g.drawLine (4.5f, h - 0.5f, w - 3.5f, h - 0.5f);

        juce::Colour outline = errorShown ? juce::Colour (0xffff8677)
                               : focused  ? accentColour
                                          : textColour.withAlpha (isMouseOver (true) ? 0.45f : 0.16f);
        g.setColour (outline);
        g.drawRoundedRectangle (panel, 4.0f, (focused || errorShown) ? 1.4f : 1.0f);
    }
    else if (focused || errorShown)
    {
        g.setColour (errorShown ? juce::Colour (0xffff8677) : accentColour.withAlpha ((juce::uint8) 0xcc));
        g.drawRoundedRectangle ({ 2.0f, 2.0f, juce::jmax (0.0f, w - 3.0f), juce::jmax (0.0f, h - 3.0f) }, 3.0f, 1.0f);
    }

    const int padY = juce::roundToInt (4.0f * s), padX = juce::roundToInt (9.0f * s);
    const int tw = juce::jmax (0, getWidth() - 2 * padX), th = juce::jmax (0, getHeight() - 2 * padY);
    const int errorWidth = juce::roundToInt (16.0f * s);
    // Height of the row that holds the error mark: the title row when there is one, otherwise the
    // full height, which puts the mark beside the value.
    int tt = th;
    juce::Rectangle<int> valueArea (padX, padY, tw, th);

    if (showTitle)
    {
        tt = juce::jmin (th, juce::roundToInt (14.0f * s));
        valueArea = { padX, padY + tt, tw, th - tt };

        g.setColour (textColour.withAlpha (enabled ? 0.65f : 0.3f));
        g.setFont (glass::glassFontWithKerning (10.0f * s, 0.06f, false));
        g.drawText (toUpperText (name), padX, padY, errorShown ? tw - errorWidth : tw, tt,
                    juce::Justification::centredLeft, false);
    }

    if (errorShown)
    {
        const int markWidth = juce::jmin (tw, juce::roundToInt (14.0f * s));
        g.setColour (textColour);
        g.setFont (glass::glassFont (12.0f * s, false));
        g.drawText ("!", padX + tw - markWidth, padY, markWidth, tt, juce::Justification::centred, false);
    }

    // While editing, the child editor draws the text, so painting the value as well would show it
    // twice.
    if (! editing && valueToText)
    {
        if (errorShown && ! showTitle)
            valueArea.setWidth (juce::jmax (0, valueArea.getWidth() - errorWidth));

        g.setColour (textColour.withAlpha (enabled ? 1.0f : 0.4f));
        g.setFont (glass::glassFont (14.0f * s, false));
        g.drawText (valueToText (value), valueArea, valueJustification, false);
    }
}
} // namespace moskin7::ui
