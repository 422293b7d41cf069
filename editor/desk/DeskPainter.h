#pragma once

#include "editor/PixelRounding.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace corvane::desk
{
// Draws desk texts, meters and scales given in design pixels into a paint call: a design
// rectangle (x, y, w, h) becomes the pixel rectangle (round(s x - originX),
// round(s y - originY), round(s w), round(s h)), halves to even, so text over the baked
// deck art stays on whole pixels. Lives for one paint call on the message thread.
class DeskPainter
{
public:
    DeskPainter (juce::Graphics& graphics, float designScale, float originPixelX = 0.0f, float originPixelY = 0.0f)
        : g (graphics), scale (designScale), originX (originPixelX), originY (originPixelY)
    {
    }

    juce::Rectangle<int> map (float x, float y, float w, float h) const;

    void text (const juce::String& text, float x, float y, float w, float h, juce::Justification justification,
               const juce::Font& font, juce::Colour colour) const;

    // True when the mapped rectangle, grown by 1 pixel on the left and top and 2 in width
    // and height, misses the clip region.
    bool isOutsideClip (float x, float y, float w, float h) const;

    // A name centred on (cx, cy) in `width`: one line when it fits, else split at the space
    // nearest its middle (line 1 lifted by `lift`, line 2 `lineGap` below it), each line
    // shrunk or shortened to fit.
    void nameLabel (const juce::String& text, float cx, float cy, float width, const juce::Font& font, juce::Colour colour,
                    float lineGap, float lift) const;

    // A number with a smaller grey unit on one baseline, centred on (cx, cy); an infinity
    // sign in it is drawn at the digits' height (ReadoutText.h).
    void valueReadout (const juce::String& text, const juce::String& unit, float cx, float cy, float size,
                       juce::Colour colour) const;

    // A one-pixel line in the translucent white, its alpha times alphaFactor.
    void hairline (float x, float y, float w, float alphaFactor) const;

    // A vertical meter: its track, then (when live) a fill of level 0..1 from the bottom
    // with darkened sides and a cap on top.
    void drawMeterBar (juce::Rectangle<float> bar, float level, juce::Colour colour, float alpha, bool live) const;

    // dB labels right-aligned at labelRight with guide lines from lineStart to lineEnd;
    // yTop stands for 0 dB and yBottom for 60 dB below full scale.
    void dbScale (float labelRight, float yTop, float yBottom, const std::vector<int>& marks, float lineStart,
                  float lineEnd) const;

    juce::Graphics& g;
    const float scale;
    const float originX, originY;
};

// Where nameLabel splits a name that does not fit: the space among the characters at 1
// to n - 2 nearest to index n / 2 (the earlier one on a tie); -1 when there is none.
int nameSplitIndex (const juce::String& text);
// The text for a mark in dB below full scale: "0", else U+2212 and the whole number.
juce::String dbMarkText (int mark);
} // namespace corvane::desk
