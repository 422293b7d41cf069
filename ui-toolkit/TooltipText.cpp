/*
 * Turns a tooltip string into a wrapped, styled text layout. layoutTooltip first gets the four
 * parts, either by reading marked card text or by splitting plain text at dashes, newlines and the
 * first sentence end. Each non-empty part is then shaped, which swaps certain plain spaces for
 * no-break ones, and appended to one attributed string through a shared sink. makeCardText and
 * parseTooltipParts must agree on the marker and the order of the fields.
 */
#include "ui-toolkit/TooltipText.h"

#include "ui-toolkit/GlassFonts.h"
#include "ui-toolkit/services/LocaleText.h"
#include "ui-toolkit/services/LocaleText.h"

#include <set>

namespace moskin7::ui
{
namespace
{
constexpr juce::juce_wchar noBreakSpace = 0x00a0;
constexpr juce::juce_wchar wordJoiner = 0x2060;

const std::set<juce::String>& unitWords()
{
    // Matching is exact and case-sensitive, so "12 dB" is bound but "12 db" is not.
    static const std::set<juce::String> units { "%", "dB", "dBFS", "dBTP", "Hz", "kHz", "ms", "s", "LU", "LUFS", "x", "st" };
    return units;
}

bool isWhite (juce::juce_wchar c) noexcept { return juce::CharacterFunctions::isWhitespace (c); }

// Indexable copy of a text's code points.
juce::Array<juce::juce_wchar> codePoints (const juce::String& text)
{
    juce::Array<juce::juce_wchar> chars;

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        chars.add (p.getAndAdvance());

    return chars;
}

juce::String fromCodePoints (const juce::Array<juce::juce_wchar>& chars)
{
    juce::String result;

    for (auto c : chars)
        result += juce::String::charToString (c);

    return result;
}

// Turns the space between a digit and a known unit into a no-break space. In "12 dB, then" the
// word after the space is read as "dB,", loses its comma and matches. One character replaces
// another, so indices into in stay valid for out.
juce::Array<juce::juce_wchar> bindUnits (const juce::Array<juce::juce_wchar>& in)
{
    auto out = in;

    for (int j = 1; j < in.size(); ++j)
    {
        if (in[j] != ' ' || ! isDigit (in[j - 1]))
            continue;

        int end = j + 1;

        while (end < in.size() && ! isWhite (in[end]))
            ++end;

        while (end > j + 1 && juce::String (".,;:)").containsChar (in[end - 1]))
            --end;

        juce::Array<juce::juce_wchar> word;

        for (int i = j + 1; i < end; ++i)
            word.add (in[i]);

        if (unitWords().count (fromCodePoints (word)) != 0)
            out.set (j, noBreakSpace);
    }

    return out;
}

// A joiner follows a hyphen only between two letters: "low-pass" gets one, while "-6" and "3-4"
// stay as they are.
juce::Array<juce::juce_wchar> joinHyphenatedWords (const juce::Array<juce::juce_wchar>& in)
{
    juce::Array<juce::juce_wchar> out;

    for (int j = 0; j < in.size(); ++j)
    {
        out.add (in[j]);

        if (in[j] == '-' && j > 0 && j + 1 < in.size() && isLetter (in[j - 1]) && isLetter (in[j + 1]))
            out.add (wordJoiner);
    }

    return out;
}

juce::String bindLastWords (const juce::String& text)
{
    auto lines = juce::StringArray::fromTokens (text, "\n", {});

    for (auto& line : lines)
    {
        auto chars = codePoints (line);
        int spaces = 0, last = -1;

        for (int i = 0; i < chars.size(); ++i)
            if (chars[i] == ' ')
            {
                ++spaces;
                last = i;
            }

        // Spaces already bound to a unit don't count: "Gain up 3 dB" has two plain ones left and
        // is unchanged, while "Sets the output level" has three and gets its last one bound.
        if (last >= 1 && spaces >= 3)
        {
            chars.set (last, noBreakSpace);
            line = fromCodePoints (chars);
        }
    }

    return lines.joinIntoString ("\n");
}
} // namespace

juce::Font TooltipCardStyle::fontFor (float height, bool bold) const
{
    return moskin7::glass::glassFont (height, bold);
}

juce::String makeCardText (const TooltipParts& parts)
{
    // Empty parts still get their separators, so each field keeps its position when parsed.
    const auto sep = juce::String::charToString (cardTextSeparator);
    return juce::String::charToString (cardTextStart) + parts.title + sep + parts.body + sep + parts.detail + sep + parts.extra;
}

juce::String capitaliseFirst (const juce::String& text)
{
    if (text.isEmpty() || ! isLowerCaseLetter (text[0]))
        return text;

    return juce::String::charToString (toUpperChar (text[0])) + text.substring (1);
}

// Splits plain text by its punctuation. "GAIN - sets level. Shift for fine" gives the title
// "GAIN", the body "Sets level." and the detail "Shift for fine"; extra stays empty.
TooltipParts splitTooltipText (const juce::String& text)
{
    TooltipParts parts;
    auto t = text.trim();

    int d = t.indexOf (juce::String::fromUTF8 (" \xe2\x80\x94 "));
    const int n = t.indexOfChar ('\n');
    constexpr int s = 3;

    // The plain hyphen is tried only if no em dash occurs, and the text before it must be
    // capitals: "10 - 20 dB" has no letter there, so it isn't split.
    if (d == -1)
    {
        const int e = t.indexOf (" - ");

        if (e > 0)
        {
            const auto head = t.substring (0, e);

            if (head.isNotEmpty() && head == toUpperText (head) && head.containsAnyOf ("ABCDEFGHIJKLMNOPQRSTUVWXYZ"))
                d = e;
        }
    }

    // The cap of 47 and the newline test keep a dash deep in a sentence or on a later line from
    // making a title. Both separators are three characters long, hence the skip by s.
    if (d >= 1 && d <= 47 && (n == -1 || d < n))
    {
        parts.title = t.substring (0, d).trim();
        t = t.substring (d + s).trim();
    }
    else if (n > 0)
    {
        const auto first = t.substring (0, n).trim();
        const auto rest = t.substring (n + 1).trim();

        if (first.length() <= 40 && rest.isNotEmpty())
        {
            parts.title = first;
            t = rest;
        }
    }

    const int lineEnd = t.indexOfChar ('\n');
    const auto firstLine = (lineEnd < 0 ? t : t.substring (0, lineEnd)).trim();
    const auto moreLines = lineEnd < 0 ? juce::String() : t.substring (lineEnd + 1).trim();

    const int k = firstLine.indexOf (". ");
    const auto afterSentence = k > 0 ? firstLine.substring (k + 2).trim() : juce::String();

    if (k > 0 && afterSentence.isNotEmpty())
    {
        parts.body = firstLine.substring (0, k + 1);
        parts.detail = afterSentence;
    }
    else
    {
        parts.body = firstLine;
    }

    // Later lines join the body, ahead of the detail: after the title, "One. Two" followed by a
    // line "Three" gives the body "One." and "Three" on two lines, with "Two" as detail.
    if (moreLines.isNotEmpty())
        parts.body << "\n"
                   << moreLines;

    // Text after a title may have continued its line in lower case; without a title the body keeps
    // its case.
    if (parts.title.isNotEmpty())
        parts.body = capitaliseFirst (parts.body);

    parts.detail = capitaliseFirst (parts.detail);
    return parts;
}

TooltipParts parseTooltipParts (const juce::String& text)
{
    if (text.isEmpty() || text[0] != cardTextStart)
        return splitTooltipText (text);

    juce::StringArray tokens;
    juce::String current;

    for (auto p = text.getCharPointer() + 1; ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        if (c == cardTextSeparator)
        {
            tokens.add (current);
            current.clear();
        }
        else
        {
            current += juce::String::charToString (c);
        }
    }

    // The last field has no separator after it, so it is added here. Missing fields are then
    // padded with empty ones, and tokens past the fourth are ignored.
    tokens.add (current);

    while (tokens.size() < 4)
        tokens.add ({});

    return { tokens[0], tokens[1], tokens[2], tokens[3] };
}

juce::String shapeCardParagraph (const juce::String& text)
{
    auto shaped = fromCodePoints (bindUnits (codePoints (text)));

    const auto nbsp = juce::String::charToString (noBreakSpace);
    shaped = shaped.replace (" = ", nbsp + "=" + nbsp);

    shaped = fromCodePoints (joinHyphenatedWords (codePoints (shaped)));
    // Runs last because it counts only the plain spaces that the earlier steps have left.
    return bindLastWords (shaped);
}

void appendCardParagraph (CardParagraphSink& sink, const juce::String& text, const juce::Font& font, juce::Colour colour)
{
    if (text.isEmpty())
        return;

    // The framework's layout breaks lines only at white space, so the word joiners have done
    // their job in the shaping; drawn, they would show as missing-glyph boxes.
    const auto shaped = shapeCardParagraph (text).removeCharacters (juce::String::charToString (wordJoiner));
    // The newline goes before a paragraph rather than after it, so skipped empty ones leave no
    // blank line.
    sink.text.append (sink.started ? "\n" + shaped : shaped, font, colour);
    sink.started = true;
}

juce::TextLayout layoutTooltip (const juce::String& text, float width, const TooltipCardStyle& style)
{
    const auto parts = parseTooltipParts (text);

    juce::AttributedString attributed;
    attributed.setLineSpacing (2.0f);
    attributed.setJustification (juce::Justification::topLeft);
    attributed.setWordWrap (juce::AttributedString::byWord);
    attributed.setReadingDirection (juce::AttributedString::natural);

    CardParagraphSink sink { attributed };

    auto titleFont = style.fontFor (style.titleHeight, style.titleBold);
    titleFont.setExtraKerningFactor (style.titleKerning);
    appendCardParagraph (sink, style.upperCaseTitle ? toUpperText (parts.title) : parts.title, titleFont, style.titleColour);

    appendCardParagraph (sink, parts.body, style.fontFor (style.bodyHeight, false), style.bodyColour);

    const auto detailFont = style.fontFor (style.detailHeight, false);
    appendCardParagraph (sink, parts.detail, detailFont, style.detailColour);
    appendCardParagraph (sink, parts.extra, detailFont, style.detailColour);

    juce::TextLayout layout;
    layout.createLayout (attributed, width, 1.0e7f);
    return layout;
}
} // namespace moskin7::ui
