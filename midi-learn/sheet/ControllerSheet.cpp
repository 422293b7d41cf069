/*
 * Builds the controller sheet, connects its words, fields and list to their actions, and applies
 * its colours. The constructor stores the style first, then sets up the children and leaves the
 * sheet hidden. Most children sit in a body that scrolls inside the viewport, and the words share
 * one look object owned by the sheet. In the two button pairs one word holds the state and its
 * partner only switches it off.
 */
#include "midi-learn/sheet/ControllerSheet.h"

#include "midi-learn/command/LearnControllerCommand.h"

namespace ostrel::midi
{
namespace
{
// Alpha of the scroll bar thumb colour.
constexpr juce::uint8 thumbAlpha = 0x8c;
constexpr int initialScrollBarThickness = 6;
constexpr int initialRowHeight = 32;

// Settings for one text field. The member pointer lets a single loop in setUpFields configure all
// of them.
struct FieldSpec
{
    juce::TextEditor ControllerSheet::*field;
    const char* title;
    const char* tooltip;
    const char* allowed; // nullptr: any character
    // Applied only together with an allowed character set, so the search field's 0 is not used.
    int maxLength;
};

// The literals are split after some escapes because a hex escape takes in every hex digit that
// follows: \x93 directly before 119 would be read as one long escape.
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

// The texts hold raw UTF-8 bytes for dashes, which must be decoded explicitly; the plain const
// char* constructor of juce::String is meant for ASCII.
juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

} // namespace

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
    // Stored before anything else because styleAllScrollBars below reads its colours.
    look.style = std::move (style);

    addAndMakeVisible (viewport);
    // The false leaves ownership here: body is a member, so the viewport must not delete it. The
    // device list below is handled the same way.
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
    // No control is selected yet, so there is no mapping to edit.
    setEditorEnabled (false);
    setVisible (false);
}

void ControllerSheet::setUpWords()
{
    struct Placement
    {
        ControllerWord* word;
        // A word with inBody set scrolls with the content; the close word is added to the sheet
        // itself and stays in place.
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
        // The words point at the sheet's own look, so a style replaced in setStyle reaches them
        // without being handed out again.
        p.word->look = &look;
        p.word->justification = p.rightAligned ? juce::Justification::centredRight : juce::Justification::centredLeft;
        p.word->muted = p.muted;

        if (p.inBody)
            body.addAndMakeVisible (*p.word);
        else
            addAndMakeVisible (*p.word);
    }

    // Only these two hold a toggle state. The 7 and Follow words are plain buttons that mean the
    // state is off.
    word14.setClickingTogglesState (true);
    toggleWord.setClickingTogglesState (true);
    // The visible 14 says little on its own, so assistive technology gets a fuller title.
    word14.setTitle ("14-bit");
    toggleWord.setTitle ("Toggle");

    closeWord.onClick = [this] { dismiss(); };
    cancelLearnWord.onClick = [this] { cancelLearning(); };
    rescanWord.onClick = [this] { rescan(); };
    saveDefaultWord.onClick = [this] { saveDefault(); };
    clearDefaultWord.onClick = [this] { clearDefault(); };
    applyWord.onClick = [this] { applyEdits(); };

    // The button has already flipped its state when this runs, so the editor update sees the new
    // choice.
    word14.onClick = [this] {
        if (! updateMappingEditor())
            return;

        if (getWidth() > 0)
            body.repaint();
    };

    word7.onClick = [this] {
        // Clicking 7 while 7-bit is already in force changes nothing.
        if (word14.getToggleState())
        {
            word14.setToggleState (false, juce::dontSendNotification);
            // The state was changed without notification, so the handler is called by hand and
            // runs exactly once.
            word14.onClick();
        }
    };

    toggleWord.onClick = [this] {
        // Toggle mode excludes 14-bit. The state is changed silently because the single update
        // below covers both changes.
        if (toggleWord.getToggleState())
            word14.setToggleState (false, juce::dontSendNotification);

        note.clear();
        updateMappingEditor();
    };

    followWord.onClick = [this] {
        // Follow works on Toggle as 7 does on 14: it acts only when the partner is on, then runs
        // the partner's handler.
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
        // A focused text editor takes Esc and Return itself, so the sheet's actions must be
        // attached to each field.
        field.onEscapeKey = [this] { dismiss(); };

        // The search filters on every text change, so Return has nothing to apply there.
        if (&field != &searchField)
            field.onReturnKey = [this] { applyEdits(); };

        body.addAndMakeVisible (field);
    }

    searchField.onTextChange = [this] { applySearch(); };
}

void ControllerSheet::setUpList()
{
    body.addAndMakeVisible (list);
    // The sheet is the list's model and supplies its rows and key actions; the destructor undoes
    // this link.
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
    // No refresh may arrive while the sheet is being taken apart.
    stopTimer();

    // A visible sheet may have a learn in progress, which would otherwise go on listening with no
    // sheet to show or cancel it.
    if (isVisible())
        engine.cancelLearn();

    // Detached while the sheet is still whole, so the list cannot ask a half-destroyed model for
    // rows.
    list.setModel (nullptr);
}

void ControllerSheet::setStyle (ControllerSheetStyle style)
{
    look.style = std::move (style);
    fontsApplied = false;
    // Scroll bars keep copies of their colours, so they need the new ones set explicitly.
    styleAllScrollBars();

    // Before the sheet has a size there is no layout to redo; the first one will pick up the
    // style.
    if (getWidth() > 0)
        resized();

    list.repaint();
    repaint();
}

void ControllerSheet::styleScrollBars (juce::ScrollBar& bar)
{
    // Alpha 0x8c is 140 of 255, so the thumb is about 55 percent opaque.
    bar.setColour (juce::ScrollBar::thumbColourId, look.style.dimColour.withAlpha (thumbAlpha));
    bar.setColour (juce::ScrollBar::trackColourId, juce::Colours::transparentBlack);
    bar.setColour (juce::ScrollBar::backgroundColourId, juce::Colours::transparentBlack);
}

void ControllerSheet::styleAllScrollBars()
{
    styleScrollBars (viewport.getVerticalScrollBar());
    styleScrollBars (deviceViewport.getVerticalScrollBar());
    // The list scrolls through a viewport of its own, so its bar is reached there.
    styleScrollBars (list.getViewport()->getVerticalScrollBar());
}
} // namespace ostrel::midi
