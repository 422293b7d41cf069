#include "midi-learn/sheet/ControllerSheet.h"

#include "midi-learn/command/LearnControllerCommand.h"
#include "ui-toolkit/services/SharedSettingsFile.h"

namespace ostrel::midi
{
namespace
{
// Alpha of a disabled mapping field; of the scroll bar thumb and field highlight colours.
constexpr float disabledFieldAlpha = 0.35f;
constexpr juce::uint8 thumbAlpha = 0x8c;
constexpr juce::uint8 highlightAlpha = 0x73;
constexpr int initialScrollBarThickness = 6;
constexpr int initialRowHeight = 32;

struct FieldSpec
{
    juce::TextEditor ControllerSheet::*field;
    const char* title;
    const char* tooltip;
    const char* allowed; // nullptr: any character
    int maxLength;
};

const FieldSpec fieldSpecs[] = {
    { &ControllerSheet::searchField, "Find a control", "FIND A CONTROL \xe2\x80\x94 filters controls by name; type to search",
      nullptr, 0 },
    { &ControllerSheet::ccField, "CC number",
      "CC \xe2\x80\x94 0\xe2\x80\x93"
      "119 except 6, 38 and 96\xe2\x80\x93"
      "101; 14-bit uses 0\xe2\x80\x93"
      "31 plus CC+32. "
      "RPN/NRPN and channel-mode CCs 120\xe2\x80\x93"
      "127 are not supported",
      "0123456789", 3 },
    { &ControllerSheet::channelField, "MIDI channel", "CHANNEL \xe2\x80\x94 1\xe2\x80\x93"
                                                      "16, or 0 for any channel",
      "0123456789", 2 },
    { &ControllerSheet::fromField, "Range start",
      "FROM \xe2\x80\x94 start of parameter travel; 0\xe2\x80\x93"
      "100%, may exceed To for reversal; unused in toggle mode",
      "0123456789.", 7 },
    { &ControllerSheet::toField, "Range end",
      "TO \xe2\x80\x94 end of parameter travel; 0\xe2\x80\x93"
      "100%, may precede From for reversal; unused in toggle mode",
      "0123456789.", 7 },
};

juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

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

void ControllerSheet::Body::focusOfChildComponentChanged (FocusChangeType)
{
    if (auto* focused = juce::Component::getCurrentlyFocusedComponent())
        if (isParentOf (focused))
            sheet.scrollIntoView (*focused);
}

ControllerSheet::ControllerSheet (MidiLearn& learnEngine, juce::Component& host, moskin7::ui::EditorSize& size,
                                  ControllerSheetStyle style)
    : engine (learnEngine), editor (host), editorSize (size),
      closeWord ("Close", utf8 ("CLOSE \xe2\x80\x94 return to the plugin; Esc or click outside also closes")),
      cancelLearnWord ("Cancel learn", utf8 ("CANCEL LEARN \xe2\x80\x94 stop listening for a new controller assignment")),
      rescanWord ("Rescan", utf8 ("RESCAN \xe2\x80\x94 find MIDI devices connected to this computer")),
      word14 ("14", utf8 ("14-BIT \xe2\x80\x94 a pair of CCs for fine control: this CC carries the coarse value and CC+32 "
                          "the fine one (shown in the list as 1+33)")),
      word7 ("7", utf8 ("7-BIT \xe2\x80\x94 one ordinary CC, 128 steps; what most knobs and faders send")),
      followWord ("Follow", utf8 ("FOLLOW \xe2\x80\x94 the control follows the button: on while held or above the middle, "
                                  "off below")),
      toggleWord ("Toggle", utf8 ("TOGGLE \xe2\x80\x94 each 7-bit button press switches Off/On; release does not switch; "
                                  "range is unused and kept for toggle-off mode")),
      applyWord ("Apply", utf8 ("APPLY \xe2\x80\x94 save these mapping settings in this session")),
      saveDefaultWord ("Save as default for new instances",
                       utf8 ("DEFAULT \xe2\x80\x94 copy these mappings for new instances on this machine")),
      clearDefaultWord ("Clear default",
                        utf8 ("CLEAR DEFAULT \xe2\x80\x94 new instances start without mappings; this session is unchanged"))
{
    look.style = std::move (style);

    addAndMakeVisible (viewport);
    viewport.setViewedComponent (&body, false);
    viewport.setScrollBarsShown (true, false);
    viewport.setScrollBarThickness (initialScrollBarThickness);

    body.addAndMakeVisible (deviceViewport);
    deviceViewport.setViewedComponent (&deviceBox, false);
    deviceViewport.setScrollBarsShown (true, false);
    deviceViewport.setScrollBarThickness (initialScrollBarThickness);

    setUpWords();
    setUpFields();
    setUpList();
    styleAllScrollBars();

    setTitle ("Controller");
    setDescription ("Map a hardware controller and choose the window size");
    setTooltip (utf8 ("CONTROLLER \xe2\x80\x94 map hardware controls; Esc or click outside closes"));
    setWantsKeyboardFocus (true);
    setFocusContainerType (FocusContainerType::keyboardFocusContainer);

    rebuildWindowSizeButtons();
    setEditorEnabled (false);
    setVisible (false);
}

void ControllerSheet::setUpWords()
{
    struct Placement
    {
        ControllerWord* word;
        bool rightAligned, muted, inBody;
    };

    const Placement placements[] = {
        { &closeWord, true, false, false },
        { &cancelLearnWord, false, false, true },
        { &rescanWord, true, true, true },
        { &word14, false, false, true },
        { &word7, false, false, true },
        { &followWord, false, false, true },
        { &toggleWord, false, false, true },
        { &applyWord, true, false, true },
        { &saveDefaultWord, true, true, true },
        { &clearDefaultWord, true, true, true },
    };

    for (const auto& p : placements)
    {
        p.word->look = &look;
        p.word->justification = p.rightAligned ? juce::Justification::centredRight : juce::Justification::centredLeft;
        p.word->muted = p.muted;

        if (p.inBody)
            body.addAndMakeVisible (*p.word);
        else
            addAndMakeVisible (*p.word);
    }

    word14.setClickingTogglesState (true);
    toggleWord.setClickingTogglesState (true);
    word14.setTitle ("14-bit");
    toggleWord.setTitle ("Toggle");

    closeWord.onClick = [this] { dismiss(); };
    cancelLearnWord.onClick = [this] { cancelLearning(); };
    rescanWord.onClick = [this] { rescan(); };
    saveDefaultWord.onClick = [this] { saveDefault(); };
    clearDefaultWord.onClick = [this] { clearDefault(); };
    applyWord.onClick = [this] { applyEdits(); };

    word14.onClick = [this] {
        if (! updateMappingEditor())
            return;

        if (getWidth() > 0)
            body.repaint();
    };

    word7.onClick = [this] {
        if (word14.getToggleState())
        {
            word14.setToggleState (false, juce::dontSendNotification);
            word14.onClick();
        }
    };

    toggleWord.onClick = [this] {
        if (toggleWord.getToggleState())
            word14.setToggleState (false, juce::dontSendNotification);

        note.clear();
        updateMappingEditor();
    };

    followWord.onClick = [this] {
        if (toggleWord.getToggleState())
        {
            toggleWord.setToggleState (false, juce::dontSendNotification);
            toggleWord.onClick();
        }
    };
}

void ControllerSheet::setUpFields()
{
    for (const auto& spec : fieldSpecs)
    {
        auto& field = this->*(spec.field);
        field.setTitle (spec.title);
        field.setTooltip (utf8 (spec.tooltip));

        if (spec.allowed != nullptr)
            field.setInputRestrictions (spec.maxLength, spec.allowed);

        field.setWantsKeyboardFocus (true);
        field.setSelectAllWhenFocused (true);
        field.setTabKeyUsedAsCharacter (false);
        field.setColour (juce::TextEditor::shadowColourId, juce::Colours::transparentBlack);
        field.setJustification (juce::Justification::centredLeft);
        field.setBorder (juce::BorderSize<int> (1));
        field.onEscapeKey = [this] { dismiss(); };

        if (&field != &searchField)
            field.onReturnKey = [this] { applyEdits(); };

        body.addAndMakeVisible (field);
    }

    searchField.onTextChange = [this] { applySearch(); };
}

void ControllerSheet::setUpList()
{
    body.addAndMakeVisible (list);
    list.setModel (this);
    list.setTitle ("Controls");
    list.setDescription ("Arrow keys select a control; Return learns it; Delete removes its mapping");
    list.setTooltip (utf8 ("CONTROLS \xe2\x80\x94 arrows select; Return learns; Delete removes a mapping"));
    list.setWantsKeyboardFocus (true);
    list.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    list.setColour (juce::ListBox::outlineColourId, juce::Colours::transparentBlack);
    list.setRowHeight (initialRowHeight);
    list.setOutlineThickness (0);
    list.getViewport()->setScrollBarThickness (initialScrollBarThickness);
}

ControllerSheet::~ControllerSheet()
{
    stopTimer();

    if (isVisible())
        engine.cancelLearn();

    list.setModel (nullptr);
}

void ControllerSheet::setStyle (ControllerSheetStyle style)
{
    look.style = std::move (style);
    fontsApplied = false;
    styleAllScrollBars();

    if (getWidth() > 0)
        resized();

    list.repaint();
    repaint();
}

void ControllerSheet::styleScrollBars (juce::ScrollBar& bar)
{
    bar.setColour (juce::ScrollBar::thumbColourId, look.style.dimColour.withAlpha (thumbAlpha));
    bar.setColour (juce::ScrollBar::trackColourId, juce::Colours::transparentBlack);
    bar.setColour (juce::ScrollBar::backgroundColourId, juce::Colours::transparentBlack);
}

void ControllerSheet::styleAllScrollBars()
{
    styleScrollBars (viewport.getVerticalScrollBar());
    styleScrollBars (deviceViewport.getVerticalScrollBar());
    styleScrollBars (list.getViewport()->getVerticalScrollBar());
}

void ControllerSheet::layOutAgain()
{
    if (getWidth() > 0)
        resized();
}

//==============================================================================
void ControllerSheet::resized()
{
    const auto baseW = (double) std::max (1, editorSize.defaultWidth);
    const auto baseH = (double) std::max (1, editorSize.defaultHeight);
    const auto r = (float) std::min (editor.getHeight() / baseH, editor.getWidth() / baseW);
    look.scale = r < look.style.minScale ? look.style.minScale : std::min (r, look.style.maxScale);

    cancelLearnWord.setVisible (false);
    cancelLearnWord.setBounds ({});

    const int W = getWidth(), H = getHeight();
    const int mx = std::min (std::max (W / 16, 8), S (32));
    const int pw = std::min (std::max (W - 2 * mx, 1), S (880));
    const int my = std::min (std::max (H / 16, 8), S (32));
    const int ph = std::min (std::max (H - 2 * my, 1), S (560));
    panelArea = { (W - pw) / 2, (H - ph) / 2, pw, ph };

    const int pad = std::min (std::max (pw / 20, 10), S (24));
    const int iw = std::max (pw - 2 * pad, 0);
    const int x0 = panelArea.getX() + pad;
    const int th = std::min (std::min (std::max (ph / 8, 30), S (52)), std::max (ph, 0));
    int rest = std::max (ph, 0) - th;

    const int cw = std::min (iw, S (8) + closeWord.preferredWidth());
    closeWord.setBounds (x0 + iw - cw, panelArea.getY(), cw, th);
    titleArea = { x0, panelArea.getY(), iw - cw, th };

    rest -= std::min (rest, S (8));
    viewport.setBounds (x0, panelArea.getY() + th, iw, rest);

    const int barThickness = std::max (S (6), 4);
    viewport.setScrollBarThickness (barThickness);
    deviceViewport.setScrollBarThickness (barThickness);
    list.getViewport()->setScrollBarThickness (barThickness);

    if (list.getRowHeight() != S (32))
        list.setRowHeight (S (32));

    styleFields();

    wide = iw >= S (640) && rest >= S (400);

    if (wide)
    {
        body.setBounds (body.getX(), body.getY(), iw, rest);
        searchField.setVisible (true);
        layoutWide();
    }
    else
    {
        layoutNarrowBody (iw, rest);
    }

    placeDeviceButtons();

    for (auto* field : { &ccField, &channelField, &fromField, &toField })
        field->setAlpha (field->isEnabled() ? 1.0f : disabledFieldAlpha);

    body.repaint();
    repaint();
}

void ControllerSheet::styleFields()
{
    const auto& style = look.style;
    const bool rescale = ! juce::approximatelyEqual (look.scale, previousScale) || ! fontsApplied;
    previousScale = look.scale;

    for (auto* field : { &searchField, &ccField, &channelField, &fromField, &toField })
    {
        field->setColour (juce::TextEditor::textColourId, style.brightText);
        field->setColour (juce::CaretComponent::caretColourId, style.brightText);
        field->setColour (juce::TextEditor::highlightedTextColourId, style.brightText);
        field->setColour (juce::TextEditor::backgroundColourId, style.fieldColour);
        field->setColour (juce::TextEditor::outlineColourId, style.lineColour);
        field->setColour (juce::TextEditor::focusedOutlineColourId, style.mutedText);
        field->setColour (juce::TextEditor::highlightColourId, style.dimColour.withAlpha (highlightAlpha));
        field->setBorder (juce::BorderSize<int> (1));

        const int left = field == &searchField ? S (12) : S (8);

        // A changed indent re-lays and repaints the field.
        field->setIndents (left, 0);

        if (rescale)
            field->applyFontToAllText (look.font (field == &searchField ? nameKind : valueKind));
    }

    searchField.setTextToShowWhenEmpty ("Search " + juce::String ((int) controls.size()) + " controls", style.mutedText);
    fontsApplied = true;
}

void ControllerSheet::layoutWide()
{
    const int Bw = body.getWidth(), Bh = body.getHeight();
    const int rw = std::min (Bw, S (232));
    const int e = Bw - rw - std::min (Bw - rw, S (24));
    dividerX = e - 1;
    const int lw = e - std::min (e, S (24) + 1);

    layoutList ({ 0, std::min (Bh, S (20)), lw, Bh - std::min (Bh, S (20)) }, true, true);

    const int hs = windowSizeStatus.isNotEmpty() ? S (20) : 0;
    const bool toggleRow = toggleWord.isEnabled() || toggleWord.getToggleState();
    const int hm = juce::roundToInt ((226 + (toggleRow ? 32 : 0)) * look.scale);
    const int k = windowSizeRows (rw);
    const int free = Bh - (k * S (28) + hm + 2 * (S (36) + S (22)) + S (20) + hs);
    const int n = juce::jlimit (2, 6, free / std::max (S (28), 1));

    const int y1 = layoutInput (Bw - rw, S (20), rw, n);
    const int y2 = layoutWindowSize (Bw - rw, S (22) + y1, rw);
    layoutMapping (Bw - rw, S (22) + y2, rw);
}

void ControllerSheet::layoutNarrowBody (int iw, int rest)
{
    int w = iw;
    int h = layoutNarrow (iw);

    if (h > rest)
    {
        w = std::max (iw - viewport.getScrollBarThickness() - S (6), 1);
        h = layoutNarrow (w);
    }

    body.setBounds (body.getX(), body.getY(), w, std::max (rest, h));
}

int ControllerSheet::layoutNarrow (int W)
{
    dividerX = -1;
    int ww = S (18);

    for (auto& [percentage, word] : windowSizeButtons)
        ww += word->preferredWidth() + S (12);

    int y;

    if (S (150) + S (24) + ww > W)
    {
        y = layoutWindowSize (0, S (12), W);
        y = layoutInput (0, y + S (14), W, 3);
    }
    else
    {
        y = std::max (layoutWindowSize (0, S (12), ww), layoutInput (S (24) + ww, S (12), W - S (24) - ww, 3));
    }

    y += S (14);
    const bool many = controls.size() > 8;
    searchField.setVisible (many);

    const int listHeight = juce::roundToInt (((many ? 46 : 0) + 24 + 40) * look.scale)
                           + std::max ((int) rows.size(), 1) * std::max (list.getRowHeight(), 1);
    layoutList ({ 0, y, W, listHeight }, false, many);

    return layoutMapping (0, footArea.getBottom() + S (12), W) + S (12);
}

void ControllerSheet::paint (juce::Graphics& g)
{
    const auto& style = look.style;
    g.fillAll (style.scrimColour);

    const auto panel = panelArea.toFloat();
    const float radius = style.cornerRadius * look.scale;
    g.setColour (style.panelColour);
    g.fillRoundedRectangle (panel, radius);
    g.setColour (style.borderColour);
    g.drawRoundedRectangle (panel.getX() + 0.5f, panel.getY() + 0.5f, std::max (panel.getWidth() - 1.0f, 0.0f),
                            std::max (panel.getHeight() - 1.0f, 0.0f), radius, 1.0f);

    look.drawText (g, "Controller", titleArea, titleKind, style.titleText, juce::Justification::centredLeft);

    g.setColour (style.lineColour);
    g.fillRect (panelArea.getX() + 1, titleArea.getBottom(), panelArea.getWidth() - 2, 1);
}

void ControllerSheet::paintBody (juce::Graphics& g)
{
    paintListPart (g);

    if (dividerX >= 0)
    {
        g.setColour (look.style.lineColour);
        g.fillRect (dividerX, S (20), 1, std::max (body.getHeight() - S (32), 0));
    }

    paintSections (g);
    paintMappingPart (g);
}

bool ControllerSheet::keyPressed (const juce::KeyPress& key)
{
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
    if (event.eventComponent == this && ! panelArea.contains (event.getPosition()))
        dismiss();
}

void ControllerSheet::parentSizeChanged()
{
    if (auto* parent = getParentComponent())
        setBounds (0, 0, parent->getWidth(), parent->getHeight());

    updateWindowSizeButtons();
}

//==============================================================================
void ControllerSheet::dismiss()
{
    const juce::Component::SafePointer<ControllerSheet> self (this);
    stopTimer();
    engine.cancelLearn();
    setVisible (false);

    if (self == nullptr)
        return;

    editor.grabKeyboardFocus();

    if (self != nullptr && onClose)
        onClose();
}

void ControllerSheet::refresh (bool force)
{
    const juce::Component::SafePointer<ControllerSheet> self (this);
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

    const auto scrollRule = [] (juce::Rectangle<int> r, int top, int height) {
        if (r.getY() < top)
            return r.getY();

        if (r.getBottom() > top + height)
            return r.getBottom() - height;

        return top;
    };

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
