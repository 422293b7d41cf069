#pragma once

#include "editor/PixelRounding.h"
#include "editor/desk/DeskText.h"
#include "editor/desk/DeskView.h"
#include "family/Face.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <vector>

// Where the desks write their captions and readouts over the deck art, in a desk's
// pixels at scale s, for tests that look at what lies under them.
namespace editor_test
{
// One line of desk text: where it is drawn (text, font, area, justification) and the
// line box its glyphs occupy (ascent to descent). A readout's text is not known here:
// its box alone stands for it.
struct TextBox
{
    juce::String text;
    juce::Rectangle<int> box;
    juce::Font font { 12.0f };
    juce::Rectangle<int> area;
    juce::Justification justification = juce::Justification::centred;
    bool drawn = false;

    void draw (juce::Graphics& g) const
    {
        g.setFont (font);
        g.drawText (text, area, justification, false);
    }
};

inline juce::Rectangle<int> designBox (float x, float y, float w, float h, float s)
{
    return { corvane::roundHalfEven (s * x), corvane::roundHalfEven (s * y), corvane::roundHalfEven (s * w), corvane::roundHalfEven (s * h) };
}

// The line box of one line drawn into `area`, as the framework's text drawing places it.
inline juce::Rectangle<int> lineBox (const juce::String& text, const juce::Font& font, juce::Rectangle<int> area,
                                     juce::Justification justification)
{
    juce::GlyphArrangement glyphs;
    glyphs.addCurtailedLineOfText (font, text, 0.0f, 0.0f, (float) area.getWidth(), false);
    glyphs.justifyGlyphs (0, glyphs.getNumGlyphs(), (float) area.getX(), (float) area.getY(), (float) area.getWidth(),
                          (float) area.getHeight(), justification);
    return glyphs.getBoundingBox (0, -1, false).getSmallestIntegerContainer();
}

inline TextBox drawnText (const juce::String& text, const juce::Font& font, juce::Rectangle<int> area, juce::Justification j)
{
    return { text, lineBox (text, font, area, j), font, area, j, true };
}

// Every knob caption of a desk.
inline std::vector<TextBox> knobCaptions (const corvane::desk::DeskView& view, float s)
{
    std::vector<TextBox> boxes;
    for (const auto& c : corvane::desk::DeskView::TestAccess { const_cast<corvane::desk::DeskView&> (view) }.controls())
        if (c.caption.isNotEmpty())
        {
            const float cy = c.centre.y + c.captionOffset;
            boxes.push_back (drawnText (c.caption, corvane::desk::deskFont (c.captionSize * s, false, 0.08f),
                                        designBox (c.centre.x - 80.0f, cy - 10.0f, 160.0f, 20.0f, s), juce::Justification::centred));
        }
    return boxes;
}

// Every knob's value readout: centred on its line, at most 30 design pixels either side.
inline std::vector<TextBox> knobReadouts (const corvane::desk::DeskView& view, float s)
{
    std::vector<TextBox> boxes;
    for (const auto& c : corvane::desk::DeskView::TestAccess { const_cast<corvane::desk::DeskView&> (view) }.controls())
    {
        const float vy = c.centre.y + c.valueOffset;
        TextBox readout;
        readout.text = c.id + " value";
        readout.box = designBox (c.centre.x - 30.0f, vy - c.valueSize / 2.0f, 60.0f, c.valueSize, s);
        boxes.push_back (readout);
    }
    return boxes;
}

// The Bus desk's EQ band captions and frequencies, each pair centred over its band.
inline std::vector<TextBox> bandCaptions (float s)
{
    const auto font = corvane::desk::deskFont (10.5f * s, false, 0.08f);
    const char* captions[] = { "LOW", "LO MID", "HI MID", "AIR" };
    const char* frequencies[] = { "45", "550", "3k", "22k" };
    std::vector<TextBox> boxes;
    for (int i = 0; i < 4; ++i)
    {
        const float wc = ostrel::family::textWidth (font, captions[i]), wf = ostrel::family::textWidth (font, frequencies[i]);
        const float left = ((225.0f + 90.0f * (float) i) * s - (wc + 5.0f * s + wf) / 2.0f) / s;
        boxes.push_back (drawnText (captions[i], font, designBox (left, 520.0f, wc / s + 4.0f, 20.0f, s), juce::Justification::centredLeft));
        boxes.push_back (drawnText (frequencies[i], font, designBox (left + (wc + 5.0f * s) / s, 520.0f, wf / s + 4.0f, 20.0f, s),
                                    juce::Justification::centredLeft));
    }
    return boxes;
}

inline int luminance (juce::Colour c) { return (c.getRed() * 3 + c.getGreen() * 6 + c.getBlue()) / 10; }

inline int medianLuminance (const juce::Image& image, juce::Rectangle<int> area)
{
    std::vector<int> levels;
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            levels.push_back (luminance (image.getPixelAt (x, y)));
    if (levels.empty())
        return 0;
    std::nth_element (levels.begin(), levels.begin() + (long) levels.size() / 2, levels.end());
    return levels[levels.size() / 2];
}
} // namespace editor_test
