/*
 * Builds, lays out and paints the sheet's Input and Window size sections and carries out the
 * choices made there. A device choice is written to the engine's state before the device is
 * opened; a size choice is constrained and fitted to the display before it is applied. Both
 * rebuild methods move keyboard focus away from words that are about to be destroyed, then call
 * layOutAgain(). Focus changes, device calls and resizing may lead to the sheet being deleted, so
 * a SafePointer is checked after them before members are used again.
 */
#include "midi-learn/sheet/ControllerSheet.h"

namespace ostrel::midi
{
namespace
{
// Keeps the device identifier on its button, so a rebuild can find the button again even if the
// device name has changed. The "Off" button has an empty identifier.
const juce::Identifier deviceProperty ("ostrel.controller.device");

juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

// Order counts: the same devices in another order are a change, so the buttons follow the engine's
// order.
bool sameInputs (const juce::Array<juce::MidiDeviceInfo>& a, const juce::Array<juce::MidiDeviceInfo>& b)
{
    if (a.size() != b.size())
        return false;

    for (int i = 0; i < a.size(); ++i)
        if (a[i].name != b[i].name || a[i].identifier != b[i].identifier)
            return false;

    return true;
}
} // namespace

//==============================================================================
void ControllerSheet::rebuildDeviceButtons()
{
    if (engine.getMode() != 1)
        return;

    // The flag matters on the first call with no device connected. Both lists are then empty and
    // equal, and without it the "Off" button would not be created.
    if (devicesBuilt && sameInputs (engine.inputs, knownInputs))
        return;

    const juce::Component::SafePointer<ControllerSheet> self (this);
    juce::String d;

    // If the selection can't be read now, the last known device stays marked.
    if (engine.tryGetSelectedDevice (d))
        shownDevice = d;

    // Buttons to be reused are moved out of this list and leave null behind. The rest stay alive
    // until focus has been moved, and as both lists are locals they survive even if the sheet is
    // deleted meanwhile.
    auto oldButtons = std::move (deviceButtons);
    deviceButtons.clear();
    std::vector<std::unique_ptr<ControllerWord>> newList;
    addDeviceButton ("Off", {}, oldButtons, newList);

    for (const auto& info : engine.inputs)
        addDeviceButton (info.name, info.identifier, oldButtons, newList);

    for (auto& old : oldButtons)
    {
        // A button still in the old list belongs to a device that is gone. Its focus goes to
        // "Off", which is added first and so is at the front.
        if (old != nullptr && holdsFocus (*old))
        {
            newList.front()->grabKeyboardFocus();

            if (self == nullptr)
                return;

            break;
        }
    }

    deviceButtons = std::move (newList);
    oldButtons.clear();
    knownInputs = engine.inputs;
    devicesBuilt = true;
    layOutAgain();

    // The focused button may have a new place in the list after the layout, so it is scrolled back
    // into view.
    for (auto& button : deviceButtons)
    {
        if (holdsFocus (*button))
        {
            scrollIntoView (*button);
            break;
        }
    }
}

ControllerWord* ControllerSheet::addDeviceButton (const juce::String& name, const juce::String& identifier,
                                                  std::vector<std::unique_ptr<ControllerWord>>& oldButtons,
                                                  std::vector<std::unique_ptr<ControllerWord>>& newList)
{
    std::unique_ptr<ControllerWord> button;

    for (auto& old : oldButtons)
    {
        // A moved button is null and can't match twice. If two devices report the same identifier,
        // the second one takes another old button or gets a new one.
        if (old != nullptr && old->getProperties()[deviceProperty].toString() == identifier)
        {
            button = std::move (old);
            break;
        }
    }

    if (button == nullptr)
    {
        button = std::make_unique<ControllerWord> (
            name, utf8 ("DEVICE \xe2\x80\x94 use CC messages from this device; host automation remains available"));
        button->getProperties().set (deviceProperty, identifier);
        button->look = &look;
        button->onClick = [this, identifier] { selectDevice (identifier); };
        deviceBox.addAndMakeVisible (*button);
    }

    // A reused button keeps its click handler, as the identifier is the same, but its name may
    // have changed.
    button->setButtonText (name);
    button->setName (name);
    button->setTitle (name);
    // Without dontSendNotification, marking the current device could act like a click and select
    // it again.
    button->setToggleState (identifier == shownDevice, juce::dontSendNotification);
    newList.push_back (std::move (button));
    return newList.back().get();
}

void ControllerSheet::selectDevice (const juce::String& identifier)
{
    const juce::Component::SafePointer<ControllerSheet> self (this);

    if (engine.getMode() == 1)
    {
        {
            // The lock spans reading, changing and installing, so no other holder of stateLock can
            // change the tree in between. The edit is made on a copy, leaving the live tree
            // untouched until installTree().
            const juce::ScopedLock lock (engine.stateLock);
            auto tree = engine.parameterState.state.getChildWithName (ids::controller).createCopy();

            // With no usable controller tree yet, a new one is made, so that the device property
            // has a node to be stored in.
            if (! isControllerTree (tree))
                tree = writeControllerTree ({});

            tree.setProperty (ids::device, identifier, nullptr);
            engine.installTree (tree, false);
            engine.syncFromState();
        }

        // Opening comes after the lock is released, so a slow device doesn't hold up code waiting
        // for stateLock. It also needs the selection that syncFromState() has just taken over.
        engine.openDevice (engine.getSelectedDevice());
    }

    if (self == nullptr)
        return;

    message.clear();
    // This method runs inside a button's onClick. Posting the refresh lets the click finish first,
    // and the pointer is tested again because the sheet may be gone by then.
    juce::MessageManager::callAsync ([self] {
        if (self != nullptr)
            self->refresh (false);
    });
}

void ControllerSheet::rescan()
{
    const juce::Component::SafePointer<ControllerSheet> self (this);
    engine.rescanDevices();

    if (self == nullptr)
        return;

    rebuildDeviceButtons();

    if (self != nullptr)
        refresh (false);
}

void ControllerSheet::placeDeviceButtons()
{
    const int h = S (28);
    const int bw = std::max (deviceViewport.getWidth() - deviceViewport.getScrollBarThickness() - S (4), 1);

    for (size_t i = 0; i < deviceButtons.size(); ++i)
        deviceButtons[i]->setBounds (0, (int) i * h, bw, h);

    // Keeping the box's own position preserves the scroll offset of the viewport.
    deviceBox.setBounds (deviceBox.getX(), deviceBox.getY(), bw, std::max ((int) deviceButtons.size() * h, 1));
}

int ControllerSheet::layoutInput (int x, int y, int w, int rowCount)
{
    inputHeading = { x, y, w, S (36) };
    // Empty areas tell paintSections() to skip their text, so each pass starts by clearing what
    // the other mode may have set.
    hostMidiArea = noDeviceArea = {};
    const bool deviceMode = engine.getMode() == 1;
    rescanWord.setVisible (deviceMode);
    deviceViewport.setVisible (deviceMode);

    if (! deviceMode)
    {
        hostMidiArea = { x, y + S (36), w, S (28) };
        return hostMidiArea.getBottom();
    }

    const int rw = std::min (w, S (2) + rescanWord.preferredWidth());
    rescanWord.setBounds (x + w - rw, y, rw, std::max (S (18), 0));

    // Shows at most rowCount rows and leaves the others to scrolling: with 5 buttons and a
    // rowCount of 3, the viewport is three rows high. At least one row is kept.
    const int shownRows = std::min (std::max (rowCount, 1), std::max ((int) deviceButtons.size(), 1));
    deviceViewport.setBounds (x, y + S (36), w, shownRows * S (28));
    noDeviceArea = { x, deviceViewport.getBottom(), w, knownInputs.isEmpty() ? S (24) : 0 };
    return noDeviceArea.getBottom();
}

int ControllerSheet::windowSizeRows (int w) const
{
    const int n = (int) windowSizeButtons.size();
    // Allows S (8) between words and S (18) for the percent sign. Unscaled, five words of 30 need
    // 4 * 8 + 18 + 150 = 200, so a width of 190 gives two rows.
    int need = (n - 1) * S (8) + S (18);

    for (auto& [percentage, word] : windowSizeButtons)
        need += word->preferredWidth();

    return n >= 2 && w < need ? 2 : 1;
}

int ControllerSheet::layoutWindowSize (int x, int y, int w)
{
    windowHeading = { x, y, w, S (36) };
    const int y0 = y + S (36), rh = S (28);
    percentArea = {};

    const int n = (int) windowSizeButtons.size();
    const int k = windowSizeRows (w);
    // Rounds up so the first row takes the extra word: 5 words in 2 rows give 3 and 2. The lower
    // limit covers an empty list.
    const int per = std::max ((n + k - 1) / k, 1);

    for (int i = 0; i < k; ++i)
    {
        const int first = i * per, end = std::min ((i + 1) * per, n);
        int gap = 0;

        if (end - first >= 2)
        {
            int sum = 0;

            for (int b = first; b < end; ++b)
                sum += windowSizeButtons[(size_t) b].second->preferredWidth();

            // Spreads the spare width between the words, within S (6) and S (16). Unscaled, three
            // words of 30 in a width of 300 leave (300 - 18 - 90) / 2 = 96, which is cut to 16.
            const int t = (w - S (18) - sum) / (end - first - 1);
            gap = t < S (6) ? S (6) : std::min (t, S (16));
        }

        int cursor = x;

        for (int b = first; b < end; ++b)
        {
            auto& word = *windowSizeButtons[(size_t) b].second;
            word.setBounds (cursor, y0 + i * rh, word.preferredWidth(), rh);
            cursor += word.preferredWidth() + gap;
        }

        // The cursor has already passed the gap after the last word, so that gap is taken off
        // before placing the sign. Only the first row gets one.
        if (i == 0 && end > first)
            percentArea = { cursor - gap + S (6), y0, S (16), rh };
    }

    // Without a status the area has no height, so it takes no space and isn't painted.
    windowStatusArea = { x, y0 + k * rh, w, windowSizeStatus.isNotEmpty() ? S (20) : 0 };
    return windowStatusArea.getBottom();
}

void ControllerSheet::drawSectionHeading (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& text)
{
    if (area.getWidth() < 1 || area.getHeight() < 1)
        return;

    look.drawText (g, text, { area.getX(), area.getY(), area.getWidth(), std::max (S (18), 0) }, labelKind,
                   look.style.mutedText, juce::Justification::centredLeft);
    g.setColour (look.style.lineColour);
    g.fillRect (area.getX(), area.getY() + S (25), area.getWidth(), 1);
}

void ControllerSheet::paintSections (juce::Graphics& g)
{
    const auto& style = look.style;
    const auto positive = [] (juce::Rectangle<int> r) { return r.getWidth() > 0 && r.getHeight() > 0; };

    drawSectionHeading (g, inputHeading, "Input");

    if (positive (hostMidiArea))
        look.drawText (g, "Host MIDI", hostMidiArea, nameKind, style.normalText, juce::Justification::centredLeft);

    if (positive (noDeviceArea))
        look.drawText (g, "No MIDI device connected.", noDeviceArea, noteKind, style.mutedText,
                       juce::Justification::centredLeft);

    drawSectionHeading (g, windowHeading, "Window size");

    if (! windowSizeButtons.empty())
        look.drawText (g, "%", percentArea, noteKind, style.mutedText, juce::Justification::centredLeft);

    if (positive (windowStatusArea))
        look.drawText (g, windowSizeStatus, windowStatusArea, noteKind, style.mutedText,
                       juce::Justification::centredLeft);
}

//==============================================================================
moskin7::ui::EditorSize::Size ControllerSheet::candidateSize (int percentage) const
{
    return { juce::roundToInt (percentage * editorSize.defaultWidth / 100.0),
             juce::roundToInt (percentage * editorSize.defaultHeight / 100.0) };
}

bool ControllerSheet::isNear (moskin7::ui::EditorSize::Size a, moskin7::ui::EditorSize::Size b) noexcept
{
    // One pixel of difference is accepted, so rounding doesn't make equal sizes look different:
    // 675 matches 676, but 674 doesn't.
    return std::abs (a.width - b.width) <= 1 && std::abs (a.height - b.height) <= 1;
}

void ControllerSheet::rebuildWindowSizeButtons()
{
    const juce::Component::SafePointer<ControllerSheet> self (this);
    const auto area = editorSize.getDisplayArea();
    std::vector<int> offered;

    for (const int p : windowSizePercentages)
    {
        const auto wanted = candidateSize (p);
        const auto c = editorSize.constrain (wanted);

        // Offers a percentage only if the editor's limits leave it practically unchanged and it
        // fits the display. If the display area is unknown, only the limits count.
        if (isNear (c, wanted) && (! area || (c.width <= area->width && c.height <= area->height)))
            offered.push_back (p);
    }

    // An unchanged offer keeps the existing words and their focus. The sizes are compared first
    // because std::equal reads as many buttons as there are offered values.
    if (offered.size() == windowSizeButtons.size()
        && std::equal (offered.begin(), offered.end(), windowSizeButtons.begin(),
                       [] (int p, const auto& button) { return p == button.first; }))
        return;

    int focusedPercentage = 0;

    for (auto& [percentage, word] : windowSizeButtons)
        if (holdsFocus (*word))
            focusedPercentage = percentage;

    if (focusedPercentage != 0)
    {
        // Focus waits on the close word while the focused size word is destroyed, and is given
        // back below if the same percentage is still offered.
        closeWord.grabKeyboardFocus();

        if (self == nullptr)
            return;
    }

    windowSizeButtons.clear();

    for (const int p : offered)
    {
        auto word = std::make_unique<ControllerWord> (
            juce::String (p) + "%", utf8 ("WINDOW SIZE \xe2\x80\x94 resize the editor; this machine remembers the size"));
        word->setName (juce::String (p) + "%");
        // The label holds just the number, since paintSections() draws one percent sign for the
        // whole row. The name keeps its own sign.
        word->label = juce::String (p);
        word->look = &look;
        word->onClick = [this, p] { chooseWindowSize (p); };
        body.addAndMakeVisible (*word);
        windowSizeButtons.emplace_back (p, std::move (word));
    }

    layOutAgain();

    if (focusedPercentage != 0)
    {
        for (auto& [percentage, word] : windowSizeButtons)
        {
            if (percentage == focusedPercentage)
            {
                word->grabKeyboardFocus();
                return;
            }
        }

        saveDefaultWord.grabKeyboardFocus();
    }
}

void ControllerSheet::chooseWindowSize (int percentage)
{
    const juce::Component::SafePointer<ControllerSheet> self (this);

    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        const auto c = editorSize.constrain (candidateSize (percentage));
        auto d = c;
        juce::String status;

        if (const auto area = editorSize.getDisplayArea())
        {
            d = editorSize.fitToDisplay (c, *area);

            // If the size is still too large after fitting, the minimum is the limit. A size that
            // was merely changed gets the milder status, and an untouched one leaves the text
            // empty, which clears an earlier message.
            if (d.width > area->width || d.height > area->height)
                status = moskin7::ui::EditorSize::minimumExceedsStatus;
            else if (d != c)
                status = moskin7::ui::EditorSize::fittedStatus;
        }

        // Set before resizing, so code that runs during applySize() already finds the new status.
        editorSize.statusText = status;
        editorSize.applySize (d, true);
    }

    if (self != nullptr)
        updateWindowSizeButtons();
}

void ControllerSheet::updateWindowSizeButtons()
{
    // The status line takes up height only when it has text, so a changed status needs a new
    // layout.
    if (editorSize.statusText != windowSizeStatus)
    {
        windowSizeStatus = editorSize.statusText;
        layOutAgain();
    }

    // Compares with the editor's real size, not the last choice, so a size that had to be fitted
    // may leave no percentage marked.
    const moskin7::ui::EditorSize::Size shown { editorSize.editor.getWidth(), editorSize.editor.getHeight() };

    for (auto& [percentage, word] : windowSizeButtons)
        word->setToggleState (isNear (shown, candidateSize (percentage)), juce::dontSendNotification);
}
} // namespace ostrel::midi
