#pragma once

#include <juce_graphics/juce_graphics.h>

namespace moskin7::ui
{
// A tooltip split into the paragraphs of its card.
struct TooltipParts
{
    juce::String title, body, detail, extra;
};

// The tooltip card's colours, fonts and margins.
struct TooltipCardStyle
{
    juce::Colour background { 0xff0f1115 };
    juce::Colour border { 0xff2e343d };
    juce::Colour shadow { 0x8c000000 };
    juce::Colour titleColour { 0xffeef1f4 };
    juce::Colour bodyColour { 0xffc5cbd3 };
    juce::Colour detailColour { 0xff9aa1ab };
    float cornerRadius = 4.0f;
    bool upperCaseTitle = true;
    bool titleBold = true;
    float titleKerning = 0.08f;
    float titleHeight = 10.5f;
    float bodyHeight = 12.5f;
    float detailHeight = 11.5f;
    float screenMargin = 6.0f;
    bool tint = true;

    // The glass look's font.
    juce::Font fontFor (float height, bool bold) const;
};

// Card text: U+001F title U+001E body U+001E detail U+001E extra.
constexpr juce::juce_wchar cardTextStart = 0x1f;
constexpr juce::juce_wchar cardTextSeparator = 0x1e;
juce::String makeCardText (const TooltipParts& parts);

juce::String capitaliseFirst (const juce::String& text);
TooltipParts splitTooltipText (const juce::String& text);
TooltipParts parseTooltipParts (const juce::String& text);

// The card's attributed string and whether a paragraph has been added to it yet.
struct CardParagraphSink
{
    juce::AttributedString& text;
    bool started = false;
};

// The paragraph as the card shapes it: numbers bound to their units, " = " and
// hyphenated words kept whole, the last two words of a long line kept together.
juce::String shapeCardParagraph (const juce::String& text);
void appendCardParagraph (CardParagraphSink& sink, const juce::String& text, const juce::Font& font, juce::Colour colour);

juce::TextLayout layoutTooltip (const juce::String& text, float width, const TooltipCardStyle& style);
} // namespace moskin7::ui
