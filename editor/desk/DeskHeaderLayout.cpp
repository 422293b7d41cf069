/*
 * Places the header's parts along a horizontal line in design pixels. Two cursors close in on each
 * other: one runs left from the update chip through the right-hand buttons, the other runs right
 * from the logo through the title and, on a bus, the preset box and the left-hand buttons. What
 * remains between them is the slack, which decides whether the layout fits. The chip form and the
 * preset box width are inputs, so one call judges one such pair.
 */
#include "editor/desk/DeskHeader.h"

#include "editor/desk/DeskHeaderTuning.h"
#include "editor/MakerLogo.h"
#include "editor/desk/DeskText.h"

namespace corvane::desk
{
using namespace deskheader;

// The order matters: positions in this list are the indices used for buttonRanges and, in
// painting, for the caps and lit flags. On a bus the two role buttons are therefore at 3 and 4,
// otherwise at 0 and 1.
std::vector<HeaderButtonSpec> headerButtonSpecs (bool isBus)
{
    std::vector<HeaderButtonSpec> list;

    if (isBus)
    {
        list.push_back ({ "A", "A\nThe first of two settings to compare.", 0, true });
        list.push_back ({ "B", "B\nThe second of two settings to compare.", 0, true });
        list.push_back ({ "COPY", "Copy\nCopy the lit setting to the other.", 0, true });
    }

    list.push_back ({ "CHANNEL", "Channel\nMake this instance a Channel, the role for your tracks.", 1, false });
    list.push_back ({ "BUS", "Bus\nMake this instance the group's Bus, the role for your master.", 1, false });
    return list;
}

// A mode other than 0 or 2 has no title, and computeLayout then leaves out the title gap as well.
juce::String headerTitle (int mode)
{
    if (mode == 0)
        return "CORVANE SUMMING";
    if (mode == 2)
        return "CORVANE";
    return {};
}

juce::Font headerFont (float s) { return deskFont (11.0f * s, false, 0.1f); }
juce::Font headerTitleFont (float s) { return deskFont (10.5f * s, false, 0.22f); }
juce::Font headerPresetFont (float s) { return deskFont (12.5f * s); }

float capHeight (const juce::Font& font)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, "H", 0.0f, 0.0f);
    return glyphs.getBoundingBox (0, -1, true).getHeight();
}

float DeskHeader::designWidth() const noexcept
{
    if (designWidthOverride > 0.0f)
        return designWidthOverride;
    return config.isBus ? busDesignWidth : channelDesignWidth;
}

juce::String DeskHeader::chipText (int form) const
{
    return form == 0 ? "Update " + appliedState.latest : juce::String ("Update");
}

// Keeps the image's proportions at the fixed logo height: 400 by 100 pixels gives 16 * 400 / 100 =
// 64. A null image reserves 16 * 4 = 64, so the title does not move to the margin.
float DeskHeader::logoWidth() const
{
    const auto& logo = makerLogoImage();
    if (logo.isNull() || logo.getHeight() <= 0)
        return logoHeight * missingLogoAspect;
    return logoHeight * static_cast<float> (logo.getWidth()) / static_cast<float> (logo.getHeight());
}

HeaderLayout DeskHeader::computeLayout (int form, float presetsBoxWidth) const
{
    using ostrel::family::textWidth;
    HeaderLayout l;
    const float w = designWidth();
    const float rightLimit = w - optionsReserve;
    const auto font = headerFont();

    l.chipTextForm = form;
    l.chipRight = rightLimit - chipGapRight;
    // A hidden chip has no width, so the buttons start from its right edge.
    l.chipLeft = l.chipRight;

    if (chipShown)
    {
        // The text is measured in upper case because it is painted that way. The capHeight term is
        // the chevron's width and must match v in paintUpdateChip.
        const float content = textWidth (font, chipText (form).toUpperCase()) + chipMarkWidth + capHeight (font) * 0.8f * 0.5f
                              + chipChevronGap;
        l.chipLeft = l.chipRight - content;
    }

    l.buttonRanges.assign (config.buttons.size(), { 0.0f, 0.0f });
    float e = l.chipLeft;
    bool haveGroup = false;
    int group = 0;

    // Goes from right to left with a signed index, since an unsigned one would wrap at zero and
    // not end.
    for (int i = static_cast<int> (config.buttons.size()) - 1; i >= 0; --i)
    {
        const auto& b = config.buttons[static_cast<size_t> (i)];

        if (b.leftSide)
            continue;

        float m;

        // haveGroup sends the first button to the other branch even when its group is 0. On a bus
        // without a chip, the separator lands at 888.3 - 14 = 874.3 and that button ends at 860.3.
        if (haveGroup && b.group == group)
            m = e - buttonGap;
        else
        {
            e -= groupGap;
            l.separators.push_back (e);
            group = b.group;
            haveGroup = true;
            m = e - groupGap;
        }

        const float bw = textWidth (font, b.label);
        l.buttonRanges[static_cast<size_t> (i)] = { m - bw, m };
        e = m - bw;
    }

    e -= groupGap;
    l.separators.push_back (e);
    l.rightClusterLeft = e;

    float x = leftMargin() + logoWidth();
    const auto title = headerTitle (config.mode);

    if (title.isNotEmpty())
        x += titleGap + textWidth (headerTitleFont(), title);

    l.titleRight = x;

    if (config.isBus)
    {
        l.presetsLeft = l.titleRight + presetsGap;
        l.presetsWidth = presetsBoxWidth;
        x = l.titleRight + presetsGap + presetArrows + presetsBoxWidth;
        l.presetsRight = x;
        bool first = true;

        for (size_t i = 0; i < config.buttons.size(); ++i)
        {
            const auto& b = config.buttons[i];

            if (! b.leftSide)
                continue;

            if (first)
            {
                l.separators.push_back (x + groupGap);
                x += 2.0f * groupGap;
                first = false;
            }
            else
                x += buttonGap;

            const float bw = textWidth (font, b.label);
            l.buttonRanges[i] = { x, x + bw };
            x += bw;
        }

        e -= busTail;
    }
    else
        e -= channelTail;

    // Negative slack means the two sides overlap; exactly zero still fits.
    l.slack = e - x;
    l.fits = l.slack >= 0.0f;
    return l;
}
} // namespace corvane::desk
