/*
 * Runs the desk of a Channel instance: three knobs, a Mute and Solo bay, the group's meters and
 * this Channel's own output meter. Each tick takes a fresh roster of the group, smooths the levels
 * and repaints just the areas whose picture would differ; paint then draws from the values tick
 * left behind. The output trim is shared with the Bus through a registry, so local edits ask
 * permission first and cancel the Bus's lease when they start. The header picks a layout that fits
 * by measuring a trial one.
 */
#include "editor/desk/ChannelDeskView.h"

#include "editor/RoleColours.h"
#include "editor/desk/DeskColours.h"
#include "editor/desk/DeskPainter.h"
#include "editor/desk/DeskText.h"
#include "editor/desk/MasterMeters.h"
#include "editor/desk/ValueTexts.h"
#include "midi-learn/command/LearnControllerCommand.h"
#include "processor/dsp/ParameterTable.h"

#include <cmath>

namespace corvane::desk
{
namespace
{
using SafeView = juce::Component::SafePointer<ChannelDeskView>;

// The share of the remaining distance covered per tick, so the speed depends on the frame rate. A
// jump from 0 to 1 reads 0.55 and then 0.7975, while a fall from 1 to 0 reads 0.9 and then 0.81.
constexpr float riseShare = 0.55f, fallShare = 0.1f;
constexpr float holdFallDbPerSecond = 12.0f;
constexpr float silenceDb = -120.0f;
// The same floor as silenceDb, -120 dB, written as a linear peak.
constexpr float silentPeak = 0.000001f;
constexpr float meterRangeDb = 60.0f;
constexpr float outBarHeight = 77.0f;
constexpr float signatureTolerance = 0.0001f;
// Both bay lamps, Mute and Solo, light in this colour rather than the desk's accent.
const juce::Colour bayLampColour { 0xffffa033 };
// Must enclose everything paint draws for the output meter, as tick repaints this area alone and
// paint skips the meter when the clip misses it.
const juce::Rectangle<float> outArea { 436.0f, 290.0f, 88.0f, 124.0f };
const juce::Rectangle<float> metersArea { 14.0f, 88.0f, 512.0f, 168.0f };
// Given in the view's design units like metersArea, not relative to the meters; tick subtracts the
// meters' position before using it.
const juce::Rectangle<float> barArea { 64.0f, 93.0f, 436.0f, 125.0f };

const juce::String minusInfinity = juce::String::charToString (minusSign)
                                   + juce::String::charToString (infinitySign);

juce::Rectangle<int> scaled (juce::Rectangle<float> r, float s)
{
    return { roundHalfEven (r.getX() * s), roundHalfEven (r.getY() * s), roundHalfEven (r.getWidth() * s), roundHalfEven (r.getHeight() * s) };
}

// Maps a linear peak to 0..1 over a 60 dB range: 1.0 gives full scale, 0.5 is about -6 dB and
// gives 0.9, and 0.001 is -60 dB and gives 0. The early return keeps zero away from the logarithm.
float meterTarget (float peak)
{
    if (peak <= silentPeak)
        return 0.0f;
    return juce::jlimit (0.0f, 1.0f, (std::max (20.0f * std::log10 (peak), -100.0f) + meterRangeDb) / meterRangeDb);
}

float smoothed (float level, float target)
{
    return level + (target - level) * (target > level ? riseShare : fallShare);
}
} // namespace

// The knobs must be added in the order tone, comp, trim, because resized places them by index. The
// trim is bound to the registry after its control exists, and the bay is built before the first
// tick, which reads its mask.
ChannelDeskView::ChannelDeskView (CorvaneSummingAudioProcessor& p, int mode) : DeskView (p, false), meters (p)
{
    holdText = minusInfinity;
    forcedHeaderMode = mode;

    addAndMakeVisible (meters);
    addAndMakeVisible (groupCaption);

    const auto dash = juce::String::charToString (static_cast<juce::juce_wchar> (0x2014));
    const auto plusMinus = juce::String::charToString (static_cast<juce::juce_wchar> (0x00b1));

    addDeskControl (params::tone.id, makeControlSpec (76, "Tone", "TONE " + dash + " transformer saturation; 0-100 %, scaled by the Bus All saturation. Double-click resets", percentUnit, 25.0),
                    { "TONE", -54.0f, 58.0f, 16.0f, 11.5f });
    addDeskControl (params::comp.id, makeControlSpec (58, "Comp", "COMP " + dash + " gentle 1.5:1 into the corvane; slow attack, fast release, max 6 dB. 0 = exact bypass", percentUnit, 0.0),
                    { "COMP", -56.0f, 56.0f, 15.0f, 11.5f });
    addDeskControl (params::trim.id, makeControlSpec (58, "Output", "OUTPUT " + dash + " channel trim; " + plusMinus + "12 dB, the Bus can ride it remotely. Double-click resets", plainDbUnit, 0.0),
                    { "OUTPUT", -56.0f, 56.0f, 15.0f, 11.5f });

    bindTrimToRegistry();

    bay = std::make_unique<ostrel::family::KeyBay> (face, deskArtSet (false), "ms", juce::StringArray { "Mute", "Solo" },
                                                    ostrel::family::KeyBay::independent);

    if (auto* mute = bay->cap (0))
    {
        mute->setTooltip ("MUTE " + dash + " cuts this Channel's own audio; 10 ms fade, click-free");
        muteAttachment = makeButtonAttachment (processor.parameters, params::mute.id, *mute);
        ostrel::midi::tagControl (*mute, params::mute.id);
        addKeyCaption (*mute, "ms", 0, "MUTE", 10.5f, [this] { return (bay->litMask() & 1) != 0; });
    }

    if (auto* solo = bay->cap (1))
    {
        solo->setTooltip ("SOLO " + dash + " solo within the group; every other Corvane Channel ducks. Session state, never automated");
        addKeyCaption (*solo, "ms", 1, "SOLO", 10.5f, [this] { return (bay->litMask() & 2) != 0; });
    }

    SafeView safe (this);
    // Solo has no parameter attachment. The key writes straight to the processor, and tick lights
    // it again from the shared slot, so a solo changed elsewhere shows too. Mute is left to its
    // attachment.
    bay->onToggle = [safe] (int key, bool on) {
        if (safe != nullptr && key == 1)
            safe->processor.setSoloed (on);
    };
    bay->onKeyPopupClick = [] (juce::Component& cap, const juce::MouseEvent&) { showControllerMenu (cap); };
    bay->setKeyColour (0, bayLampColour);
    bay->setKeyColour (1, bayLampColour);
    addAndMakeVisible (*bay);

    rebuildHeader (fitHeaderMode());

    auto stops = controlStops ({ params::tone.id, params::comp.id, params::trim.id });
    stops.insert (stops.begin(), &groupCaption);
    stops.push_back (bay.get());
    orderFocusAsRead (stops);
    tick (0.0f);
}

ChannelDeskView::~ChannelDeskView()
{
    finishControlGestures();
}

DeskControl* ChannelDeskView::findControl (const juce::String& id)
{
    for (auto& c : controls)
        if (c.id == id)
            return &c;
    return nullptr;
}

// Without a slot nothing else can hold the trim, so editing is allowed. Otherwise the registry
// must report this Channel's handle as idle.
bool ChannelDeskView::trimMayChange()
{
    const int slot = processor.getSlotIndex();

    if (slot < 0)
        return true;

    auto& registry = processor.getRegistry();
    return registry.isHandleIdle (registry.getHandle (slot));
}

void ChannelDeskView::cancelBusLease()
{
    const int slot = processor.getSlotIndex();

    if (slot < 0)
        return;

    auto& registry = processor.getRegistry();
    registry.cancelLease (registry.getHandle (slot));
}

// The trim can be edited from the slider, the knob's value text and the separate value field, so
// all three get the same permission check. Missing one would leave a way round the registry.
void ChannelDeskView::bindTrimToRegistry()
{
    auto* trim = findControl (params::trim.id);

    if (trim == nullptr)
        return;

    SafeView safe (this);
    auto allow = [safe] { return safe == nullptr || safe->trimMayChange(); };
    trim->knob->slider.allowInput = allow;
    trim->knob->valueText.allowAdjust = allow;
    trim->value->allowAdjust = allow;
    trim->onAdjustStart = [safe] {
        if (safe != nullptr)
            safe->cancelBusLease();
    };

    juce::Component::SafePointer<ostrel::family::Knob> knob (trim->knob.get());
    // Starting on the value field first closes a gesture still open on the knob, so that two do
    // not overlap on one parameter. Knob and view are tested separately because finishing the
    // gesture may destroy either.
    trim->value->onAdjustStart = [safe, knob] {
        if (knob != nullptr)
            knob->slider.finishGesture();
        if (safe != nullptr)
            safe->cancelBusLease();
    };
}

// Ends local editing of the trim after a remote change: the value field first, then the knob's
// text, then the slider. Each call may destroy the view and the trim control with it, so safe is
// tested before the next use of trim.
void ChannelDeskView::remoteTrimChanged()
{
    auto* trim = findControl (params::trim.id);

    if (trim == nullptr)
        return;

    SafeView safe (this);
    trim->value->getCoalescer().endGesture();
    if (safe == nullptr)
        return;
    trim->value->cancelEditing();
    if (safe == nullptr)
        return;
    trim->knob->valueText.getCoalescer().endGesture();
    if (safe == nullptr)
        return;
    trim->knob->valueText.cancelEditing();
    if (safe == nullptr)
        return;
    trim->knob->slider.finishGesture();
}

bool ChannelDeskView::finishGestures()
{
    return finishControlGestures();
}

juce::Slider* ChannelDeskView::primarySlider()
{
    auto* tone = findControl (params::tone.id);
    return tone != nullptr ? &tone->knob->slider : nullptr;
}

// Returns the forced mode if one is set, otherwise 0 when the full header fits and 2 when it does
// not. A forced mode of 0 therefore means automatic.
int ChannelDeskView::fitHeaderMode()
{
    if (forcedHeaderMode != 0)
        return forcedHeaderMode;

    const float s = scale > 0.0f ? scale : 1.0f;
    const auto state = updateState.value_or (UpdateState {});

    // Building a trial header is costly, so the answer is kept per update state and scale. The
    // width override is not compared, so changing it requires clearing valid as well.
    if (fitCache.valid && fitCache.state == state && fitCache.scale == s)
        return fitCache.fits ? 0 : 2;

    DeskHeader probe (makeDeskFace (false), { false, 0, headerButtonSpecs (false) });
    probe.setDesignWidthOverride (fitCache.designWidthOverride);
    probe.setUpdateState (state);

    fitCache.slack = probe.headerLayout().slack;
    fitCache.fits = probe.headerLayout().fits;
    fitCache.state = state;
    fitCache.scale = s;
    fitCache.valid = true;
    return fitCache.fits ? 0 : 2;
}

// Stores the mode before asking for the fit, which reads it, and then lays the whole desk out so
// that a rebuilt header gets its bounds.
void ChannelDeskView::setHeaderMode (int mode)
{
    forcedHeaderMode = mode;
    const int m = fitHeaderMode();

    if (header == nullptr || m != headerMode)
        rebuildHeader (m);

    resized();
}

// Rechecks the fit in automatic mode, and lays out just the header, since the rest of the desk
// does not depend on its mode.
void ChannelDeskView::refreshHeaderMode()
{
    if (forcedHeaderMode != 0 || header == nullptr)
        return;

    const int m = fitHeaderMode();

    if (m != headerMode)
    {
        rebuildHeader (m);
        header->layout (0, 0, getWidth(), scale);
    }
}

void ChannelDeskView::headerButtonClicked (int index)
{
    if (index == 1)
    {
        SafeView safe (this);

        if (! finishControlGestures() || safe == nullptr)
            return;

        processor.setMode (CorvaneSummingAudioProcessor::busRole);
    }

    refreshHeaderButtons();
}

// On this desk button 0 must be lit and button 1 dark; the lamps are touched only if that is not
// so.
void ChannelDeskView::refreshHeaderButtons()
{
    if (header == nullptr || header->litButtonStates().size() < 2)
        return;

    if (! header->litButtonStates()[0] || header->litButtonStates()[1])
        header->setLitButton (0);
}

void ChannelDeskView::resized()
{
    SafeView safe (this);

    if (! finishControlGestures() || safe == nullptr)
        return;

    // Set before fitHeaderMode is called, because the fit reads the scale.
    scale = static_cast<float> (getWidth()) / designWidth;
    const int m = fitHeaderMode();

    if (header == nullptr || m != headerMode)
        rebuildHeader (m);

    header->layout (0, 0, getWidth(), scale);

    if (safe == nullptr)
        return;

    groupCaption.layout (30.0f, 70.0f, scale, 520.0f);
    // An open rename is closed before the meters move, and the editor is then styled for the new
    // scale.
    meters.hideNameEditor();
    meters.setScale (scale);
    meters.setBounds (juce::Rectangle<float> (metersArea.getX() * scale, metersArea.getY() * scale, metersArea.getWidth() * scale,
                                              metersArea.getHeight() * scale)
                          .getSmallestIntegerContainer());
    styleValueEditor (meters.getNameEditor(), scale, 9.5f, juce::Colour (channelAccentArgb));
    meters.repaint();

    // The indices follow the order of the addDeskControl calls in the constructor: tone, comp,
    // trim.
    placeKnob (0, { 78.0f, 352.0f });
    placeKnob (1, { 175.0f, 354.0f });
    placeKnob (2, { 263.0f, 354.0f });

    bay->placeOnDeck (getLocalBounds());
    repaint();
}

// Does the group's meters first, then this Channel's output, which needs the fresh roster to find
// its own row and mute state.
void ChannelDeskView::tick (float ms)
{
    // Roster and the rename target.
    const bool changed = processor.snapshotGroupRoster (meters.rosterToRefill());

    if (meters.isRenaming())
    {
        // The Channel being renamed may have left the group; its editor is closed then, as there
        // is no row left to take the name.
        bool present = false;
        for (const auto& row : meters.getRoster())
            present = present || sameHandle (row.handle, meters.getRenameTarget());
        if (! present)
            meters.hideNameEditor();
    }

    float signature = 0.0f;
    const size_t shown = std::min<size_t> (ChannelMeters::columns, meters.getRoster().size());

    // Weighting by column makes the sum notice levels that trade places: 0.5 and 0.2 give 0.9,
    // while 0.2 and 0.5 give 1.2. Unweighted, both would be 0.7.
    for (size_t i = 0; i < shown; ++i)
        signature += static_cast<float> (i + 1) * meters.getRoster()[i].level;

    if (changed)
    {
        meters.setLevelSignature (signature);
        meters.repaint();
        // A key built below contains separators and so is never empty; clearing this one forces
        // the output meter to repaint as well.
        meterKey.clear();
    }
    else if (std::abs (signature - meters.getLevelSignature()) > signatureTolerance)
    {
        // The signature is stored only when a repaint is asked for, so slow drift adds up against
        // the last drawn picture until it passes the tolerance.
        meters.setLevelSignature (signature);
        const auto area = juce::Rectangle<float> (barArea.getX() * meters.getScale() - static_cast<float> (meters.getX()),
                                                  barArea.getY() * meters.getScale() - static_cast<float> (meters.getY()),
                                                  barArea.getWidth() * meters.getScale(), barArea.getHeight() * meters.getScale())
                              .getSmallestIntegerContainer()
                              .getIntersection (meters.getLocalBounds());
        meters.repaint (area);
    }

    // This Channel's own output.
    const auto& slot = processor.ownSlot();
    const float peakL = slot.peakL.load (std::memory_order_relaxed);
    const float peakR = slot.peakR.load (std::memory_order_relaxed);
    const group::RosterEntry* self = nullptr;

    for (const auto& row : meters.getRoster())
        if (row.isSelf)
            self = &row;

    // A Channel missing from the roster counts as silent, like a muted one, and its bars then fall
    // smoothly instead of dropping at once.
    const bool silent = self == nullptr || self->mute;
    levelL = smoothed (levelL, silent ? 0.0f : meterTarget (peakL));
    levelR = smoothed (levelR, silent ? 0.0f : meterTarget (peakR));

    const float peak = std::max (peakL, peakR);
    const float input = silent || peak <= 0.0f ? silenceDb : std::max (20.0f * std::log10 (peak), silenceDb);
    // The held peak falls 12 dB per second, so 500 ms costs 6 dB, and a louder input lifts it at
    // once. Negative time counts as zero, so it cannot raise the reading.
    holdDb = std::max (holdDb - std::max (ms, 0.0f) * holdFallDbPerSecond / 1000.0f, input);
    holdText = holdReadoutText (holdDb);

    // The key holds what the eye can see: the readout text and both bar heights in whole pixels.
    // At scale 1, levels 0.505 and 0.51 both round to 39 pixels and cause no repaint.
    const auto key = holdText + "|" + juce::String (roundHalfEven (outBarHeight * scale * levelL)) + "|"
                     + juce::String (roundHalfEven (outBarHeight * scale * levelR));

    if (key != meterKey)
    {
        meterKey = key;
        repaint (scaled (outArea, scale).getIntersection (getLocalBounds()));
    }

    // Caption, solo key and header.
    const int rows = static_cast<int> (meters.getRoster().size());
    groupCaption.setCaption (processor.getBusNumber(), juce::String (rows) + (rows == 1 ? " TRACK" : " TRACKS"), {},
                             juce::Colour (0x00000000));

    const bool soloed = slot.solo.load (std::memory_order_relaxed) != 0;
    // Keeps bit 0, which belongs to the Mute attachment, and replaces bit 1 with the slot's solo
    // state; a lit Mute with solo on gives 3.
    const int mask = (bay->litMask() & 1) | (soloed ? 2 : 0);

    if (mask != bay->litMask())
        bay->setLitMask (mask);

    refreshHeaderButtons();
}

void ChannelDeskView::paint (juce::Graphics& g)
{
    DeskView::paint (g);

    const float s = scale;

    // Widened by a pixel so that rounding of the scaled area cannot skip a meter lying on the
    // clip's edge.
    if (! g.clipRegionIntersects (scaled (outArea, s).expanded (1)))
        return;

    const DeskPainter painter (g, s);
    painter.valueReadout (holdText, {}, 493.0f, 303.0f, 12.0f, colours::nearWhite);

    const auto accent = juce::Colour (channelAccentArgb);
    painter.drawMeterBar ({ 478.0f, 313.0f, 13.0f, outBarHeight }, levelL, accent, 1.0f, true);
    painter.drawMeterBar ({ 495.0f, 313.0f, 13.0f, outBarHeight }, levelR, accent, 1.0f, true);

    const auto markFont = deskFont (10.0f * s);
    const auto markColour = colours::grey.interpolatedWith (colours::captionGrey, 0.5f);

    for (int m : { 0, 12, 24, 36, 48 })
    {
        // Uses the same linear dB scale as meterTarget: the 12 dB mark lies 12 * 77 / 60 = 15.4
        // units below the top, at 328.4, which matches a level of 0.8. The text box is 14 units
        // high, so taking off 7 centres it on the mark.
        const float y = 313.0f + static_cast<float> (m) * outBarHeight / meterRangeDb;
        painter.text (dbMarkText (m), 442.0f, y - 7.0f, 30.0f, 14.0f, juce::Justification::centredRight, markFont, markColour);
    }

    painter.text ("OUT", 473.0f, 392.0f, 40.0f, 20.0f, juce::Justification::centred, deskFont (10.5f * s, false, 0.08f),
                  colours::captionGrey);
}
} // namespace corvane::desk
