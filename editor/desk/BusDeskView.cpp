/*
 * Builds and drives the desk of a Bus instance, from the parameter-bound controls to the preset
 * box behind the header's Presets button. The constructor creates the parts, and resized places
 * them by one scale factor, view width over design width. From then on tick pulls the processor's
 * state into the meters, caption, lamps and header, so a change made elsewhere shows on the next
 * frame. Actions that swap parameters or the view first call finishGestures. That call, like
 * several others, may destroy the view, which is why a SafePointer is tested after it before any
 * member is touched again.
 */
#include "editor/desk/BusDeskView.h"

#include "editor/ColourBlends.h"
#include "editor/RoleColours.h"
#include "editor/desk/DeskColours.h"
#include "editor/desk/DeskPainter.h"
#include "editor/desk/DeskText.h"
#include "editor/desk/ValueTexts.h"
#include "midi-learn/command/LearnControllerCommand.h"

#include <cmath>

namespace corvane::desk
{
namespace
{
using SafeView = juce::Component::SafePointer<BusDeskView>;

const juce::String busSet = "corvanebus";
const juce::Colour floodBlue { 0xff86d4f2 };
constexpr float floodBlend = 0.94f;
constexpr float keyCaptionSize = 10.5f;
// Programs take the ids index + 1 in the same box, so this base has to stay above the highest
// program id.
constexpr int presetItemBase = 10000;
// Keeps the group caption clear of the master meters, whose left edge is at 732 in the same design
// units.
constexpr float captionRightLimit = 700.0f;

// The lamp bits: which modules are in.
enum LampBit
{
    // Each value is both a bit position in lampBits and an index into lampIds and lampValues, so
    // the enum and the id table must keep the same order.
    eqLamp = 0,
    pushLamp = 1,
    widthLamp = 2,
    spaceLamp = 3,
    floodLamp = 4
};

const char* const lampIds[5] = { "eq_on", "push_on", "width_on", "space_on", "flood" };

juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

struct KnobRow
{
    // Has to match the parameter id exactly: resized finds the knob's centre by comparing this
    // with the control's id.
    const char* id;
    // Null for the four EQ knobs, whose two-tone captions are drawn by paintOverChildren instead.
    const char* caption;
    ControlCaption block;
    int px;
    const char* title;
    int unit;
    double defaultValue;
    const char* tooltip;
    // In design units; resized hands it to placeKnob.
    juce::Point<float> centre;
};

// The ten knobs in index order, with their caption blocks and design centres.
const std::vector<KnobRow>& knobRows()
{
    // Built once, on the first call. The EQ centres, 225 to 495 in steps of 90, are repeated as a
    // formula in paintOverChildren, so moving one of these knobs means changing both places. Some
    // tooltips are split after an escape because a hex escape would otherwise swallow the digit
    // that follows it.
    static const std::vector<KnobRow> rows = {
        { "allsat", "ALL SATURATION", { {}, -62.0f, 72.0f, 17.0f, 11.5f }, 92, "All saturation", percentUnit, 100.0, "ALL SATURATION \xe2\x80\x94 scales every Channel's Tone and the bus amp; 0-200 %, 0 = bit-clean", { 92.0f, 592.0f } },
        { "eq_low", nullptr, { {}, -50.0f, 50.0f, 15.0f, 11.5f }, 58, "Low", signedDbUnit, 0.0, "LOW 45 HZ \xe2\x80\x94 wide low shelf; \xc2\xb1"
                                                                                                "6 dB. Double-click resets",
          { 225.0f, 580.0f } },
        { "eq_lowmid", nullptr, { {}, -50.0f, 50.0f, 15.0f, 11.5f }, 58, "Low mids", signedDbUnit, 0.0, "LOW MIDS 550 \xe2\x80\x94 wide bell at 550 Hz; \xc2\xb1"
                                                                                                        "6 dB. Double-click resets",
          { 315.0f, 580.0f } },
        { "eq_highmid", nullptr, { {}, -50.0f, 50.0f, 15.0f, 11.5f }, 58, "High mids", signedDbUnit, 0.0, "HIGH MIDS 3K \xe2\x80\x94 wide bell at 3 kHz; \xc2\xb1"
                                                                                                          "6 dB. Double-click resets",
          { 405.0f, 580.0f } },
        { "eq_air", nullptr, { {}, -50.0f, 50.0f, 15.0f, 11.5f }, 58, "Air", signedDbUnit, 0.0, "AIR 22K \xe2\x80\x94 air shelf voiced at 22 kHz; \xc2\xb1"
                                                                                                "6 dB. Double-click resets",
          { 495.0f, 580.0f } },
        { "push", "PUSH", { {}, -50.0f, 50.0f, 15.0f, 11.5f }, 58, "Push", percentUnit, 0.0, "PUSH \xe2\x80\x94 opto bus glue; slow attack, fast release, capped at 3 dB. 0 = exact bypass", { 626.0f, 580.0f } },
        { "width", "WIDTH", { {}, -50.0f, 50.0f, 15.0f, 11.5f }, 58, "Width", percentUnit, 0.0, "WIDTH \xe2\x80\x94 side-only expansion above the 130 Hz mono floor; caps at 130 %. 0 = exact bypass", { 744.0f, 580.0f } },
        { "space", "SPACE", { {}, -50.0f, 50.0f, 15.0f, 11.5f }, 58, "Space", percentUnit, 0.0, "SPACE \xe2\x80\x94 split-band harmonics; even warmth low, odd presence high. Seeded per instance, recall-safe", { 856.0f, 580.0f } },
        { "mix", "MIX", { {}, -48.0f, 48.0f, 15.0f, 11.5f }, 58, "Mix", percentUnit, 100.0, "MIX \xe2\x80\x94 parallel blend of the whole Bus chain; 0-100 %. Double-click = 100 %", { 786.0f, 410.0f } },
        { "busout", "OUTPUT", { {}, -48.0f, 48.0f, 15.0f, 11.5f }, 58, "Output", plainDbUnit, 0.0, "OUTPUT \xe2\x80\x94 bus output trim; \xc2\xb1"
                                                                                                   "12 dB. Double-click resets",
          { 870.0f, 410.0f } },
    };
    return rows;
}

juce::Colour floodColour() { return mixColourHsb (juce::Colour (busAccentArgb), floodBlue, floodBlend); }
} // namespace

// The base class is built first, so face is ready when the bridge takes it. Controls, switches and
// lamp pointers must all exist before the closing tick, which reads them.
BusDeskView::BusDeskView (CorvaneSummingAudioProcessor& p, int mode)
    : DeskView (p, true),
      bridge (p, face),
      meters (&p, p.parameters.getRawParameterValue ("flood")),
      presetManager (p.makePresetManager())
{
    forcedHeaderMode = mode;
    presetManager.parentComponent = this;
    presetManager.refreshShownUserPreset();
    // A save, rename or delete answered in a dialog may change the preset on show after
    // the menu has closed; the header follows the record at once.
    presetManager.onUserPresetShown = [this] (const juce::String&) { showShownPreset(); };
    presetManager.onPresetListChanged = [this] { showShownPreset(); };

    addAndMakeVisible (bridge);
    addAndMakeVisible (meters);
    addAndMakeVisible (groupCaption);

    for (const auto& row : knobRows())
    {
        // A copy, since the rows are shared and constant; the caption text is filled in here
        // because the table leaves it empty.
        auto block = row.block;
        block.text = row.caption != nullptr ? juce::String (row.caption) : juce::String();
        addDeskControl (row.id, makeControlSpec (row.px, row.title, utf8 (row.tooltip), row.unit, row.defaultValue), block);
    }

    addModuleSwitch (0, "eqin", "eq_on", utf8 ("EQ \xe2\x80\x94 module in or out of the chain; bypass glides to an exact null, click-free"),
                     "EQ IN");
    addModuleSwitch (1, "widthin", "width_on",
                     utf8 ("WIDTH \xe2\x80\x94 module in or out; off is an exact bypass, the phase-safety switch"), "IN");
    addModuleSwitch (2, "spacein", "space_on",
                     utf8 ("SPACE \xe2\x80\x94 module in or out of the chain; bypass glides to an exact null, click-free"), "IN");
    buildPushBay();

    // The raw value pointers are looked up once so that refreshLamps can read them every frame
    // without a search by id.
    for (size_t i = 0; i < lampValues.size(); ++i)
        lampValues[i] = processor.parameters.getRawParameterValue (lampIds[i]);

    configurePresetBox();
    rebuildHeader (forcedHeaderMode);

    // The mix and output pair sits above the bottom row, right of the strips.
    auto stops = controlStops ({ "mix", "busout", "allsat", "eq_low", "eq_lowmid", "eq_highmid", "eq_air", "push", "width", "space" });
    // The caption and bridge go in front of the knobs and the switches after them; this list is
    // the order keyboard focus follows.
    stops.insert (stops.begin(), { &groupCaption, &bridge });
    stops.insert (stops.end(), { moduleSwitches[0].get(), pushBay.get(), moduleSwitches[1].get(), moduleSwitches[2].get() });
    orderFocusAsRead (stops);
    // Zero elapsed time: this call just fills the lamps, caption and header text so that the first
    // paint has real values.
    tick (0.0f);
}

BusDeskView::~BusDeskView()
{
    // Gestures are closed while the members are still alive, as finishing one reaches into the
    // bridge and the knobs.
    finishGestures();
    // The box and the manager outlive this body by a moment, and the manager's callbacks hold a
    // bare this, so all four are cut before members start to be destroyed.
    presetBox.beforeAction = nullptr;
    presetBox.onChange = nullptr;
    presetManager.onUserPresetShown = nullptr;
    presetManager.onPresetListChanged = nullptr;
}

// Makes one latching In key and ties it to its parameter. The index is the slot in moduleSwitches:
// 0 for EQ, 1 for WIDTH, 2 for SPACE, the order the focus list relies on.
void BusDeskView::addModuleSwitch (size_t index, const juce::String& region, const juce::String& parameterId,
                                   const juce::String& tooltip, const juce::String& caption)
{
    auto key = std::make_unique<ostrel::family::Key> ("In", face, busSet, region, true);
    addKeyCaption (*key, region, 0, caption, keyCaptionSize);
    key->setTooltip (tooltip);
    // The attachments vector is declared after the keys, so it is destroyed before them; an
    // attachment must not outlive its button.
    attachments.push_back (makeButtonAttachment (processor.parameters, parameterId, *key));
    ostrel::midi::tagControl (*key, parameterId);
    key->onPopupClick = [] (juce::Component& c, const juce::MouseEvent&) { showControllerMenu (c); };
    addAndMakeVisible (*key);
    moduleSwitches[index] = std::move (key);
}

// Builds the two-key bay in which In and Flood latch independently. Cap 0 and mask bit 0 belong to
// In, cap 1 and bit 1 to Flood, and refreshLamps composes its mask in the same order.
void BusDeskView::buildPushBay()
{
    pushBay = std::make_unique<ostrel::family::KeyBay> (face, busSet, "push", juce::StringArray { "In", "Flood" },
                                                        ostrel::family::KeyBay::independent);
    auto* bay = pushBay.get();

    if (auto* in = bay->cap (0))
    {
        in->setTooltip (utf8 ("PUSH \xe2\x80\x94 module in or out of the chain; bypass glides to an exact null, click-free"));
        attachments.push_back (makeButtonAttachment (processor.parameters, "push_on", *in));
        ostrel::midi::tagControl (*in, "push_on");
        // The caption asks the bay itself whether its key is lit, through a plain pointer that
        // stays good because the view owns the bay for its whole life.
        addKeyCaption (*in, "push", 0, "IN", keyCaptionSize, [bay] { return (bay->litMask() & 1) != 0; });
    }

    if (auto* flood = bay->cap (1))
    {
        // The numbers are formatted with one decimal where needed: 3 dB of expansion plus 1.2 dB
        // on transients gives the 4.2 dB total, so a change to one part must be carried into the
        // sum.
        flood->setTooltip (utf8 ("FLOOD \xe2\x80\x94 flips Push into an upward expander; lifts up to ") + juce::String (4.2, 1)
                           + " dB (" + juce::String (3) + " dB of expansion plus up to " + juce::String (1.2, 1)
                           + " dB on transient edges) instead of gluing down. Click-free");
        attachments.push_back (makeButtonAttachment (processor.parameters, "flood", *flood));
        ostrel::midi::tagControl (*flood, "flood");
        addKeyCaption (*flood, "push", 1, "FLOOD", keyCaptionSize, [bay] { return (bay->litMask() & 2) != 0; });
    }

    bay->onKeyPopupClick = [] (juce::Component& cap, const juce::MouseEvent&) { showControllerMenu (cap); };
    bay->setKeyColour (1, floodColour());
    addAndMakeVisible (*bay);
}

// Sets the box up as an unseen partner of the header: fully transparent, deaf to the mouse and out
// of focus and accessibility order. It still holds the selection, supplies the header's text and
// opens the popup. onChange is assigned after the first fill, so setting up does not switch
// programs.
void BusDeskView::configurePresetBox()
{
    SafeView safe (this);
    presetBox.setTextWhenNothingSelected ("Presets");
    presetBox.manager = &presetManager;
    presetBox.baseItemId = presetItemBase;
    // Answers false when the view has gone or a gesture could not be finished.
    presetBox.beforeAction = [safe] { return safe != nullptr && safe->finishGestures(); };
    presetBox.setAlpha (0.0f);
    presetBox.setInterceptsMouseClicks (false, false);
    presetBox.setWantsKeyboardFocus (false);
    presetBox.setAccessible (false);
    fillProgramItems();
    showCurrentPreset();
    presetBox.onChange = [safe] {
        if (safe == nullptr)
            return;

        const int id = safe->presetBox.getSelectedId();

        // Id 0 means nothing is selected and is ignored. Finishing gestures can destroy the view,
        // hence the second test of safe before the processor is reached; id 4, for instance,
        // selects program 3.
        if (id >= 1 && safe->finishGestures() && safe != nullptr)
            safe->processor.setCurrentProgram (id - 1);
    };
    addAndMakeVisible (presetBox);
}

// Ids are index + 1 because a ComboBox reserves 0 for no selection. A nameless program is left out
// but keeps its number: if program 2 has no name, the ids run 1, 2, 4.
void BusDeskView::fillProgramItems()
{
    presetBox.clear (juce::dontSendNotification);

    for (int i = 0; i < processor.getNumPrograms(); ++i)
        if (const auto name = processor.getProgramName (i); name.isNotEmpty())
            presetBox.addItem (name, i + 1);

    cachedProgram = processor.getCurrentProgram();
}

void BusDeskView::showCurrentPreset()
{
    // The revisions are cached before the record is read, so a revision raised after this point
    // still differs on the next tick and triggers another refresh.
    cachedStateRevision = processor.stateRevision.load();
    cachedProgramRevision = processor.programRevision.load();
    const auto shown = processor.getShownPreset();
    presetManager.refreshShownUserPreset();
    const int current = processor.getCurrentProgram();

    // A user preset is shown by name under id 0, which no program has. A factory index out of
    // range falls back to the current program. Otherwise the factory name is shown, and the last
    // argument is false just when that program is current and is not program 0: shown 3 with
    // current 3 gives false, shown 0 with current 0 gives true.
    if (shown.userPresetName.isNotEmpty())
        ostrel::presets::showPresetText (presetBox, shown.userPresetName, 0, false);
    else if (shown.factoryIndex < 0 || shown.factoryIndex >= processor.getNumPrograms())
        presetBox.setSelectedId (current + 1, juce::dontSendNotification);
    else
        ostrel::presets::showPresetText (presetBox, processor.getProgramName (shown.factoryIndex), shown.factoryIndex + 1,
                                         ! (shown.factoryIndex == current && current != 0));
}

void BusDeskView::showShownPreset()
{
    showCurrentPreset();
    refreshHeaderPresetText();
}

// Gives an index rather than a pointer, and -1 when no control has this id; callers must test for
// that before indexing.
int BusDeskView::findControl (const juce::String& id) const
{
    for (size_t i = 0; i < controls.size(); ++i)
        if (controls[i].id == id)
            return static_cast<int> (i);
    return -1;
}

// Closes every edit in progress, knobs first and then the bridge. True means all of it finished
// and the view still exists; on false the caller must leave without touching a member, because the
// view may be gone.
bool BusDeskView::finishGestures()
{
    SafeView safe (this);

    if (! finishControlGestures() || safe == nullptr)
        return false;

    // An open rename is kept, a half-typed trim dropped: neither may stay open while
    // parameters or the view change under it.
    bridge.commitRename();

    if (safe == nullptr)
        return false;

    bridge.cancelTrimEntry();

    if (safe == nullptr)
        return false;

    return bridge.endGesture() && safe != nullptr;
}

juce::Slider* BusDeskView::primarySlider()
{
    const int i = findControl ("push");
    return i >= 0 ? &controls[static_cast<size_t> (i)].knob->slider : nullptr;
}

// Dims the caption of a knob whose module is switched out. Controls without a switch of their own
// keep the normal grey, and so does every control until the lamps have been read once.
juce::Colour BusDeskView::switchLabelColour (const DeskControl& control)
{
    int bit = -1;

    if (control.id == "push")
        bit = pushLamp;
    else if (control.id == "width")
        bit = widthLamp;
    else if (control.id == "space")
        bit = spaceLamp;

    if (bit < 0 || (lampBits >= 0 && (lampBits & (1 << bit)) != 0))
        return colours::captionGrey;

    return colours::grey;
}

// Passes the step to the hidden box as an arrow key, so that stepping goes by the box's own
// selection. Negative is up; zero and positive are down.
void BusDeskView::stepPreset (int direction)
{
    presetBox.keyPressed (juce::KeyPress (direction < 0 ? juce::KeyPress::upKey : juce::KeyPress::downKey));
}

void BusDeskView::showPresetMenu()
{
    if (header == nullptr || header->presetsCap() == nullptr)
        return;

    // The cap's bounds are relative to the header, so the header's position is added. They are set
    // again on each opening because new preset text lays the header out afresh without moving the
    // box.
    presetBox.setBounds (header->presetsCap()->getBounds() + header->getPosition());
    presetBox.showPopup();
}

// Buttons 0 and 1 select side A or B, 2 copies, 3 changes to the Channel role. Any other index,
// such as the already active Bus button, just has its lamps put right.
void BusDeskView::headerButtonClicked (int index)
{
    SafeView safe (this);

    if (index >= 0 && index <= 2)
    {
        // Open gestures are finished before the sides change, so that a drag does not run on into
        // the other side's values.
        if (! finishGestures() || safe == nullptr)
            return;

        if (index == 2)
            processor.snapshotState();
        else
            processor.switchAB (index == 1);

        refreshHeaderButtons();
        return;
    }

    if (index == 3)
    {
        if (finishGestures() && safe != nullptr)
            processor.setMode (CorvaneSummingAudioProcessor::channelRole);
        return;
    }

    refreshHeaderButtons();
}

// Makes the lamps follow the processor rather than the click. Buttons 0 to 2 form one group, where
// just the active side may be lit, and 3 and 4 form the other, where 4 stays lit. A lamp is set
// only when it is wrong, since this runs every frame.
void BusDeskView::refreshHeaderButtons()
{
    if (header == nullptr || header->litButtonStates().size() < 5)
        return;

    const auto& lit = header->litButtonStates();
    const int side = processor.usingB.load() ? 1 : 0;
    const bool onlySide = lit[static_cast<size_t> (side)] && ! lit[static_cast<size_t> (1 - side)] && ! lit[2];

    if (! onlySide)
        header->setLitButton (side);

    if (! lit[4] || lit[3])
        header->setLitButton (4);
}

// The order matters at the end: refreshPresets settles the box's text before
// refreshHeaderPresetText copies it to the header.
void BusDeskView::tick (float ms)
{
    SafeView safe (this);
    bridge.refreshRoster();

    if (safe == nullptr)
        return;

    meters.advance (MeterReadings::read (processor, meters.floodValue), ms);
    refreshCaption();
    refreshHeaderButtons();
    refreshLamps();
    refreshPresets();
    refreshHeaderPresetText();
}

void BusDeskView::refreshCaption()
{
    const int rows = bridge.rowCount();
    const int busCount = processor.ownBusRecord().busMembers.load (std::memory_order_relaxed);
    // One Bus in the group is the normal case and gives no warning; from two on the count is
    // shown.
    const auto warning = busCount < 2 ? juce::String() : juce::String (busCount) + " Bus instances in this group";
    // The stored bus number is zero-based and is clamped before use, so bus 0 reads as 1.
    groupCaption.setCaption (group::clampBus (processor.ownSlot().bus.load (std::memory_order_relaxed)) + 1,
                             juce::String (rows) + (rows == 1 ? " TRACK" : " TRACKS"), warning,
                             juce::Colour (channelAccentArgb));
}

// Packs the switch parameters into one integer, counting 0.5 and above as on and a null pointer as
// off. With EQ, Push and Flood on, the bits are 1 + 2 + 16 = 19, and the bay mask becomes 1 + 2 =
// 3.
void BusDeskView::refreshLamps()
{
    int bits = 0;

    for (size_t i = 0; i < lampValues.size(); ++i)
        if (lampValues[i] != nullptr && lampValues[i]->load (std::memory_order_relaxed) >= 0.5f)
            bits |= 1 << i;

    // The bay lights follow the parameters whatever moved them.
    const int bayMask = ((bits >> pushLamp) & 1) | (((bits >> floodLamp) & 1) << 1);

    if (pushBay != nullptr && pushBay->litMask() != bayMask)
        pushBay->setLitMask (bayMask);

    // lampBits starts at -1, which no real mask equals, so the first call always repaints. The
    // whole view is repainted because knob captions and EQ labels in separate places take their
    // grey from these bits.
    if (bits != lampBits)
    {
        lampBits = bits;
        ++lampRepaints;
        repaint();
    }
}

// Tells two kinds of change apart by their revision counters, and a later change is caught because
// both counters are cached again.
void BusDeskView::refreshPresets()
{
    // New state shows whatever preset its record names. showCurrentPreset also caches the program
    // revision, so the test below normally finds nothing left to do.
    if (processor.stateRevision.load() != cachedStateRevision)
    {
        cachedProgram = processor.getCurrentProgram();
        showCurrentPreset();
    }

    // A program change without new state drops the user preset on show. The items are refilled
    // before selecting, because names may differ and fillProgramItems updates cachedProgram, which
    // the selection uses.
    if (processor.getCurrentProgram() != cachedProgram || processor.programRevision.load() != cachedProgramRevision)
    {
        presetManager.clearShownUserPreset();
        fillProgramItems();
        cachedProgramRevision = processor.programRevision.load();
        presetBox.setSelectedId (cachedProgram + 1, juce::dontSendNotification);
    }
}

void BusDeskView::refreshHeaderPresetText()
{
    if (header == nullptr)
        return;

    const auto text = presetBox.getText();

    // Called every frame, so unchanged text ends here and spares the header a layout and a
    // repaint.
    if (text == header->shownPresetText())
        return;

    header->setPresetText (text);

    if (auto* cap = header->presetsCap())
        cap->setDescription (text);

    header->relayout();
    header->repaint();
}

// Derives the scale from the width alone and places everything by it: at 1410 pixels the scale is
// 1.5 and the meters start at 1098. Gestures are finished first, since the controls under them are
// about to move.
void BusDeskView::resized()
{
    SafeView safe (this);

    if (! finishGestures() || safe == nullptr)
        return;

    const float s = static_cast<float> (getWidth()) / designWidth;
    scale = s;

    if (header == nullptr)
        rebuildHeader (forcedHeaderMode);

    header->layout (0, 0, getWidth(), s);

    if (safe == nullptr)
        return;

    groupCaption.layout (30.0f, 70.0f, s, captionRightLimit);

    // The bridge is moved only once it reports that no gesture is left open.
    if (bridge.endGesture())
        bridge.placeOnDesk (s, getLocalBounds());

    meters.setScale (s);
    meters.setBounds (juce::Rectangle<float> (732.0f * s, 62.0f * s, 192.0f * s, 276.0f * s).getSmallestIntegerContainer());

    // Matched by id, so the order in which the controls were added does not matter here.
    for (size_t i = 0; i < controls.size(); ++i)
        for (const auto& row : knobRows())
            if (controls[i].id == row.id)
                placeKnob (i, row.centre);

    for (auto& key : moduleSwitches)
        if (key != nullptr)
            key->setBounds (key->regionBounds (getLocalBounds()));

    pushBay->placeOnDeck (getLocalBounds());

    if (auto* cap = header->presetsCap())
        presetBox.setBounds (cap->getBounds() + header->getPosition());

    repaint();
}

// Draws the EQ captions and the two hairlines above the child components. Each block checks the
// clip first, so a small repaint elsewhere costs no text measuring.
void BusDeskView::paintOverChildren (juce::Graphics& g)
{
    DeskView::paintOverChildren (g);

    const float s = scale;
    const DeskPainter painter (g, s);
    const bool eqIn = lampBits >= 0 && (lampBits & (1 << eqLamp)) != 0;

    if (g.clipRegionIntersects (juce::Rectangle<float> (150.0f * s - 1.0f, 516.0f * s - 1.0f, 420.0f * s + 2.0f, 30.0f * s + 2.0f)
                                    .getSmallestIntegerContainer()))
    {
        const auto font = deskFont (10.5f * s, false, 0.08f);
        const char* const captions[4] = { "LOW", "LO MID", "HI MID", "AIR" };
        const char* const frequencies[4] = { "45", "550", "3k", "22k" };
        const float gap = 5.0f * s;

        for (int i = 0; i < 4; ++i)
        {
            const float wc = ostrel::family::textWidth (font, captions[i]);
            const float wf = ostrel::family::textWidth (font, frequencies[i]);
            const float centre = 225.0f + 90.0f * static_cast<float> (i);
            // Centres caption, gap and frequency as one group under the knob. Widths are measured
            // in pixels, so the sum is done in pixels and divided back to design units. At scale 2
            // with widths 48 and 28 and a gap of 10, left is (450 - 43) / 2 = 203.5.
            const float left = (centre * s - (wc + gap + wf) / 2.0f) / s;

            painter.text (captions[i], left, 520.0f, wc / s + 4.0f, 20.0f, juce::Justification::centredLeft, font,
                          eqIn ? colours::captionGrey : colours::grey);
            painter.text (frequencies[i], left + (wc + gap) / s, 520.0f, wf / s + 4.0f, 20.0f, juce::Justification::centredLeft,
                          font, eqIn ? colours::unitGrey : colours::grey.withAlpha (static_cast<juce::uint8> (0xcc)));
        }
    }

    if (! painter.isOutsideClip (190.0f, 658.0f, 340.0f, 20.0f))
    {
        // The lines run from 196 to 323 and from 397 to 524, leaving a gap centred on 360, midway
        // between the outer EQ knobs.
        painter.hairline (196.0f, 668.0f, 127.0f, 1.3f);
        painter.hairline (397.0f, 668.0f, 127.0f, 1.3f);
    }
}
} // namespace corvane::desk
