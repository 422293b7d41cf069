/*
 * Turns raw meter readings into smoothed bars, falling peak holds and texts, and paints them. Each
 * frame, `MeterReadings::read` takes a snapshot and `advance` moves the stored state towards it,
 * asking for a repaint only when something visible changed. `paint` and its helpers only read that
 * state, so painting twice gives the same picture. Positions are design pixels of the whole desk;
 * the painter is given the scale and the component's position to map them.
 */
#include "editor/desk/MasterMeters.h"

#include "editor/ColourBlends.h"
#include "editor/PixelRounding.h"
#include "editor/RoleColours.h"
#include "editor/desk/DeskColours.h"
#include "editor/desk/DeskPainter.h"
#include "editor/desk/DeskText.h"
#include "editor/desk/ValueTexts.h"
#include "processor/PluginProcessor.h"

#include <algorithm>
#include <cmath>

namespace corvane::desk
{
namespace
{

// Lies below the bar's bottom of -60 dB, so silence gives a negative fraction that is clamped to
// 0.
constexpr float floorDb = -70.0f;
constexpr float rangeDb = 60.0f;
constexpr float holdFloorDb = -120.0f;
// Higher than `holdFloorDb`, so a hold left to fall reads as infinity before it stops at -120.
// From 0 dB at 12 dB per second that takes about 8.3 seconds.
constexpr float holdInfinityDb = -100.0f;
constexpr float holdFallDbPerSecond = 12.0f;
constexpr float defaultFrameMs = 16.666666f;
// The bar and smoothing factors apply per call of `advance`, whatever the frame time; only the
// holds use milliseconds. Towards a target of 1, an empty bar goes to 0.55, then 0.7975; a full
// bar falling to 0 goes to 0.9, then 0.81.
constexpr float barRise = 0.55f;
constexpr float barFall = 0.1f;
constexpr float gainChangeSmoothing = 0.35f;
constexpr float phaseSmoothing = 0.25f;
constexpr float signatureTolerance = 1.0e-4f;

// Panel geometry in design pixels of the whole desk.
constexpr float barTop = 100.0f;
constexpr float barHeight = 174.0f;
constexpr float gainCentreY = 187.0f;
// Half the bar height over the limit: 87 / 4.5, so a change of 4.5 dB just reaches the end of the
// well. Change these together with `barHeight` and `gainCentreY`.
constexpr float gainPixelsPerDb = 19.333334f;
constexpr float gainLimitDb = 4.5f;
constexpr float gainDeadBandDb = 0.02f;
constexpr float gainWellX = 872.0f;
constexpr float phaseCentreX = 832.0f;
constexpr float phaseHalfTravel = 42.0f;

const juce::Colour scaleGrey { 0xff979eaa };
const juce::Colour inBlue { 0xff3fb8ff };
const juce::Colour well { 0xeb0b0d11 };
const juce::Colour floodBlue { 0xff86d4f2 };
const juce::Colour phaseGreen { 0xff2ee6a6 };
const juce::Colour phaseRed { 0xffff3b4e };
constexpr float floodBlend = 0.94f;

juce::String minusText (const juce::String& t) { return juce::String::charToString (minusSign) + t; }

// Zero, negative and NaN levels all give the hold floor, which keeps the logarithm away from them.
float levelDb (float level) noexcept
{
    return level > 0.0f ? std::max (holdFloorDb, 20.0f * std::log10 (level)) : holdFloorDb;
}

int atLeastOnePixel (float size) noexcept { return std::max (1, roundHalfEven (size)); }
} // namespace

float meterFraction (float level) noexcept
{
    // NaN fails the comparison and reads as silence.
    const float dB = level > 0.0f ? std::max (floorDb, 20.0f * std::log10 (level)) : floorDb;
    // A level of 0.5 is about -6.02 dB and fills 53.98 / 60, or 0.9 of the bar.
    return juce::jlimit (0.0f, 1.0f, (dB + rangeDb) / rangeDb);
}

juce::String holdReadoutText (float holdDb)
{
    // Written as a negated comparison so that NaN also takes this branch.
    if (! (holdDb > holdInfinityDb))
        return minusText (juce::String::charToString (infinitySign));

    // Catches small negative values too, which would otherwise be written as zero with a minus
    // sign.
    if (std::abs (holdDb) < 0.05f)
        return "0.0";

    return holdDb < 0.0f ? minusText (juce::String (-holdDb, 1)) : juce::String (holdDb, 1);
}

juce::String gainChangeText (float dB)
{
    // The negated test sends NaN to "0.0" as well. Below, the sign is turned round because the
    // value counts reduction: 2.3 is written with a minus, -1.5 as "+1.5".
    if (! (std::abs (dB) >= 0.05f))
        return "0.0";

    const auto magnitude = juce::String (std::abs (dB), 1);
    return dB > 0.0f ? minusText (magnitude) : "+" + magnitude;
}

juce::String phaseText (float correlation)
{
    // A value that is not finite reads as 0 and is written "+0.00".
    const float p = juce::jlimit (-1.0f, 1.0f, std::isfinite (correlation) ? correlation : 0.0f);
    const auto magnitude = juce::String (std::abs (p), 2);
    return p >= 0.0f ? "+" + magnitude : minusText (magnitude);
}

MeterReadings MeterReadings::read (CorvaneSummingAudioProcessor& p, const std::atomic<float>* floodValue)
{
    // Relaxed loads put no order between the values, so one snapshot may mix readings from
    // different audio blocks.
    constexpr auto relaxed = std::memory_order_relaxed;
    const auto& slot = p.ownSlot();
    MeterReadings r;
    r.inLeft = p.busInputPeakL.load (relaxed);
    r.inRight = p.busInputPeakR.load (relaxed);
    r.outLeft = slot.peakL.load (relaxed);
    r.outRight = slot.peakR.load (relaxed);
    r.gainChangeDb = slot.gainReductionDb.load (relaxed);
    r.correlation = p.busCorrelation.load (relaxed);
    r.flood = floodValue != nullptr && floodValue->load (relaxed) >= 0.5f;
    return r;
}

// Both pointers are stored without being owned, and neither `advance` nor `paint` dereferences
// them.
MasterMeters::MasterMeters (CorvaneSummingAudioProcessor* p, const std::atomic<float>* flood)
    : processor (p), floodValue (flood)
{
    setInterceptsMouseClicks (false, false);
    setOpaque (false);
}

MasterMeters::~MasterMeters() = default;

// The result refers to the text inside `readout`, so it changes with the next differing value. The
// cached value starts as NaN, which makes the first call format.
const juce::String& MasterMeters::format (Formatted& readout, float value, juce::String (*formatter) (float))
{
    // Equal values give equal texts; NaN never compares equal, so it is formatted each time.
    if (! (value == readout.value))
    {
        readout.value = value;
        readout.text = formatter (value);
        ++formatterCalls;
    }

    return readout.text;
}

// The bars, holds and smoothed values move on each call, even when it returns false. The signature
// and shown texts are stored only with a repaint, so slow drift adds up against the last requested
// picture instead of being lost in steps below the tolerance.
bool MasterMeters::advance (const MeterReadings& r, float frameMs)
{
    auto follow = [] (float& bar, float level) {
        const float target = meterFraction (level);
        bar += (target - bar) * (target > bar ? barRise : barFall);
    };

    follow (inLeftBar, r.inLeft);
    follow (inRightBar, r.inRight);
    follow (outLeftBar, r.outLeft);
    follow (outRightBar, r.outRight);

    // NaN fails the comparison and also takes the default, which lets a hold fall by 0.2 dB per
    // frame.
    const float t = frameMs > 0.0f ? frameMs : defaultFrameMs;
    const float fall = t * holdFallDbPerSecond / 1000.0f;
    // One hold serves both channels and follows the louder one. A new peak lifts it at once;
    // otherwise it keeps falling.
    inHoldDb = std::max (inHoldDb - fall, levelDb (std::max (r.inLeft, r.inRight)));
    outHoldDb = std::max (outHoldDb - fall, levelDb (std::max (r.outLeft, r.outRight)));
    inHoldDb = std::max (inHoldDb, holdFloorDb);
    outHoldDb = std::max (outHoldDb, holdFloorDb);

    // Readings are finite (the processor cleans its input); a stray NaN must not stick.
    if (std::isfinite (r.gainChangeDb))
        gainChangeDb += (r.gainChangeDb - gainChangeDb) * gainChangeSmoothing;
    if (std::isfinite (r.correlation))
        phase += (r.correlation - phase) * phaseSmoothing;

    const auto& nextIn = format (inFormatted, inHoldDb, holdReadoutText);
    const auto& nextOut = format (outFormatted, outHoldDb, holdReadoutText);
    const auto& nextGain = format (gainFormatted, gainChangeDb, gainChangeText);
    const auto& nextPhase = format (phaseFormatted, phase, phaseText);
    // The four bars have different weights, so equal and opposite moves of two bars do not cancel:
    // 0.1 up on the left output and 0.1 down on the right give -0.1. Alone, the gain change must
    // move by more than 0.001 dB, or the phase by more than 0.01, to pass the tolerance. The
    // initial signature of -1 makes a silent first frame repaint.
    const float nextSignature = outLeftBar * 2.0f + inLeftBar + outRightBar * 3.0f + inRightBar * 4.0f + gainChangeDb * 0.1f
                                + phase * 0.01f;

    if (std::abs (nextSignature - signature) <= signatureTolerance && nextIn == inText && nextOut == outText
        && nextGain == gainText && nextPhase == phaseReadout && r.flood == flood)
        return false;

    signature = nextSignature;
    inText = nextIn;
    outText = nextOut;
    gainText = nextGain;
    phaseReadout = nextPhase;
    flood = r.flood;
    repaint();
    return true;
}

void MasterMeters::paint (juce::Graphics& g)
{
    const float s = scale;
    const DeskPainter painter (g, s, static_cast<float> (getX()), static_cast<float> (getY()));

    paintLevelScale (g);

    painter.drawMeterBar ({ 748.0f, barTop, 12.0f, barHeight }, inLeftBar, inBlue, 1.0f, true);
    painter.drawMeterBar ({ 764.0f, barTop, 12.0f, barHeight }, inRightBar, inBlue, 1.0f, true);
    painter.drawMeterBar ({ 806.0f, barTop, 12.0f, barHeight }, outLeftBar, juce::Colour (busAccentArgb), 1.0f, true);
    painter.drawMeterBar ({ 822.0f, barTop, 12.0f, barHeight }, outRightBar, juce::Colour (busAccentArgb), 1.0f, true);

    paintGainChange (g);

    painter.valueReadout (inText, {}, 762.0f, 82.0f, 12.0f, colours::nearWhite);
    painter.valueReadout (outText, {}, 820.0f, 82.0f, 12.0f, colours::nearWhite);
    painter.valueReadout (gainText, {}, 878.0f, 82.0f, 12.0f, colours::nearWhite);

    const auto captionFont = deskFont (10.0f * s, false, 0.08f);
    painter.text ("IN", 742.0f, 277.0f, 40.0f, 20.0f, juce::Justification::centred, captionFont, colours::captionGrey);
    painter.text ("OUT", 800.0f, 277.0f, 40.0f, 20.0f, juce::Justification::centred, captionFont, colours::captionGrey);
    painter.text (flood ? "FLOOD" : "PUSH", 853.0f, 277.0f, 50.0f, 20.0f, juce::Justification::centred, captionFont,
                  colours::captionGrey);
    painter.text ("PHASE", 748.0f, 298.0f, 44.0f, 16.0f, juce::Justification::centredLeft, captionFont, colours::captionGrey);

    paintPhase (g);
}

void MasterMeters::paintLevelScale (juce::Graphics& g) const
{
    const float s = scale;
    const DeskPainter painter (g, s, static_cast<float> (getX()), static_cast<float> (getY()));
    const auto font = deskFont (10.0f * s);

    for (const int mark : { 0, 12, 24, 36, 48 })
    {
        // One dB takes 2.9 design pixels, the same 60 dB range as `meterFraction`, so mark 12 lies
        // at 134.8. The text box is 14 high and starts 7 above to centre on the mark.
        const float y = barTop + static_cast<float> (mark) * barHeight / rangeDb;
        painter.text (dbMarkText (mark), 777.0f, y - 7.0f, 28.0f, 14.0f, juce::Justification::centred, font, scaleGrey);
    }

    for (const int value : { 3, 6, 9, 15, 18, 21, 30, 42, 54 })
    {
        const float y = barTop + static_cast<float> (value) * barHeight / rangeDb;
        // Multiples of 6 get the stronger tick, the others the fainter one. The labelled marks
        // have no tick.
        g.setColour (colours::grey.withAlpha (static_cast<juce::uint8> (value % 6 == 0 ? 0x8c : 0x59)));

        for (const float x : { 778.0f, 802.0f })
        {
            const auto r = painter.map (x, y, 2.0f, 1.0f);
            // The mapped height is replaced so that a tick stays visible at small scales.
            g.fillRect (r.getX(), r.getY(), r.getWidth(), atLeastOnePixel (s));
        }
    }
}

void MasterMeters::paintGainChange (juce::Graphics& g) const
{
    const float s = scale;
    const DeskPainter painter (g, s, static_cast<float> (getX()), static_cast<float> (getY()));
    const auto font = deskFont (10.0f * s);

    g.setColour (well);
    g.fillRect (painter.map (gainWellX, barTop, 12.0f, barHeight));

    const struct
    {
        int v;
        const char* text;
    } labels[] = { { -3, "3" }, { 0, "0" }, { 3, "3" } };

    for (const auto& label : labels)
    {
        const auto text = label.v < 0 ? minusText (label.text) : (label.v > 0 ? juce::String ("+") + label.text : juce::String (label.text));
        // Positive labels lie above the centre: +3 is centred at 129. They show the change in
        // level, while a positive `gainChangeDb` means reduction and draws downwards.
        painter.text (text, 889.0f, gainCentreY - static_cast<float> (label.v) * gainPixelsPerDb - 7.0f, 24.0f, 14.0f,
                      juce::Justification::centredLeft, font, scaleGrey);
    }

    // Limits only the bar; the readout above it shows the unclamped value.
    const float gc = juce::jlimit (-gainLimitDb, gainLimitDb, gainChangeDb);

    if (std::abs (gc) <= gainDeadBandDb)
        return;

    const float length = std::abs (gc) * gainPixelsPerDb;
    // Reduction hangs from the centre line and lift stands on it. A value of 2 fills from 187 to
    // about 225.7, and -2 from about 148.3 to 187.
    const float top = gc > 0.0f ? gainCentreY : gainCentreY - length;
    const auto base = gainChangeDb >= 0.0f ? juce::Colour (busAccentArgb) : mixColourHsb (juce::Colour (busAccentArgb), floodBlue, floodBlend);
    // Keeps the hue but forces full brightness and a saturation of at least 0.8.
    const auto colour = juce::Colour (base.getHue(), std::max (base.getSaturation(), 0.8f), 1.0f, 1.0f);
    const auto bar = painter.map (gainWellX, top, 12.0f, length);

    g.setColour (colour.withAlpha (static_cast<juce::uint8> (0xe6)));
    g.fillRect (bar);

    // The solid cap marks the end away from the centre line. It is limited to the bar's height so
    // that it cannot stick out of a very short bar.
    const int cap = std::min (bar.getHeight(), atLeastOnePixel (2.0f * s));
    g.setColour (colour);
    g.fillRect (bar.getX(), gc > 0.0f ? bar.getBottom() - cap : bar.getY(), bar.getWidth(), cap);
}

void MasterMeters::paintPhase (juce::Graphics& g) const
{
    const float s = scale;
    const DeskPainter painter (g, s, static_cast<float> (getX()), static_cast<float> (getY()));
    const auto font = deskFont (10.0f * s);

    g.setColour (colours::grey.withAlpha (static_cast<juce::uint8> (0x33)));
    g.fillRect (painter.map (790.0f, 303.0f, 84.0f, 6.0f));

    for (int m = 0; m <= 4; ++m)
    {
        // Five ticks, 21 apart, stand for -1, -0.5, 0, +0.5 and +1; the even ones are taller and
        // labelled.
        const float x = 790.0f + 21.0f * static_cast<float> (m);
        const bool even = m % 2 == 0;
        const auto r = painter.map (x - 0.5f, 310.0f, 1.0f, even ? 4.0f : 2.5f);
        g.setColour (even ? colours::captionGrey.withAlpha (static_cast<juce::uint8> (0xbf))
                          : colours::grey.withAlpha (static_cast<juce::uint8> (0x8c)));
        g.fillRect (r.getX(), r.getY(), std::max (1, r.getWidth()), r.getHeight());

        if (even)
        {
            const auto text = m == 0 ? minusText ("1") : (m == 2 ? juce::String ("0") : juce::String ("+1"));
            painter.text (text, x - 12.0f, 315.0f, 24.0f, 13.0f, juce::Justification::centred, font, scaleGrey);
        }
    }

    const float p = juce::jlimit (-1.0f, 1.0f, phase);
    const auto colour = p >= 0.0f ? phaseGreen : phaseRed;
    // A phase of -0.5 gives 811, so the red bar covers 811 to 832. The extremes, 790 and 874, are
    // the ends of the track.
    const float r = phaseCentreX + phaseHalfTravel * p;

    g.setColour (colour.withAlpha (static_cast<juce::uint8> (0xe6)));
    g.fillRect (painter.map (std::min (phaseCentreX, r), 303.0f, std::abs (r - phaseCentreX), 6.0f));
    g.setColour (colour);
    // The needle is drawn separately from the bar, so the position still shows at phase 0, where
    // the bar has no width.
    g.fillRect (painter.map (r - 1.0f, 301.0f, 2.0f, 10.0f));

    // Drawn after the bar and needle so that the zero line stays on top, centred on 832 and at
    // least one pixel wide.
    const auto centre = painter.map (831.5f, 301.0f, 1.0f, 10.0f);
    g.setColour (colours::captionGrey.withAlpha (static_cast<juce::uint8> (0xd9)));
    g.fillRect (centre.getX(), centre.getY(), std::max (1, centre.getWidth()), centre.getHeight());

    painter.text (phaseReadout, 880.0f, 298.0f, 34.0f, 16.0f, juce::Justification::centredRight, deskFont (12.0f * s),
                  colours::nearWhite);
}
} // namespace corvane::desk
