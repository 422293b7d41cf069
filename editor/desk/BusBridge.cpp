#include "editor/desk/BusBridge.h"

#include "editor/PixelRounding.h"
#include "editor/desk/DeskColours.h"
#include "editor/desk/DeskPainter.h"
#include "editor/desk/DeskText.h"
#include "editor/desk/ValueTexts.h"
#include "family/art/DrawBakedArt.h"
#include "family/art/Store.h"
#include "processor/PluginProcessor.h"
#include "ui-toolkit/ParameterValueEntry.h"

#include <cmath>

namespace corvane::desk
{
namespace
{
using SafeBridge = juce::Component::SafePointer<BusBridge>;

const juce::String artSet = "corvanebus";
const juce::String soloTooltip = juce::String::fromUTF8 (
    "SOLO \xe2\x80\x94 solo this track within its group; every other Corvane Channel ducks. Session state, never automated");
const juce::String normalTrimHint = "Channel trim: -12 to +12 dB. Enter commits; Escape cancels.";
const juce::String invalidTrimHint = "Invalid trim. Enter a number from -12 to +12 dB; Escape cancels.";
const juce::Colour focusOutline { 0xcc7a828e };
const juce::Colour normalOutline { 0x4cffffff };

constexpr float trimLimitDb = 12.0f;
constexpr float trimTolerance = 0.004f;
constexpr float signatureTolerance = 1.0e-4f;
constexpr float dragSpanDb = 24.0f;
constexpr float dragSpanPixels = 90.0f;
constexpr float coarseStepDb = 0.5f;
constexpr float fineStepDb = 0.1f;
constexpr int scrollRowsMinimum = 13;

// Column geometry in design pixels of the desk.
constexpr float firstColumnCentre = 70.0f;
constexpr float columnPitch = 56.0f;
constexpr float columnBandLeft = 42.0f;
constexpr float columnTop = 92.0f;
constexpr float columnBottom = 476.0f;
constexpr float hitTop = 66.0f;
constexpr float faderZeroY = 386.0f;
constexpr float faderTravelPerDb = 45.0f / 12.0f;
constexpr float capLift = 33.3f;
constexpr float emptyCapCentre = 431.0f;
constexpr float capWidth = 48.0f, capHeight = 64.0f;
const juce::Rectangle<float> meterArea { 58.0f, 95.0f, 640.0f, 153.0f };

juce::Rectangle<float> valueArea (float n) { return { n - 25.0f, 452.0f, 50.0f, 20.0f }; }
juce::Rectangle<float> faderArea (float n) { return { n - 24.0f, 324.0f, 48.0f, 128.0f }; }
juce::Rectangle<float> nameArea (float n) { return { n - 27.0f, 256.0f, 54.0f, 26.0f }; }

bool isFine (const juce::ModifierKeys& mods)
{
    return (moskin7::ui::keyboardModifierFlags (mods) & moskin7::ui::hostModifierKeys().fine) != 0;
}

juce::int64 nowMs() { return static_cast<juce::int64> (juce::Time::getMillisecondCounter()); }
} // namespace

bool sameChannel (const group::SlotHandle& a, const group::SlotHandle& b) noexcept
{
    return a.index == b.index && a.generation == b.generation && a.epoch == b.epoch && a.bus == b.bus && a.mode == b.mode;
}

void setSoloFrom (group::GroupRegistry& registry, const group::SlotHandle& handle, bool seen)
{
    registry.setSoloForHandle (handle, ! seen);
}

const moskin7::ui::StepSpec& BusBridge::trimStepSpec()
{
    static const moskin7::ui::StepSpec spec = [] {
        moskin7::ui::StepSpec s;
        s.kind = moskin7::ui::StepKind::linear;
        s.coarseStep = coarseStepDb;
        s.fineStep = fineStepDb;
        s.origin = 0.0;
        s.fineDragFactor = 0.1;
        s.snapStep = 1.0;
        s.snapTolerance = 0.15;
        s.defaultValue = 0.0;
        s.defaultRadius = 0.35;
        s.resetEnabled = true;
        s.resetValue = 0.0;
        return s;
    }();
    return spec;
}

BusBridge::BusBridge (CorvaneSummingAudioProcessor& p, const ostrel::family::Face& faceToUse)
    : processor (p), face (faceToUse), gesture (p.getRegistry())
{
    setName ("Tracks: select a strip, ride its trim or solo it");
    setTitle (getName());
    setTooltip (juce::String::fromUTF8 ("TRACKS \xe2\x80\x94 drag a fader (Shift fine, Alt+wheel steps 0.5 dB); click its value "
                                        "for exact dB; Left/Right select, Up/Down trim, Enter edits, F2 renames, Space solos"));
    setWantsKeyboardFocus (true);

    SafeBridge safe (this);

    for (int j = 0; j < visibleColumns; ++j)
    {
        const auto region = "s" + juce::String (j);
        auto key = std::make_unique<ostrel::family::Key> ("S", face, artSet, region, false);
        key->setTooltip (soloTooltip);
        key->setWantsKeyboardFocus (false);
        moveTextToTitle (*key);
        keyCaptions.push_back ({ key.get(), artSet, region, 0, "S", 10.5f, {} });
        key->onClick = [safe, j] {
            if (safe != nullptr)
                safe->toggleSolo (safe->firstVisible + j);
        };
        addAndMakeVisible (*key);
        soloKeys[static_cast<size_t> (j)] = std::move (key);
    }

    renameBox.setName ("Channel name");
    renameBox.onReturnKey = [safe] {
        if (safe != nullptr)
            safe->commitRename();
    };
    renameBox.onEscapeKey = [safe] {
        if (safe == nullptr)
            return;
        safe->cancelRename();
        if (safe != nullptr)
            safe->grabKeyboardFocus();
    };
    renameBox.onFocusLost = [safe] {
        if (safe != nullptr)
            safe->commitRename();
    };
    addChildComponent (renameBox);

    trimBox.setName ("Selected channel trim in dB");
    trimBox.setTitle (trimBox.getName());
    trimBox.setTooltip (normalTrimHint);
    trimBox.setHelpText (normalTrimHint);
    trimBox.onTextChange = [safe] {
        if (safe != nullptr && safe->trimBox.getText() != safe->rejectedText)
            safe->setTrimEntryMessage (false);
    };
    trimBox.onReturnKey = [safe] {
        if (safe != nullptr)
            safe->commitTrimEntry();
    };
    trimBox.onEscapeKey = [safe] {
        if (safe == nullptr)
            return;
        safe->cancelTrimEntry();
        if (safe != nullptr)
            safe->grabKeyboardFocus();
    };
    trimBox.onFocusLost = [safe] {
        if (safe != nullptr && safe->trimBox.isVisible())
            safe->commitTrimEntry();
    };
    addChildComponent (trimBox);

    refreshRoster();
}

BusBridge::~BusBridge()
{
    // The text boxes must not commit into a half-destroyed bridge.
    renameBox.onFocusLost = nullptr;
    trimBox.onFocusLost = nullptr;
}

void BusBridge::placeOnDesk (float s, juce::Rectangle<int> desk)
{
    cancelRename();
    cancelTrimEntry();
    scale = s;
    setBounds (juce::Rectangle<float> (16.0f * s, 62.0f * s, 700.0f * s, 414.0f * s).getSmallestIntegerContainer()
               + desk.getPosition());

    const auto deckHere = desk.withPosition (desk.getPosition() - getPosition());

    for (auto& key : soloKeys)
        key->setBounds (key->regionBounds (deckHere));

    styleValueEditor (renameBox, s, 10.0f, face.accent);
    styleValueEditor (trimBox, s, 11.0f, face.accent);
    setTrimEntryMessage (! rejectedText.isEmpty());
    placeBoxes();
    repaintAll();
}

void BusBridge::refreshRoster()
{
    SafeBridge safe (this);
    auto& registry = processor.getRegistry();
    auto& state = *gesture.state;

    // The roster compares trims with the readings it made itself; the rows show the
    // Channels' own trims, so its readings are handed back before it looks.
    for (size_t i = 0; i < rows.size() && i < rosterTrims.size(); ++i)
        rows[i].trimDb = rosterTrims[i];

    bool changed = processor.snapshotGroupRoster (rows);
    rosterTrims.resize (rows.size());

    for (size_t i = 0; i < rows.size(); ++i)
    {
        auto& row = rows[i];
        rosterTrims[i] = row.trimDb;
        float trim = row.trimDb;

        if (state.isCurrentFor (row.handle))
            trim = state.value;
        else
            registry.readTrimDb (row.handle, trim);

        if (i < shownTrims.size() && ! (std::abs (trim - shownTrims[i]) <= trimTolerance))
            changed = true;

        row.trimDb = trim;
    }

    shownTrims.resize (rows.size());

    for (size_t i = 0; i < rows.size(); ++i)
        shownTrims[i] = rows[i].trimDb;

    if (! dragTarget.isEmpty() && rowOfHandle (dragTarget) < 0 && ! endGesture())
        return;

    if (! renameTarget.isEmpty() && rowOfHandle (renameTarget) < 0)
        cancelRename();

    if (! trimEntryTarget.isEmpty() && rowOfHandle (trimEntryTarget) < 0)
        cancelTrimEntry();

    if (safe == nullptr)
        return;

    if (! selection.isEmpty() && rowOfHandle (selection) < 0)
    {
        selection = {};
        changed = true;
    }

    const int lastFirst = std::max (static_cast<int> (rows.size()) - visibleColumns, 0);

    if (firstVisible > lastFirst)
    {
        firstVisible = lastFirst;
        changed = true;
    }

    for (int j = 0; j < visibleColumns; ++j)
    {
        auto& key = *soloKeys[static_cast<size_t> (j)];
        const int r = firstVisible + j;
        const bool exists = r < static_cast<int> (rows.size());
        key.setEnabled (exists);
        const bool on = exists && rows[static_cast<size_t> (r)].solo;

        if (key.getToggleState() != on)
            key.setToggleState (on, juce::dontSendNotification);
    }

    placeBoxes();

    float signature = 0.0f;

    for (int j = 0; j < visibleColumns && firstVisible + j < static_cast<int> (rows.size()); ++j)
        signature += static_cast<float> (j + 1) * rows[static_cast<size_t> (firstVisible + j)].level;

    if (changed)
    {
        levelSignature = signature;
        repaintAll();
    }
    else if (std::abs (signature - levelSignature) > signatureTolerance)
    {
        levelSignature = signature;
        const auto area = juce::Rectangle<float> (meterArea.getX() * scale - static_cast<float> (getX()),
                                                  meterArea.getY() * scale - static_cast<float> (getY()),
                                                  meterArea.getWidth() * scale, meterArea.getHeight() * scale)
                              .getSmallestIntegerContainer()
                              .getIntersection (getLocalBounds());
        ++meterRepaints;
        repaint (area);
    }
}

void BusBridge::repaintAll()
{
    ++fullRepaints;
    repaint();
}

void BusBridge::placeBoxes()
{
    auto place = [this] (juce::TextEditor& box, const group::SlotHandle& target, juce::Rectangle<float> (*area) (float)) {
        const int column = columnOfRow (rowOfHandle (target));

        if (target.isEmpty() || column < 0)
            return;

        const auto r = area (columnCentre (column));
        const auto bounds = juce::Rectangle<int> (roundHalfEven (r.getX() * scale - static_cast<float> (getX())),
                                                  roundHalfEven (r.getY() * scale - static_cast<float> (getY())),
                                                  roundHalfEven (r.getWidth() * scale), roundHalfEven (r.getHeight() * scale));

        if (box.getBounds() != bounds)
            box.setBounds (bounds);
    };

    place (renameBox, renameTarget, nameArea);
    place (trimBox, trimEntryTarget, valueArea);
}

bool BusBridge::endGesture()
{
    SafeBridge safe (this);
    dragTarget = {};
    trimWheel = {};
    wheelTarget = {};
    gesture.end();
    return safe != nullptr;
}

void BusBridge::endDragAndRepaint()
{
    if (endGesture())
        repaint();
}

float BusBridge::columnCentre (int column) const noexcept
{
    return firstColumnCentre + columnPitch * static_cast<float> (column);
}

int BusBridge::columnOfRow (int row) const noexcept
{
    const int column = row - firstVisible;
    return row >= 0 && column >= 0 && column < visibleColumns ? column : -1;
}

juce::Point<float> BusBridge::designPoint (const juce::MouseEvent& e) const
{
    const float s = scale > 0.0f ? scale : 1.0f;
    return { (e.position.x + static_cast<float> (getX())) / s, (e.position.y + static_cast<float> (getY())) / s };
}

int BusBridge::columnAt (juce::Point<float> d) const
{
    const int column = static_cast<int> (std::floor ((d.x - columnBandLeft) / columnPitch));

    if (column < 0 || column >= visibleColumns || d.y < columnTop || d.y > columnBottom)
        return -1;

    const int row = firstVisible + column;
    return row < static_cast<int> (rows.size()) ? row : -1;
}

int BusBridge::rowOfHandle (const group::SlotHandle& handle) const
{
    if (handle.index < 0)
        return -1;

    for (size_t i = 0; i < rows.size(); ++i)
        if (sameChannel (rows[i].handle, handle))
            return static_cast<int> (i);

    return -1;
}

bool BusBridge::isRowCurrent (int row)
{
    return row >= 0 && row < static_cast<int> (rows.size())
           && processor.getRegistry().isHandleCurrent (rows[static_cast<size_t> (row)].handle);
}

void BusBridge::scrollTo (int first)
{
    first = juce::jlimit (0, std::max (static_cast<int> (rows.size()) - visibleColumns, 0), first);

    if (first == firstVisible || ! endGesture())
        return;

    SafeBridge safe (this);
    cancelRename();
    cancelTrimEntry();

    if (safe == nullptr)
        return;

    firstVisible = first;
    refreshRoster();

    if (safe != nullptr)
        repaintAll();
}

void BusBridge::scrollIntoView (int row)
{
    if (row < firstVisible)
        scrollTo (row);
    else if (row - firstVisible >= visibleColumns)
        scrollTo (row - (visibleColumns - 1));
}

void BusBridge::stepTrim (int row, int steps, bool fine)
{
    if (row < 0 || row >= static_cast<int> (rows.size()))
        return;

    const auto handle = rows[static_cast<size_t> (row)].handle;
    auto& state = *gesture.state;
    const bool continuing = state.isCurrentFor (handle);
    double v = continuing ? state.value : rows[static_cast<size_t> (row)].trimDb;
    const double step = fine ? fineStepDb : coarseStepDb;
    const int direction = steps < 0 ? -1 : 1;

    for (int i = 0; i < std::abs (steps); ++i)
        v = juce::jlimit (-12.0, 12.0, moskin7::ui::nextGridIndex (v / step, direction) * step);

    if (! continuing)
        state.release();

    if (! state.alive)
        return;

    state.drag = false;

    if (state.acquire (handle))
    {
        state.apply (static_cast<float> (v));
        state.touch();
    }
}

void BusBridge::toggleSolo (int row)
{
    if (! isRowCurrent (row))
        return;

    const auto handle = rows[static_cast<size_t> (row)].handle;
    auto& registry = processor.getRegistry();
    setSoloFrom (registry, handle, registry.slotAt (handle.index).solo.load (std::memory_order_relaxed) != 0);
    repaintAll();
}

int BusBridge::prepareTextBox (int row)
{
    if (row < 0 || row >= static_cast<int> (rows.size()))
        return -1;

    const auto handle = rows[static_cast<size_t> (row)].handle;
    SafeBridge safe (this);

    if (! endGesture())
        return -1;

    cancelTrimEntry();
    cancelRename();

    if (safe == nullptr || rowOfHandle (handle) < 0)
        return -1;

    scrollIntoView (rowOfHandle (handle));
    return safe != nullptr ? rowOfHandle (handle) : -1;
}

void BusBridge::beginRename (int row)
{
    const int r = prepareTextBox (row);

    if (r < 0)
        return;

    renameTarget = rows[static_cast<size_t> (r)].handle;
    placeBoxes();
    renameBox.setText (rows[static_cast<size_t> (r)].name, false);
    renameBox.setVisible (true);
    renameBox.grabKeyboardFocus();
    renameBox.selectAll();
    repaintAll();
}

void BusBridge::commitRename()
{
    if (! renameBox.isVisible())
        return;

    // The target is taken before the box closes, which clears it.
    const auto target = renameTarget;
    const auto text = renameBox.getText().trim();
    cancelRename();
    processor.getRegistry().renameInstance (target, text.toRawUTF8());
}

void BusBridge::cancelRename()
{
    renameTarget = {};

    if (renameBox.isVisible())
    {
        renameBox.setVisible (false);
        repaintAll();
    }
}

void BusBridge::beginTrimEntry (int row)
{
    const int r = prepareTextBox (row);

    if (r < 0)
        return;

    const auto handle = rows[static_cast<size_t> (r)].handle;
    float trim = 0.0f;

    if (! processor.getRegistry().readTrimDb (handle, trim))
        return;

    trimEntryTarget = handle;
    trimTextShown = juce::String (std::abs (trim) < 0.005f ? 0.0f : trim, 2);
    placeBoxes();
    trimBox.setText (trimTextShown, false);
    trimBox.setVisible (true);
    trimBox.grabKeyboardFocus();
    trimBox.selectAll();
    repaintAll();
}

bool BusBridge::commitTrimEntry()
{
    if (! trimBox.isVisible())
        return true;

    const auto target = trimEntryTarget;

    if (! processor.getRegistry().isHandleCurrent (target))
    {
        cancelTrimEntry();
        return false;
    }

    const auto text = trimBox.getText();

    if (text == trimTextShown)
    {
        cancelTrimEntry();
        return true;
    }

    const auto typed = text.trim().replace (juce::String::charToString (static_cast<juce::juce_wchar> (0x2212)), "-");
    const auto value = moskin7::ui::parseValueText (typed, "dB");

    if (! value.has_value() || *value < -trimLimitDb || *value > trimLimitDb)
    {
        rejectedText = text;
        setTrimEntryMessage (true);
        return false;
    }

    // The box closes only once the gesture could begin: a busy Channel keeps the user's
    // number in the open box.
    SafeBridge safe (this);

    if (! gesture.begin (target))
        return false;

    cancelTrimEntry();
    gesture.set (*value);
    gesture.end();

    if (safe != nullptr)
        repaintAll();

    return true;
}

void BusBridge::cancelTrimEntry()
{
    trimEntryTarget = {};

    if (trimBox.isVisible())
    {
        trimBox.setVisible (false);
        repaintAll();
    }

    setTrimEntryMessage (false);
}

void BusBridge::setTrimEntryMessage (bool invalid)
{
    const auto outline = invalid ? colours::error : normalOutline;
    trimBox.setColour (juce::TextEditor::outlineColourId, outline);
    trimBox.setColour (juce::TextEditor::focusedOutlineColourId, invalid ? colours::error : face.accent);
    const auto& hint = invalid ? invalidTrimHint : normalTrimHint;
    trimBox.setTooltip (hint);
    trimBox.setHelpText (hint);

    if (! invalid)
        rejectedText.clear();

    trimBox.repaint();
}

juce::Image BusBridge::faderCapImage (bool lit, float p)
{
    auto& cap = faderCaps[lit ? 1 : 0];
    const int width = roundHalfEven (capWidth * p), height = roundHalfEven (capHeight * p);

    if (cap.width == width && cap.height == height)
        return cap.sized;

    cap.width = width;
    cap.height = height;
    cap.sized = {};
    const int resolution = p > 2.05f ? 1 : 0;
    auto& master = cap.masters[resolution];

    if (master.isNull())
    {
        auto& store = ostrel::family::art::Store::get();
        master = store.loadImage (store.findContract (artSet), lit ? "fader_lit" : "fader_idle", resolution);

        if (master.isValid() && master.getFormat() != juce::Image::ARGB)
            master = master.convertedToFormat (juce::Image::ARGB);
    }

    if (master.isNull() || width <= 1 || height <= 1)
        return cap.sized;

    auto sized = ostrel::family::art::makeImage (juce::Image::ARGB, width, height);
    juce::Rectangle<int> area (0, 0, width, height);
    ostrel::family::art::resampleImage (master, {}, sized, {}, area, static_cast<double> (width) / master.getWidth(),
                                        static_cast<double> (height) / master.getHeight());
    cap.sized = sized;
    return cap.sized;
}

void BusBridge::paint (juce::Graphics& g)
{
    const float s = scale;
    const float ox = static_cast<float> (getX()), oy = static_cast<float> (getY());
    const DeskPainter painter (g, s, ox, oy);

    painter.dbScale (44.0f, 96.0f, 246.0f, { 0, 12, 24, 36, 48 }, 52.0f, 704.0f);

    const auto scaleFont = deskFont (10.0f * s);
    const auto minus = juce::String::charToString (static_cast<juce::juce_wchar> (0x2212));
    painter.text ("+12", 12.0f, 334.0f, 32.0f, 14.0f, juce::Justification::centredRight, scaleFont, colours::captionGrey);
    painter.text ("0", 12.0f, 379.0f, 32.0f, 14.0f, juce::Justification::centredRight, scaleFont, colours::captionGrey);
    painter.text (minus + "12", 12.0f, 424.0f, 32.0f, 14.0f, juce::Justification::centredRight, scaleFont, colours::captionGrey);
    painter.text ("dB", 12.0f, 455.0f, 32.0f, 14.0f, juce::Justification::centredRight, scaleFont, colours::captionGrey);

    const float device = std::max (g.getInternalContext().getPhysicalPixelScaleFactor(), 1.0f);
    const auto litCap = faderCapImage (true, device * s);
    const auto idleCap = faderCapImage (false, device * s);
    const bool focused = hasKeyboardFocus (true);
    const auto nameFont = deskFont (10.0f * s, false, 0.06f);

    for (int j = 0; j < visibleColumns; ++j)
    {
        const int r = firstVisible + j;
        const bool exists = r < static_cast<int> (rows.size());
        const float n = columnCentre (j);
        const juce::Rectangle<float> meter (n - 11.0f, 96.0f, 22.0f, 150.0f);

        if (! exists)
        {
            painter.drawMeterBar (meter, 0.0f, juce::Colours::transparentBlack, 1.0f, false);

            if (painter.isOutsideClip (n - capWidth / 2.0f, emptyCapCentre - capLift, capWidth, capHeight))
                continue;

            g.setOpacity (1.0f);

            if (idleCap.isValid())
                ostrel::family::drawImageCrisp (g, idleCap, device, std::round (((n - 24.0f) * s - ox) * device),
                                                std::round (((emptyCapCentre - capLift) * s - oy) * device));
            continue;
        }

        const auto& row = rows[static_cast<size_t> (r)];
        const juce::Colour colour (row.colour);
        painter.drawMeterBar (meter, row.level, row.mute ? colours::mutedMeterGrey : colour, row.dimmed ? 0.3f : 1.0f, true);

        const float capCentre = faderZeroY - juce::jlimit (-trimLimitDb, trimLimitDb, row.trimDb) * faderTravelPerDb;

        // The meter's alpha must not reach the cap, which is always drawn opaque.
        g.setOpacity (1.0f);

        if (litCap.isValid() && ! painter.isOutsideClip (n - capWidth / 2.0f, capCentre - capLift, capWidth, capHeight))
            ostrel::family::drawImageCrisp (g, litCap, device, std::round (((n - 24.0f) * s - ox) * device),
                                            std::round (((capCentre - capLift) * s - oy) * device));

        g.setColour (colour.withAlpha (row.dimmed ? 0.45f : 1.0f));
        g.fillRect (painter.map (n - 8.0f, 252.0f, 16.0f, 2.0f));

        if (! (renameBox.isVisible() && sameChannel (renameTarget, row.handle)))
            painter.nameLabel (row.upperName, n, 265.0f, 52.0f, nameFont,
                               row.mute || row.dimmed ? colours::grey : colours::nearWhite, 11.0f, 3.0f);

        if (! (trimBox.isVisible() && sameChannel (trimEntryTarget, row.handle)))
            painter.valueReadout (formatSignedDb (row.trimDb), {}, n, 462.0f, 11.0f, colours::nearWhite);

        if (focused && sameChannel (selection, row.handle))
        {
            g.setColour (focusOutline);
            g.drawRoundedRectangle (painter.map (n - 25.0f, 326.0f, 50.0f, 152.0f).toFloat().reduced (0.5f), 4.0f * s, 1.0f);
        }
    }

    if (rows.empty())
    {
        const auto font = deskFont (11.0f * s);
        painter.text ("No other Corvane instances visible in this group.", 66.0f, 140.0f, 600.0f, 20.0f,
                      juce::Justification::centred, font, colours::captionGrey);
        painter.text ("Insert Corvane on your tracks, or your host may be isolating plugins.", 66.0f, 160.0f, 600.0f, 20.0f,
                      juce::Justification::centred, font, colours::grey);
    }
}

void BusBridge::paintOverChildren (juce::Graphics& g)
{
    for (const auto& caption : keyCaptions)
        caption.paint (g, face, scale, static_cast<float> (getX()), static_cast<float> (getY()));
}

bool BusBridge::hitTest (int x, int y)
{
    juce::ignoreUnused (x);
    const float s = scale > 0.0f ? scale : 1.0f;
    return (static_cast<float> (y + getY())) / s >= hitTop;
}

void BusBridge::mouseDown (const juce::MouseEvent& e)
{
    if (! isEnabled() || ! e.mods.isLeftButtonDown() || e.mods.isRightButtonDown())
        return;

    SafeBridge safe (this);
    commitRename();

    if (safe == nullptr || (trimBox.isVisible() && ! commitTrimEntry()) || safe == nullptr)
        return;

    const auto d = designPoint (e);
    const int r = columnAt (d);

    if (r < 0)
        return;

    const float n = columnCentre (r - firstVisible);
    const bool valueHit = valueArea (n).contains (d);
    const bool faderHit = faderArea (n).contains (d);
    const auto handle = rows[static_cast<size_t> (r)].handle;

    grabKeyboardFocus();

    if (! endGesture())
        return;

    if (rowOfHandle (handle) < 0 || ! processor.getRegistry().isHandleCurrent (handle))
        return;

    selection = handle;

    if (valueHit)
    {
        beginTrimEntry (rowOfHandle (handle));
    }
    else if (faderHit && e.getNumberOfClicks() < 2)
    {
        if (! gesture.begin (handle))
            return;

        dragTarget = handle;
        dragValue = gesture.state->value;
        dragY = e.position.y;
    }

    if (safe != nullptr)
        repaint();
}

void BusBridge::mouseDrag (const juce::MouseEvent& e)
{
    if (! isEnabled() || dragTarget.isEmpty())
        return;

    if (! gesture.state->isCurrentFor (dragTarget))
    {
        endGesture();
        return;
    }

    const float dy = e.position.y - dragY;
    dragY = e.position.y;

    if (dy == 0.0f)
        return;

    const bool fine = isFine (e.mods);
    const float s = scale > 0.0f ? scale : 1.0f;
    dragValue = juce::jlimit (-trimLimitDb, trimLimitDb, dragValue - dragSpanDb / (dragSpanPixels * s) * dy * (fine ? 0.1f : 1.0f));
    const float sent = fine ? dragValue : static_cast<float> (moskin7::ui::snapValue (dragValue, trimStepSpec()));

    SafeBridge safe (this);
    gesture.set (sent);

    if (safe != nullptr)
        repaint();
}

void BusBridge::mouseUp (const juce::MouseEvent&) { endDragAndRepaint(); }

void BusBridge::focusLost (FocusChangeType) { endDragAndRepaint(); }

void BusBridge::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (! isEnabled() || ! e.mods.isLeftButtonDown() || e.mods.isRightButtonDown())
        return;

    const auto d = designPoint (e);
    const int r = columnAt (d);

    if (r < 0)
        return;

    const auto handle = rows[static_cast<size_t> (r)].handle;
    const float n = columnCentre (r - firstVisible);
    selection = handle;

    if (faderArea (n).contains (d))
    {
        SafeBridge safe (this);

        if (! endGesture())
            return;

        cancelTrimEntry();

        if (safe != nullptr && gesture.begin (handle))
        {
            gesture.set (0.0f);
            gesture.end();
        }

        if (safe != nullptr)
            repaint();
    }
    else if (nameArea (n).contains (d))
    {
        beginRename (r);
    }
}

void BusBridge::mouseExit (const juce::MouseEvent&)
{
    if (! dragTarget.isEmpty())
        return;

    trimWheel = {};
    gesture.end();
}

void BusBridge::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (! isEnabled() || e.mods.isCtrlDown() || e.mods.isRightButtonDown() || anyBoxShowing())
        return;

    if (e.mods.isAltDown())
    {
        const auto d = designPoint (e);
        const int r = columnAt (d);

        if (r >= 0 && faderArea (columnCentre (r - firstVisible)).contains (d))
        {
            const auto handle = rows[static_cast<size_t> (r)].handle;

            if (! sameChannel (wheelTarget, handle))
            {
                trimWheel = {};
                wheelTarget = handle;
            }

            const int steps = trimWheel.takeSteps (wheel, nowMs());
            auto& state = *gesture.state;

            if (steps != 0)
                stepTrim (r, steps, e.mods.isShiftDown());
            else if (state.isCurrentFor (handle) && ! state.drag)
                state.touch();

            return;
        }
    }

    if (static_cast<int> (rows.size()) >= scrollRowsMinimum)
    {
        const int steps = scrollWheel.takeSteps (wheel, nowMs());

        if (steps != 0)
            scrollTo (firstVisible - steps);
    }
}

bool BusBridge::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();

    if (! isEnabled() || mods.isCtrlDown() || mods.isAltDown() || anyBoxShowing())
        return false;

    const int code = key.getKeyCode();

    if (code == juce::KeyPress::escapeKey)
    {
        endGesture();
        return true;
    }

    if (code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey)
    {
        if (rows.empty())
            return false;

        const int current = rowOfHandle (selection);

        if (! endGesture())
            return true;

        const int last = static_cast<int> (rows.size()) - 1;
        const int next = current < 0 ? 0 : juce::jlimit (0, last, current + (code == juce::KeyPress::leftKey ? -1 : 1));
        selection = rows[static_cast<size_t> (next)].handle;
        SafeBridge safe (this);
        scrollIntoView (next);

        if (safe != nullptr)
            repaintAll();

        return true;
    }

    const int r = rowOfHandle (selection);

    if (r < 0)
        return false;

    if (code == juce::KeyPress::upKey || code == juce::KeyPress::downKey)
    {
        SafeBridge safe (this);
        stepTrim (r, code == juce::KeyPress::upKey ? 1 : -1, mods.isShiftDown());

        if (safe != nullptr)
            repaint();

        return true;
    }

    if (code == juce::KeyPress::returnKey)
    {
        beginTrimEntry (r);
        return true;
    }

    if (code == juce::KeyPress::spaceKey)
    {
        toggleSolo (r);
        return true;
    }

    if (code == juce::KeyPress::F2Key)
    {
        beginRename (r);
        return true;
    }

    return false;
}

void BusBridge::focusGained (FocusChangeType)
{
    if (selection.isEmpty() && ! rows.empty())
    {
        const int r = std::min (firstVisible, static_cast<int> (rows.size()) - 1);
        selection = rows[static_cast<size_t> (r)].handle;
    }

    repaint();
}

void BusBridge::visibilityChanged()
{
    if (isVisible())
        return;

    SafeBridge safe (this);

    if (! endGesture())
        return;

    renameTarget = {};
    renameBox.setVisible (false);

    if (safe != nullptr)
        cancelTrimEntry();
}
} // namespace corvane::desk
