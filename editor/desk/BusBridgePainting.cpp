/*
 * Draws the strip area from the roster rows as they stand: the scales first, then meter, fader
 * cap, colour bar, name and value for each visible column, and last the key captions above the
 * child components. Positions are design coordinates of the desk, mapped to component pixels
 * through the scale and the component's own position. Cap images are resampled for one pixel size
 * at a time and cached apart for the lit and the idle look. A name or value is left out while its
 * text box is open, since the box takes its place.
 */
#include "editor/desk/BusBridge.h"

#include "editor/desk/BusBridgeTuning.h"
#include "editor/PixelRounding.h"
#include "editor/desk/DeskColours.h"
#include "editor/desk/DeskPainter.h"
#include "editor/desk/DeskText.h"
#include "editor/desk/ValueTexts.h"
#include "family/art/DrawBakedArt.h"
#include "family/art/Store.h"

#include <cmath>

namespace corvane::desk
{
using namespace busbridge;

juce::Image BusBridge::faderCapImage (bool lit, float p)
{
    auto& cap = faderCaps[lit ? 1 : 0];
    const int width = roundHalfEven (capWidth * p), height = roundHalfEven (capHeight * p);

    // Both images are asked for on every paint, so an unchanged pixel size returns the cached one
    // at once.
    if (cap.width == width && cap.height == height)
        return cap.sized;

    // The size is recorded before anything is loaded. A cap that cannot be made is therefore
    // cached as a null image too, and is not tried again until the size changes.
    cap.width = width;
    cap.height = height;
    cap.sized = {};
    // Index 1 serves caps drawn at more than 2.05 pixels per design pixel; a scale of exactly 2
    // stays on index 0. Each master is kept once loaded, so a later resize only resamples it.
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
    const auto minus = juce::String::charToString (minusSign);
    // The labels are 14 high, so their middles lie at 341, 386 and 431, the cap centres for +12, 0
    // and -12 dB.
    painter.text ("+12", 12.0f, 334.0f, 32.0f, 14.0f, juce::Justification::centredRight, scaleFont, colours::captionGrey);
    painter.text ("0", 12.0f, 379.0f, 32.0f, 14.0f, juce::Justification::centredRight, scaleFont, colours::captionGrey);
    painter.text (minus + "12", 12.0f, 424.0f, 32.0f, 14.0f, juce::Justification::centredRight, scaleFont, colours::captionGrey);
    painter.text ("dB", 12.0f, 455.0f, 32.0f, 14.0f, juce::Justification::centredRight, scaleFont, colours::captionGrey);

    // Caps are sized in physical pixels: at a display factor of 2 and a desk scale of 1.5, p is 3
    // and the cap measures 144 by 192.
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

            // Caps outside the clip are skipped, so a repaint limited to the meters draws none of
            // them.
            if (painter.isOutsideClip (n - capWidth / 2.0f, emptyCapCentre - capLift, capWidth, capHeight))
                continue;

            g.setOpacity (1.0f);

            // The image already has its final device size, so its corner is rounded to whole
            // device pixels; a fractional position would blur it.
            if (idleCap.isValid())
                ostrel::family::drawImageCrisp (g, idleCap, device, std::round (((n - 24.0f) * s - ox) * device),
                                                std::round (((emptyCapCentre - capLift) * s - oy) * device));
            continue;
        }

        const auto& row = rows[static_cast<size_t> (r)];
        const juce::Colour colour (row.colour);
        painter.drawMeterBar (meter, row.level, row.mute ? colours::mutedMeterGrey : colour, row.dimmed ? 0.3f : 1.0f, true);

        // The trim is limited here as well, so a value beyond the range cannot push the cap off
        // its track. For example, +6 dB gives 386 - 6 * 3.75 = 363.5.
        const float capCentre = faderZeroY - juce::jlimit (-trimLimitDb, trimLimitDb, row.trimDb) * faderTravelPerDb;

        // The meter's alpha must not reach the cap, which is always drawn opaque.
        g.setOpacity (1.0f);

        if (litCap.isValid() && ! painter.isOutsideClip (n - capWidth / 2.0f, capCentre - capLift, capWidth, capHeight))
            ostrel::family::drawImageCrisp (g, litCap, device, std::round (((n - 24.0f) * s - ox) * device),
                                            std::round (((capCentre - capLift) * s - oy) * device));

        g.setColour (colour.withAlpha (row.dimmed ? 0.45f : 1.0f));
        g.fillRect (painter.map (n - 8.0f, 252.0f, 16.0f, 2.0f));

        // The match is by Channel and not by column, so the right label stays hidden when the
        // roster order changes.
        if (! (renameBox.isVisible() && sameChannel (renameTarget, row.handle)))
            painter.nameLabel (row.upperName, n, 265.0f, 52.0f, nameFont,
                               row.mute || row.dimmed ? colours::grey : colours::nearWhite, 11.0f, 3.0f);

        if (! (trimBox.isVisible() && sameChannel (trimEntryTarget, row.handle)))
            painter.valueReadout (formatSignedDb (row.trimDb), {}, n, 462.0f, 11.0f, colours::nearWhite);

        // Focus counts for child components too, so the outline stays while a key or text box
        // inside the bridge has it.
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
    // The captions belong to child keys, which paint after paint() and would cover anything drawn
    // there.
    for (const auto& caption : keyCaptions)
        caption.paint (g, face, scale, static_cast<float> (getX()), static_cast<float> (getY()));
}
} // namespace corvane::desk
