/*
 * Builds the list of controls, edits the mapping of the selected one, and lays out and paints
 * both. applySearch() filters controls into rows, each with a copy of its mapping, and
 * refreshComponentForRow() copies a row into its component. Edits, learning and removal go to the
 * engine first and come back through refresh(), which replaces mappings and rebuilds the rows.
 * selectControl() then loads the fields, and its note is cleared on the way. Calls that can run
 * outside code are followed by a SafePointer test before members are used again.
 */
#include "midi-learn/sheet/ControllerSheet.h"

namespace ostrel::midi
{
namespace
{
// The plain String constructor expects ASCII, so text with dashes has to be decoded as UTF-8.
juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

// paintMappingPart() compares the note with this text to choose its colour.
const juce::String updatedNote ("Mapping updated.");

// Not empty, with a digit, only digits and points, and at most one point.
bool isNumberText (const juce::String& text)
{
    // "." fails for want of a digit, "-5" for its sign, and "1.2.3" because its first and last
    // points differ. Without a point both searches return -1, which counts as equal.
    return text.isNotEmpty() && text.containsAnyOf ("0123456789") && text.containsOnly ("0123456789.")
           && text.indexOfChar ('.') == text.lastIndexOfChar ('.');
}

juce::String oneDecimal (float percent) { return juce::String (percent, 1); }
} // namespace

//==============================================================================
const Mapping* ControllerSheet::findMapping (const juce::String& parameterId) const
{
    // The result points into mappings and is valid until refresh() replaces that vector. Null
    // means the control has no mapping.
    for (const auto& m : mappings)
        if (m.parameter == parameterId)
            return &m;

    return nullptr;
}

juce::String ControllerSheet::nameOf (const juce::String& parameterId) const
{
    // Searches the rows shown, not all controls, so a control hidden by the search gives an empty
    // name.
    for (const auto& r : rows)
        if (r.id == parameterId)
            return r.name;

    return {};
}

bool ControllerSheet::isBooleanParameter (const juce::String& parameterId) const
{
    auto* parameter = engine.parameterState.getParameter (parameterId);
    // An id the engine does not know counts as not boolean, which keeps the toggle option off.
    return parameter != nullptr && parameter->isBoolean();
}

juce::String ControllerSheet::formatPercent (float value)
{
    auto text = juce::String (value * 100.0f, 1);
    // 0.5 becomes "50.0" and then "50"; 0.125 stays "12.5".
    return text.endsWith (".0") ? text.dropLastCharacters (2) : text;
}

void ControllerSheet::applySearch()
{
    const juce::Component::SafePointer<ControllerSheet> self (this);
    // The selection is dropped while the rows are rebuilt, because row numbers change meaning, and
    // is restored from this copy at the end.
    const auto keep = selectedId;
    selectedId.clear();
    list.deselectAllRows();
    setEditorEnabled (false);
    rows.clear();

    const auto q = searchField.getText().trim();

    for (const auto& [id, name] : controls)
    {
        // A control stays if the text occurs in its name or its id, ignoring case. An empty search
        // keeps all of them.
        if (q.isNotEmpty() && ! name.containsIgnoreCase (q) && ! id.containsIgnoreCase (q))
            continue;

        RowRecord record;
        record.id = id;
        record.name = name;

        if (const auto* m = findMapping (id))
        {
            record.hasMapping = true;
            // Stored by value, so the row stays usable when mappings is replaced.
            record.mapping = *m;
        }

        rows.push_back (std::move (record));
    }

    // Mapped controls come first, then both groups go by name without regard to case. Equal names
    // keep their order from controls. This leaves a single border between the groups, where
    // refreshComponentForRow() puts the separator.
    std::stable_sort (rows.begin(), rows.end(), [] (const RowRecord& a, const RowRecord& b) {
        if (a.hasMapping != b.hasMapping)
            return a.hasMapping;

        return a.name.compareIgnoreCase (b.name) < 0;
    });

    list.updateContent();

    // The height of the one column layout depends on the number of rows.
    if (! wide)
        layOutAgain();

    // If the search has filtered the control out, selectControl() finds no row and leaves nothing
    // selected.
    if (keep.isNotEmpty())
        selectControl (keep);

    if (self != nullptr)
        repaint();
}

void ControllerSheet::selectControl (const juce::String& id)
{
    const juce::Component::SafePointer<ControllerSheet> self (this);
    const auto found = std::find_if (rows.begin(), rows.end(), [&] (const RowRecord& r) { return r.id == id; });

    if (found == rows.end())
    {
        // An id without a row ends here with no selection and a disabled editor, so the fields
        // cannot be applied to a control that is not listed.
        selectedId.clear();
        list.deselectAllRows();
        setEditorEnabled (false);
        note.clear();
        list.updateContent();
        repaint();
        return;
    }

    // Set before the list is touched: selectRow() leads to selectedRowsChanged(), which sees the
    // same id and stops instead of calling back here. setEditorEnabled() also reads it to decide
    // on the toggle option.
    selectedId = id;
    const auto* m = findMapping (id);
    setEditorEnabled (m != nullptr);
    note.clear();

    if (m != nullptr)
    {
        // Passing false sends no change message, so loading a mapping is not taken for typing.
        ccField.setText (juce::String (m->cc), false);
        channelField.setText (juce::String (m->channel), false);
        // The range is stored as a fraction and shown in percent: 0.25 appears as 25.0.
        fromField.setText (oneDecimal (m->min * 100.0f), false);
        toField.setText (oneDecimal (m->max * 100.0f), false);
        word14.setToggleState (m->highResolution, juce::dontSendNotification);
        toggleWord.setToggleState (m->toggle, juce::dontSendNotification);

        // Runs after the toggle state is loaded, since that state decides whether the range and
        // 14-bit choice can be edited.
        if (! updateMappingEditor())
            return;
    }

    const int index = (int) std::distance (rows.begin(), found);

    // Selected where it stands: the list's own selection would page a row at the bottom
    // edge up to the top, moving another row under the pointer. A row partly hidden is
    // scrolled into view as little as needed.
    if (list.getSelectedRow() != index)
        list.selectRow (index, true);

    if (self == nullptr)
        return;

    list.scrollToEnsureRowIsOnscreen (index);
    list.updateContent();

    // In one column the list shows all its rows at full height, so its own scrolling has no effect
    // and the outer viewport must move instead.
    if (! wide)
    {
        // With the list at 200 and rows of 32, row 5 starts at 200 + 5 * 32 = 360. A view from 0
        // to 300 then moves to 360 + 32 - 300 = 92, which puts the row at the bottom edge.
        const int top = list.getY() + index * list.getRowHeight();
        const int viewTop = viewport.getViewPositionY(), viewHeight = viewport.getViewHeight();

        if (top < viewTop)
            viewport.setViewPosition (0, top);
        else if (top + list.getRowHeight() > viewTop + viewHeight)
            viewport.setViewPosition (0, top + list.getRowHeight() - viewHeight);
    }

    repaint();
}

void ControllerSheet::setEditorEnabled (bool on)
{
    // The casts give the list one element type. word7 and followWord are left out because
    // syncPairButtons() derives their state from their partners.
    for (juce::Component* c : { (juce::Component*) &ccField, (juce::Component*) &channelField,
                                (juce::Component*) &fromField, (juce::Component*) &toField,
                                (juce::Component*) &word14, (juce::Component*) &applyWord })
        c->setEnabled (on);

    // Toggling is offered for boolean parameters; others keep it disabled even when they have a
    // mapping.
    toggleWord.setEnabled (on && isBooleanParameter (selectedId));
    layOutAgain();
}

bool ControllerSheet::updateMappingEditor()
{
    const juce::Component::SafePointer<ControllerSheet> self (this);
    // applyWord is enabled exactly when setEditorEnabled() was last given true, so it serves as
    // the sign that a mapping is being edited. With toggle on, range and 14-bit do not apply.
    const bool f = applyWord.isEnabled() && ! toggleWord.getToggleState();

    for (juce::Component* c : { (juce::Component*) &fromField, (juce::Component*) &toField, (juce::Component*) &word14 })
    {
        // The focus leaves a control before it is disabled, and goes to closeWord. That change can
        // run callbacks, hence the test after it.
        if (! f && c->hasKeyboardFocus (true))
        {
            closeWord.grabKeyboardFocus();

            if (self == nullptr)
                return false;
        }

        c->setEnabled (f);
    }

    layOutAgain();
    // False tells the caller that the sheet is gone and no member may be used.
    return self != nullptr;
}

void ControllerSheet::syncPairButtons()
{
    // word7 and followWord hold no choice of their own: they show the opposite of word14 and
    // toggleWord. Code that reads the choice uses those two.
    word7.setToggleState (! word14.getToggleState(), juce::dontSendNotification);
    word7.setEnabled (word14.isEnabled());
    followWord.setToggleState (! toggleWord.getToggleState(), juce::dontSendNotification);
    followWord.setEnabled (toggleWord.isEnabled());
}

juce::String ControllerSheet::editorNote() const
{
    // A note set by applyEdits() outranks the standing explanation of toggle. layoutMapping()
    // gives the note area a height only if this text is not empty, so a changed note needs a new
    // layout.
    if (note.isNotEmpty())
        return note;

    if (applyWord.isEnabled() && toggleWord.getToggleState())
        return "Toggle switches Off/On once per press; range is unused.\n7-bit only. Release does not switch.";

    return {};
}

void ControllerSheet::applyEdits()
{
    const juce::Component::SafePointer<ControllerSheet> self (this);
    const auto* existing = findMapping (selectedId);

    if (existing == nullptr)
        return;

    const auto old = *existing;
    const bool toggle = toggleWord.getToggleState();
    const auto ccText = ccField.getText(), channelText = channelField.getText();
    const auto fromText = fromField.getText(), toText = toField.getText();

    // The range fields are checked only without toggle, as they are not read otherwise. "12.5" as
    // a CC passes here and is turned down by the next test, which has the more fitting message.
    if (! isNumberText (ccText) || ! isNumberText (channelText)
        || (! toggle && (! isNumberText (fromText) || ! isNumberText (toText))))
    {
        note = "Enter a number in each field.";
        layOutAgain();
        return;
    }

    if (! ccText.containsOnly ("0123456789") || ! channelText.containsOnly ("0123456789"))
    {
        note = "CC and channel must be whole numbers.";
        layOutAgain();
        return;
    }

    Mapping m;
    m.parameter = selectedId;
    m.cc = ccText.getIntValue();
    m.channel = channelText.getIntValue();
    // A toggle mapping keeps its stored range, so the old values are there again when toggle is
    // switched off. Otherwise percent becomes a fraction: "25" gives 0.25.
    m.min = toggle ? old.min : (float) fromText.getDoubleValue() / 100.0f;
    m.max = toggle ? old.max : (float) toText.getDoubleValue() / 100.0f;
    m.highResolution = word14.getToggleState();
    m.toggle = toggle;

    // The limits of CC and channel are not tested in this method. A false result from the engine
    // leads to the note about usable numbers.
    const bool ok = engine.setMapping (m);

    if (self == nullptr)
        return;

    if (ok)
    {
        note = updatedNote;
        message.clear();
        // Brings the accepted mapping from the engine into mappings and rows.
        refresh (false);

        if (self == nullptr)
            return;

        // Uses the id from m, because refresh() may have moved the selection to a new learn
        // target.
        selectControl (m.parameter);

        if (self == nullptr)
            return;

        // selectControl() clears the note, so it is set once more.
        note = updatedNote;
    }
    else
    {
        // The literal is split after each dash because a hex escape takes in all hex digits that
        // follow: "\x93" directly before "31" would be read as one longer escape.
        note = utf8 ("Not a usable CC. 14-bit needs 0\xe2\x80\x93"
                     "31;\n6, 38, 96\xe2\x80\x93"
                     "101 and "
                     "120\xe2\x80\x93"
                     "127 are reserved.");
    }

    // The note area must gain or lose its height to match the note.
    layOutAgain();
}

void ControllerSheet::learn (const juce::String& id)
{
    const juce::Component::SafePointer<ControllerSheet> self (this);
    engine.beginLearn (id);

    if (self == nullptr)
        return;

    // An old message would hide the engine's learn status in statusText().
    message.clear();
    // Takes over the new learn target at once instead of at the next timer tick; layoutMapping()
    // then hides the editor while learning lasts.
    refresh (false);

    if (self != nullptr)
        selectControl (id);
}

void ControllerSheet::removeMapping (const juce::String& id)
{
    const juce::Component::SafePointer<ControllerSheet> self (this);

    {
        // Held from reading the mappings to installing the shorter list, so that a change made
        // under the same lock cannot fall in between and be lost. The block ends before refresh(),
        // which tries this lock itself.
        const juce::ScopedLock lock (engine.stateLock);
        auto remaining = engine.getMappings();
        // Drops each mapping with this id. If there is none, the same set is installed again.
        remaining.erase (std::remove_if (remaining.begin(), remaining.end(),
                                         [&] (const Mapping& m) { return m.parameter == id; }),
                         remaining.end());

        engine.installTree (writeControllerTree (remaining), true);

        // Learning for the removed control ends too; learning for another control goes on.
        if (engine.learnTarget == id)
            engine.learnTarget.clear();

        engine.syncFromState();

        // The status is replaced only if no learning is under way and the binding is really gone,
        // so the text of a running learn is kept.
        if (engine.learnTarget.isEmpty() && ! engine.hasBindingFor (id))
            engine.status = "Mapping removed";
    }

    if (self == nullptr)
        return;

    message.clear();
    refresh (false);
}

//==============================================================================
juce::String ControllerSheet::statusText() const
{
    // A message from the sheet's own commands comes first and stays until it is cleared, for
    // example by the next learn or removal.
    if (message.isNotEmpty())
        return message;

    // statusLine() compares with the text "Device off." letter by letter, so both places must
    // change together.
    if (engine.getMode() == 1 && shownDevice.isEmpty())
        return engine.inputs.isEmpty() ? "Device off." : "Device off. Choose a device to learn from it.";

    return shownStatus;
}

bool ControllerSheet::isStatusActive() const
{
    if (engine.getMode() == 1 && shownDevice.isEmpty())
        return false;

    // Depends on how the engine words its status: a different beginning there would turn the
    // signal dot off here.
    return shownLearnTarget.isNotEmpty() || shownStatus.startsWith ("Receiving") || shownStatus.startsWith ("Bound");
}

void ControllerSheet::layoutList (juce::Rectangle<int> area, bool inset, bool withSearch)
{
    int x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    const int i = inset ? S (12) : 0;

    if (withSearch)
    {
        // The parts are taken from the top, and each is limited to the height still left, so a
        // short area gives parts of zero height and not negative ones.
        const int sh = std::min (h, S (32));
        searchField.setBounds (x, y, std::max (w - i, 0), sh);
        h -= sh;
        const int g = std::min (h, S (14));
        h -= g;
        y += sh + g;
    }
    else
    {
        // The width is kept although the field has no height, because the columns below are
        // measured from it.
        searchField.setBounds (x, y, std::max (w - i, 0), 0);
    }

    const int lw = std::max (w - i, 0);
    headArea = { x, y, lw, std::min (h, S (24)) };
    h -= headArea.getHeight();

    const int fh = std::min (h, S (40));
    footArea = { x, y + headArea.getHeight() + h - fh, lw, fh };

    const int rowHeight = std::max (list.getRowHeight(), 1);
    // The height is cut to whole rows. 300 pixels with rows of 32 give 300 - 300 % 32 = 288, so no
    // row is cut off at the bottom.
    list.setBounds (x, y + headArea.getHeight(), w, std::max ((h - fh) - (h - fh) % rowHeight, 0));

    const int L = searchField.getWidth();
    buttonWidth = button2Width = S (64);
    buttonX = L - S (12) - 2 * S (64);
    nameX = S (14);
    rangeWidth = S (92);
    // The space left for the name. It reads the members afresh on each call, so the second test
    // below sees a range column that was just dropped.
    const auto room = [this] { return buttonX - nameX - rangeWidth - S (44) - S (60) - S (10); };

    // The range column goes first, and the buttons shrink only if that is not enough. If S()
    // returned its argument, L = 460 would give buttonX = 320 and a room of 100, below 120;
    // without the 92 of the range it would be 192, and the buttons would keep their width.
    if (room() < S (120))
        rangeWidth = 0;

    if (room() < S (120))
    {
        buttonWidth = button2Width = S (56);
        buttonX = L - S (12) - 2 * S (56);
    }

    // Columns are placed from right to left, starting at the buttons. With rangeWidth 0 the range
    // column collapses onto the buttons' edge and paintListPart() leaves out its head.
    rangeX = buttonX - rangeWidth;
    chX = rangeX - S (44);
    ccX = chX - S (60);
    nameWidth = std::max (ccX - nameX - S (10), S (40));

    // The column positions belong to the sheet. A row whose own bounds stay the same gets no
    // resize from the framework, so it is told here.
    for (int r = 0; r < (int) rows.size(); ++r)
        if (auto* row = list.getComponentForRowNumber (r))
            row->resized();

    // The foot is filled from the right: a is the width still free, and the status text receives
    // what remains.
    int a = std::max (footArea.getWidth() - S (12), 0);
    const int rowY = footArea.getY() + 1, rowH = std::max (fh - 1, 0);
    clearDefaultWord.setVisible (hasDefault);

    if (hasDefault)
    {
        const int cw = std::min (a, S (2) + clearDefaultWord.preferredWidth());
        a -= cw;
        clearDefaultWord.setBounds (footArea.getX() + a, rowY, cw, rowH);
        a -= std::min (a, S (20));
    }

    // With nothing mapped there is nothing to save, so the word gives its space to the status
    // text.
    saveDefaultWord.setEnabled (! mappings.empty());

    if (saveDefaultWord.isEnabled())
    {
        const int sw = std::min (a, S (2) + saveDefaultWord.preferredWidth());
        a -= sw;
        saveDefaultWord.setBounds (footArea.getX() + a, rowY, sw, rowH);
        a -= std::min (a, S (16));
    }
    else
    {
        saveDefaultWord.setBounds ({});
    }

    statusArea = { footArea.getX(), rowY, a, rowH };
}

int ControllerSheet::layoutMapping (int x, int y, int w)
{
    // Without a mapping to edit, or while learning, the editor is folded away. Empty bounds hide
    // the controls, the empty heading makes paintMappingPart() return early, and the unchanged y
    // tells the caller that no height was used.
    if (! applyWord.isEnabled() || shownLearnTarget.isNotEmpty())
    {
        for (juce::Component* c : { (juce::Component*) &ccField, (juce::Component*) &channelField,
                                    (juce::Component*) &fromField, (juce::Component*) &toField,
                                    (juce::Component*) &word7, (juce::Component*) &word14,
                                    (juce::Component*) &followWord, (juce::Component*) &toggleWord,
                                    (juce::Component*) &applyWord })
            c->setBounds ({});

        mappingHeading = nameArea = labelsArea = bitsLabelArea = buttonLabelArea = {};
        noteArea = { x, y, w, 0 };
        return y;
    }

    mappingHeading = { x, y, w, S (36) };
    nameArea = { x, y + S (36), w, S (28) };

    const int fy = y + S (36) + S (30);
    // The fields are centred in their rows: a row of 32 and a field of 26 leave (32 - 26) / 2 = 3
    // above.
    const int l = S (32), fh = S (26), t = (l - fh) / 2, fx = x + S (76), fw = S (56);
    ccField.setBounds (fx, fy + t, fw, fh);
    channelField.setBounds (fx, fy + t + l, fw, fh);
    fromField.setBounds (fx, fy + t + 2 * l, fw, fh);
    toField.setBounds (fx + fw + S (20), fy + t + 2 * l, fw, fh);
    labelsArea = { x, fy, w, 3 * l };

    syncPairButtons();

    const int yb = fy + 3 * l;
    bitsLabelArea = { x, yb, S (76), l };
    word7.setBounds (fx, yb, word7.preferredWidth(), l);
    word14.setBounds (word7.getRight() + S (16), yb, word14.preferredWidth(), l);
    // Tracks the lowest row in use, so that applyWord sits on it and the note follows directly
    // below.
    int last = yb;

    // The row also stays while toggle is on but disabled, so the state remains visible.
    if (toggleWord.isEnabled() || toggleWord.getToggleState())
    {
        const int yt = yb + l;
        buttonLabelArea = { x, yt, S (76), l };
        followWord.setBounds (fx, yt, followWord.preferredWidth(), l);
        toggleWord.setBounds (followWord.getRight() + S (16), yt, toggleWord.preferredWidth(), l);
        last = yt;
    }
    else
    {
        buttonLabelArea = {};
        followWord.setBounds ({});
        toggleWord.setBounds ({});
    }

    const int aw = S (2) + applyWord.preferredWidth();
    applyWord.setBounds (x + w - aw, last, aw, l);

    noteArea = { x, last + l, w, editorNote().isNotEmpty() ? S (32) : 0 };
    return noteArea.getBottom();
}

//==============================================================================
int ControllerSheet::getNumRows() { return (int) rows.size(); }

juce::Component* ControllerSheet::refreshComponentForRow (int index, bool isSelected, juce::Component* existing)
{
    if (index < 0 || index >= (int) rows.size())
    {
        // The list hands over ownership of the old component, so it has to be deleted or returned.
        delete existing;
        return nullptr;
    }

    auto* row = dynamic_cast<Row*> (existing);

    // Covers both no component and one of another type; deleting null does nothing.
    if (row == nullptr)
    {
        delete existing;
        row = new Row (*this);
    }

    const auto& entry = rows[(size_t) index];
    // True for the last mapped row, provided an unmapped one follows. If all rows are mapped there
    // is no separator.
    row->separatorBelow = entry.hasMapping && index + 1 < (int) rows.size() && ! rows[(size_t) index + 1].hasMapping;
    row->listening = entry.id == shownLearnTarget;
    // A copy, so the component does not refer into rows, which applySearch() empties and refills.
    row->record = entry;
    row->selected = isSelected;
    row->learnWord.setToggleState (row->listening, juce::dontSendNotification);
    // Listening cannot receive anything in this mode until a device is chosen, so the row can show
    // that it waits.
    row->waiting = row->listening && engine.getMode() == 1 && shownDevice.isEmpty();

    row->learnWord.setTitle ("Learn " + entry.name);
    row->removeWord.setTitle ("Remove mapping for " + entry.name);
    row->cancelWord.setTitle ("Cancel learn for " + entry.name);
    row->removeWord.setEnabled (entry.hasMapping);

    const auto& m = entry.mapping;
    juce::String what;

    // The fine half lies 32 above the coarse one: CC 1 is paired with CC 33.
    if (entry.hasMapping && m.highResolution)
        what = "14-bit: CC " + juce::String (m.cc) + " coarse with CC " + juce::String (m.cc + 32) + " fine; select to edit";
    else if (entry.hasMapping)
        what = "select to edit its mapping";
    else
        what = "choose Learn, then move a hardware control";

    row->setTooltip (entry.name + utf8 (" \xe2\x80\x94 ") + what);
    row->setTitle (entry.name);

    row->updateButtons();
    // Called directly because a reused component often keeps its bounds and would get no resize,
    // although its record and buttons have changed.
    row->resized();
    row->repaint();
    return row;
}

juce::String ControllerSheet::getNameForRow (int index)
{
    return index >= 0 && index < (int) rows.size() ? rows[(size_t) index].name : juce::String();
}

void ControllerSheet::selectedRowsChanged (int last)
{
    // The comparison ends the loop between this callback and selectControl(), which has already
    // set selectedId. A cleared selection arrives as -1 and is ignored.
    if (last >= 0 && last < (int) rows.size() && rows[(size_t) last].id != selectedId)
        selectControl (rows[(size_t) last].id);
}

void ControllerSheet::deleteKeyPressed (int index)
{
    // A row without a mapping is left alone, which spares the engine a pointless reinstall.
    if (index >= 0 && index < (int) rows.size() && rows[(size_t) index].hasMapping)
        removeMapping (rows[(size_t) index].id);
}

void ControllerSheet::returnKeyPressed (int index)
{
    if (index >= 0 && index < (int) rows.size())
        learn (rows[(size_t) index].id);
}

//==============================================================================
void ControllerSheet::paintListPart (juce::Graphics& g)
{
    const auto& style = look.style;
    const int lx = list.getX();
    const auto head = [&] (const char* text, int x, int w) {
        look.drawText (g, text, { lx + x, headArea.getY(), w, headArea.getHeight() }, labelKind, style.mutedText,
                       juce::Justification::centredLeft);
    };

    head ("Control", nameX, nameWidth);

    // With nothing mapped and no learning the value columns are empty, so their heads are left
    // out.
    if (! mappings.empty() || shownLearnTarget.isNotEmpty())
    {
        head ("CC", ccX, chX - ccX);
        head ("Ch", chX, rangeX - chX);

        if (rangeWidth > 0)
            head ("Range", rangeX, rangeWidth);
    }

    g.setColour (style.lineColour);
    g.fillRect (headArea.getX(), headArea.getBottom() - 1, headArea.getWidth(), 1);

    // Tells an unsuccessful search apart from a plugin without controls. The text takes the place
    // of the first row.
    if (rows.empty())
        look.drawText (g, searchField.getText().isNotEmpty() ? "No control has that name." : "No controls.",
                       { lx + nameX, list.getY(), std::max (list.getWidth() - nameX, 0), std::max (list.getRowHeight(), 0) },
                       nameKind, style.mutedText, juce::Justification::centredLeft);

    g.setColour (style.lineColour);
    g.fillRect (footArea.getX(), footArea.getY(), footArea.getWidth(), 1);

    paintStatusLine (g);
}

ControllerSheet::StatusLine ControllerSheet::statusLine() const
{
    const auto st = statusText();
    StatusLine line;
    line.active = isStatusActive();
    // The beginner's hint appears only when nothing is mapped, nothing is being learned, no
    // message is waiting and the status has nothing to report. The texts must match those of
    // statusText() and the engine exactly.
    line.hint = message.isEmpty() && shownLearnTarget.isEmpty() && mappings.empty()
                && (st == "Nothing received" || st == "Device off." || st.isEmpty());

    if (line.hint)
        line.text = "Pick a control, then Learn. Or right-click a control on the plugin.";
    else if (! (st == "Device off." && message.isEmpty()))
        line.text = st;

    // While learning, the listening row speaks instead.
    if (shownLearnTarget.isNotEmpty() && message.isEmpty())
        line.text.clear();

    return line;
}

void ControllerSheet::paintStatusLine (juce::Graphics& g)
{
    const auto& style = look.style;
    const auto line = statusLine();

    if (line.text.isEmpty())
        return;

    const auto& shown = line.text;
    const bool hint = line.hint, active = line.active;

    const juce::Rectangle<int> area (statusArea.getX() + nameX, statusArea.getY(),
                                     std::max (statusArea.getWidth() - nameX, 0), statusArea.getHeight());

    // The hint is drawn without a dot, as it reports no state.
    if (hint)
    {
        look.drawText (g, shown, area, noteKind, style.mutedText, juce::Justification::centredLeft);
        return;
    }

    // The dot keeps at least 4 pixels at small scales.
    const int d = std::max (S (6), 4);
    g.setColour (active ? style.signalColour : style.dimColour);
    g.fillEllipse ((float) (statusArea.getX() + S (2)), (float) (statusArea.getY() + statusArea.getHeight() / 2 - d / 2),
                   (float) d, (float) d);
    look.drawText (g, shown, area, noteKind, active ? style.normalText : style.mutedText,
                   juce::Justification::centredLeft);
}

void ControllerSheet::paintMappingPart (juce::Graphics& g)
{
    // An empty heading means layoutMapping() has folded the editor away, so the other areas hold
    // nothing to draw.
    if (mappingHeading.getWidth() <= 0 || mappingHeading.getHeight() <= 0)
        return;

    const auto& style = look.style;
    const bool toggle = toggleWord.getToggleState();
    drawSectionHeading (g, mappingHeading, "Mapping");
    look.drawText (g, nameOf (selectedId), nameArea, nameKind, style.brightText, juce::Justification::centredLeft);

    // labelsArea spans three rows of equal height, one for each label.
    const int l = labelsArea.getHeight() / 3;
    const char* labels[] = { "CC", "Channel", "Range" };

    for (int i = 0; i < 3; ++i)
        look.drawText (g, labels[i], { labelsArea.getX(), labelsArea.getY() + i * l, S (76), l }, labelKind,
                       i == 2 && toggle ? style.dimColour : style.mutedText, juce::Justification::centredLeft);

    syncPairButtons();

    if (! bitsLabelArea.isEmpty())
        look.drawText (g, "Bits", bitsLabelArea, labelKind, style.mutedText, juce::Justification::centredLeft);

    if (! buttonLabelArea.isEmpty())
        look.drawText (g, "Button", buttonLabelArea, labelKind, style.mutedText, juce::Justification::centredLeft);

    const auto ccText = ccField.getText();

    // Follows the text as typed, before it is applied: "1" shows 33. Anything but digits shows no
    // number.
    if (word14.getToggleState() && ccText.isNotEmpty() && ccText.containsOnly ("0123456789"))
        look.drawText (g, "fine: CC " + juce::String (ccText.getIntValue() + 32),
                       { ccField.getRight() + S (10), ccField.getY(), std::max (S (100), 0), ccField.getHeight() },
                       noteKind, style.mutedText, juce::Justification::centredLeft);

    look.drawText (g, "0 = any",
                   { channelField.getRight() + S (10), channelField.getY(), std::max (S (80), 0), channelField.getHeight() },
                   noteKind, style.mutedText, juce::Justification::centredLeft);

    const auto rangeColour = toggle ? style.dimColour : style.mutedText;
    look.drawText (g, utf8 ("\xe2\x80\x93"),
                   { fromField.getRight(), fromField.getY(), toField.getX() - fromField.getRight(), fromField.getHeight() },
                   valueKind, rangeColour, juce::Justification::centred);
    look.drawText (g, "%", { toField.getRight() + S (6), toField.getY(), std::max (S (16), 0), toField.getHeight() },
                   noteKind, rangeColour, juce::Justification::centredLeft);

    if (noteArea.getWidth() > 0 && noteArea.getHeight() > 0)
    {
        // The confirmation is muted, while errors and the toggle explanation use the normal text
        // colour.
        g.setColour (note == updatedNote ? style.mutedText : style.normalText);
        g.setFont (look.font (noteKind));
        // At most two lines, and a scale of 1.0 forbids squeezing the letters; the longer notes
        // carry their own line break to fit this.
        g.drawFittedText (editorNote(), noteArea, juce::Justification::centredLeft, 2, 1.0f);
    }
}
} // namespace ostrel::midi
