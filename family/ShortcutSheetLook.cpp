/*
 * Lays out and paints the keyboard shortcut sheet. layoutRows groups the rows into sections,
 * chooses one or two columns and returns the card, the viewport and the items, whose positions are
 * relative to the scrolled list. It also records whether the compact metrics apply, and
 * drawSectionHeading and coverPartialRows read that choice, so it has to run before them. Column
 * widths are measured on the same formatted text and font that drawRow uses, so the two must
 * change together.
 */
#include "family/ShortcutSheetLook.h"

#include "family/art/Store.h"
#include "ui-toolkit/GlassFonts.h"
#include "ui-toolkit/services/LocaleText.h"
#include "ui-toolkit/services/LocaleText.h"

#include <algorithm>
#include <cmath>

namespace ostrel::family
{
namespace
{
const juce::Colour panelTop (0xff1b1e24);
const juce::Colour panelBottom (0xff15171c);
const juce::Colour panelOutline (0x1cffffff);

bool hasLowerCaseAscii (const juce::String& text)
{
    return text.containsAnyOf ("abcdefghijklmnopqrstuvwxyz");
}

bool isAsciiUpper (juce::juce_wchar c) noexcept { return c >= 'A' && c <= 'Z'; }

bool isLetterOrDigit (juce::juce_wchar c) noexcept
{
    return moskin7::ui::isLetter (c) || moskin7::ui::isDigit (c);
}

// Checks the form only: an F with one or two digits, so F5 and F12 pass, and so would F99.
bool isFunctionKey (const juce::String& core)
{
    return (core.length() == 2 || core.length() == 3) && core[0] == 'F'
           && core.substring (1).containsOnly ("0123456789");
}

// Gives the card's gradient colour at a height. For a card from y 100 to 300, y 150 gives t =
// 0.25; positions outside the card take the nearer end colour, and the minimum height of 1
// prevents a division by zero.
juce::Colour panelColourAt (juce::Rectangle<int> card, float y)
{
    const float t = (y - static_cast<float> (card.getY())) / static_cast<float> (std::max (1, card.getHeight()));
    return panelTop.interpolatedWith (panelBottom, juce::jlimit (0.0f, 1.0f, t));
}

// Rebuilds the slice of the card's gradient that lies behind the band, so the cover blends with
// what paintPanel drew. The card passed here must be the one that was painted.
void fillPanelBand (juce::Graphics& g, juce::Rectangle<int> card, juce::Rectangle<int> band)
{
    const auto top = static_cast<float> (band.getY()), bottom = static_cast<float> (band.getBottom());
    g.setGradientFill (juce::ColourGradient (panelColourAt (card, top), 0.0f, top, panelColourAt (card, bottom), 0.0f, bottom, false));
    g.fillRect (band);
}

// Sums the sections from "from" up to but not including "to"; the first one takes the smaller or
// larger firstHeadingHeight in place of headingHeight. With rows of 20, a first heading of 30 and
// later ones of 40, sections of 2 and 3 rows take 70 + 100 = 170.
int columnHeight (const std::vector<ShortcutSheetLook::Section>& sections, size_t from, size_t to, const moskin7::ui::ShortcutSheetLook::Metrics& m)
{
    int height = 0;

    for (size_t i = from; i < to; ++i)
        height += m.rowHeight * sections[i].rowCount + (i == from ? m.firstHeadingHeight : m.headingHeight);

    return height;
}
} // namespace

ShortcutSheetLook::ShortcutSheetLook (ShortcutSheetPalette p, SheetFontProvider f)
    : palette (p), fonts (std::move (f))
{
    // The values are matched by position, so their order has to follow the members of Metrics.
    compact = { 26, 10, 26, 16, 20, 20, 40, 40, 12, 600, 6, 20, 0.92f, 10, 0.55f };
}

std::shared_ptr<ShortcutSheetLook> makeShortcutSheetLook (ShortcutSheetPalette palette, SheetFontProvider fonts)
{
    return std::make_shared<ShortcutSheetLook> (palette, std::move (fonts));
}

ShortcutSheetPalette ShortcutSheetPalette::fromFace (const Face& face)
{
    ShortcutSheetPalette p;
    p.nearWhite = face.nearWhite;
    p.lightGrey = face.lightGrey;
    p.grey = face.grey;
    p.whiteVeil = face.whiteVeil;
    // Reads index 16, so the face's tuning needs at least 17 entries.
    p.keyTowardsLightGrey = face.tuning[16];
    p.heading = face.lightColour (false, false);
    return p;
}

std::shared_ptr<ShortcutSheetLook> makeShortcutSheetLook (const Face& face)
{
    // The palette holds copies and the lambda captures nothing, so the look does not depend on the
    // face's lifetime. The store is asked anew for each font.
    return makeShortcutSheetLook (ShortcutSheetPalette::fromFace (face),
                                  [] (float height, bool semibold) { return art::Store::get().font (height, semibold); });
}

juce::Font ShortcutSheetLook::font (float height, bool semibold) const
{
    if (fonts)
        return fonts (height, semibold);

    // Until the family typeface is handed in: the glass look's font, styles picked explicitly.
    return moskin7::glass::glassFont (height, semibold);
}

const ShortcutSheetLook::Metrics& ShortcutSheetLook::metricsFor (int height) const noexcept
{
    // The limit itself is not compact: with 540, a height of 539 is compact and 540 is not.
    return height < compactBelowHeight ? compact : metrics;
}

// Matches whole upper-case tokens. CMD and CTRL both read "Ctrl", and an empty result tells the
// callers that the token is no named key.
juce::String ShortcutSheetLook::keyDisplayName (const juce::String& token)
{
    static const std::pair<const char*, const char*> names[] = {
        { "CMD", "Ctrl" },
        { "ALT", "Alt" },
        { "CTRL", "Ctrl" },
        { "SHIFT", "Shift" },
        { "ESC", "Esc" },
        { "ENTER", "Enter" },
        { "RETURN", "Return" },
        { "UP", "Up" },
        { "TAB", "Tab" },
        { "SPACE", "Space" },
        { "DELETE", "Delete" },
        { "BACKSPACE", "Backspace" },
        { "ARROWS", "Arrows" },
        { "LEFT", "Left" },
        { "RIGHT", "Right" },
        { "DOWN", "Down" },
    };

    for (const auto& [from, to] : names)
        if (token == from)
            return to;

    return {};
}

bool ShortcutSheetLook::isModifierToken (const juce::String& token)
{
    return token == "CMD" || token == "CTRL" || token == "ALT" || token == "SHIFT";
}

juce::String ShortcutSheetLook::capitalizeToken (const juce::String& text)
{
    // Text that already has a lower-case ASCII letter is taken as deliberately written and kept:
    // "GLOBAL KEYS" becomes "Global keys", but "MIDI learn" stays.
    if (text.isEmpty() || hasLowerCaseAscii (text))
        return text;

    return moskin7::ui::toUpperText (text.substring (0, 1)) + moskin7::ui::toLowerText (text.substring (1));
}

// Turns a spaced, upper-case key text into a readable one, token by token. "CMD SHIFT Z" gives
// "Ctrl+Shift+Z", "CMD Z, F5" gives "Ctrl+Z, F5" and "SHIFT DRAG" gives "Shift drag". Empty text
// gives an empty result.
juce::String ShortcutSheetLook::formatShortcut (const juce::String& keyText)
{
    auto tokens = juce::StringArray::fromTokens (keyText.trim(), " ", {});
    tokens.removeEmptyStrings();

    // The neighbour of a token for the single-character rule, passing over "+" joins.
    const auto neighbourIsModifier = [&tokens] (int i, int step) {
        for (int j = i + step; j >= 0 && j < tokens.size(); j += step)
            if (tokens[j] != "+")
                return isModifierToken (tokens[j]);

        return false;
    };

    juce::String result;
    bool joinNext = false, previousWasKey = false, previousHadSuffix = false;

    for (int i = 0; i < tokens.size(); ++i)
    {
        const auto& token = tokens[i];

        if (token == "+")
        {
            joinNext = true;
            continue;
        }

        // Trailing commas and semicolons are set aside so that "Z," is still recognised as a key,
        // then put back. A token made of nothing else has an empty core and is printed through its
        // suffix alone.
        auto core = token;
        while (core.endsWithChar (',') || core.endsWithChar (';'))
            core = core.dropLastCharacters (1);
        const auto suffix = token.substring (core.length());

        juce::String piece;
        bool isKey = false;
        const bool lower = hasLowerCaseAscii (core);

        // Mixed-case words, labels ending in a colon and a lone slash are never looked up as keys.
        if (! lower && ! core.endsWithChar (':') && core != "/")
        {
            if (const auto name = keyDisplayName (core); name.isNotEmpty())
            {
                piece = name;
                isKey = true;
            }
            else if (isFunctionKey (core)
                     || (core.length() == 1 && (tokens.size() == 1 || neighbourIsModifier (i, -1) || neighbourIsModifier (i, 1))))
            {
                // A single character counts as a key only when it is the whole text or stands
                // beside a modifier, so the A in "DRAG A KNOB" becomes a plain "a".
                piece = core;
                isKey = true;
            }
            else
            {
                // An ordinary word: only one that opens the text gets a capital.
                piece = result.isEmpty() ? capitalizeToken (core) : moskin7::ui::toLowerText (core);
            }
        }
        else if (core.endsWithChar (':') && ! lower)
        {
            piece = capitalizeToken (core);
        }
        else
        {
            piece = core;
        }

        // A plus joins two tokens when the text had one between them, or when two keys follow each
        // other directly. A comma or semicolon after the first key marks the start of an
        // alternative, so a space is used there.
        if (result.isNotEmpty())
            result << ((joinNext || (isKey && previousWasKey && ! previousHadSuffix)) ? "+" : " ");

        result << piece << suffix;
        joinNext = false;
        previousWasKey = isKey;
        previousHadSuffix = suffix.isNotEmpty();
    }

    return result;
}

// Replaces key names inside a sentence and leaves the other text alone: "Hold SHIFT for fine"
// becomes "Hold Shift for fine", while "MIDI" stays because it names no key.
juce::String ShortcutSheetLook::formatActionText (const juce::String& text)
{
    // The characters go into an array because the scan looks back and ahead by index, and indexing
    // a JUCE string walks its UTF-8 text from the start.
    juce::Array<juce::juce_wchar> chars;

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        chars.add (p.getAndAdvance());

    juce::String result;
    int i = 0;

    while (i < chars.size())
    {
        const bool runStarts = isAsciiUpper (chars[i]) && (i == 0 || ! isLetterOrDigit (chars[i - 1]));

        if (runStarts)
        {
            int end = i;
            while (end < chars.size() && isAsciiUpper (chars[end]))
                ++end;

            // A run that goes on into a lower-case letter or a digit, as in "ESCape", is part of a
            // longer word and stays as it is.
            const bool standsAlone = end == chars.size() || ! isLetterOrDigit (chars[end]);
            // A run right after a colon and a space is kept too, so "Mode: TAB" does not change.
            const bool afterColon = i >= 2 && chars[i - 2] == ':' && chars[i - 1] == ' ';

            juce::String run;
            for (int j = i; j < end; ++j)
                run += juce::String::charToString (chars[j]);

            const auto name = standsAlone && ! afterColon ? keyDisplayName (run) : juce::String();
            result << (name.isNotEmpty() ? name : run);
            // The run holds at least one character, so the loop moves forward.
            i = end;
            continue;
        }

        result += juce::String::charToString (chars[i]);
        ++i;
    }

    return result;
}

// Only neighbouring rows are joined, so a name that returns later opens a new section. Rows named
// A, A, B give A from row 0 with 2 rows and B from row 2 with 1. Each section is therefore an
// unbroken range, which lets layoutRows split the rows at a section's firstRow.
std::vector<ShortcutSheetLook::Section> ShortcutSheetLook::groupSections (const Rows& rows)
{
    std::vector<Section> sections;

    for (int i = 0; i < static_cast<int> (rows.size()); ++i)
    {
        const auto& name = rows[static_cast<size_t> (i)].section;

        if (sections.empty() || sections.back().name != name)
            sections.push_back ({ name, i, 0 });

        ++sections.back().rowCount;
    }

    return sections;
}

// Tries each border between sections and never cuts a section in two; the sections before index go
// left. With fewer than two sections it returns index 0 and zero heights, so layoutRows asks only
// when there are at least two.
ShortcutSheetLook::ColumnSplit ShortcutSheetLook::chooseColumnSplit (const std::vector<Section>& sections, const Metrics& m)
{
    ColumnSplit best;
    int bestImbalance = 0, bestTaller = 0;
    bool found = false;

    for (size_t i = 1; i < sections.size(); ++i)
    {
        int left = 0, right = 0;

        // Each section weighs its rows plus one for the heading. Sections of 4, 2 and 3 rows weigh
        // 5, 3 and 4: a split at 1 gives 5 against 7, a split at 2 gives 8 against 4, so 1 wins.
        for (size_t s = 0; s < sections.size(); ++s)
            (s < i ? left : right) += sections[s].rowCount + 1;

        const int imbalance = std::abs (right - left);
        const int leftHeight = columnHeight (sections, 0, i, m);
        const int rightHeight = columnHeight (sections, i, sections.size(), m);
        const int taller = std::max (leftHeight, rightHeight);

        // Equal balance is settled by the lower taller column, and a full tie keeps the earlier
        // split.
        if (! found || imbalance < bestImbalance || (imbalance == bestImbalance && taller < bestTaller))
        {
            found = true;
            bestImbalance = imbalance;
            bestTaller = taller;
            best = { static_cast<int> (i), leftHeight, rightHeight };
        }
    }

    return best;
}

int ShortcutSheetLook::keyColumnWidth (const Rows& rows, int from, int to) const
{
    const auto f = font (13.0f, false);
    float widest = 0;

    for (int i = from; i < to; ++i)
        widest = std::max (widest, f.getStringWidthFloat (formatShortcut (rows[static_cast<size_t> (i)].keyText)));

    // The limits keep short keys from crowding the actions and long ones from squeezing them. With
    // a padding of 20, a widest text of 60 is raised from 80 to 110, and one of 300 is held at
    // 240, where drawRow shortens it.
    return juce::jlimit (110, 240, juce::roundToInt (widest) + metrics.keyPadding);
}

int ShortcutSheetLook::columnWidth (const Rows& rows, int from, int to) const
{
    const auto f = font (13.0f, false);
    float widest = 0;

    for (int i = from; i < to; ++i)
        widest = std::max (widest, f.getStringWidthFloat (formatActionText (rows[static_cast<size_t> (i)].action)));

    // The action part has no upper limit; layoutRows uses two columns only if both full widths
    // fit.
    return keyColumnWidth (rows, from, to) + juce::roundToInt (widest) + metrics.actionPadding;
}

ShortcutSheetLook::Layout ShortcutSheetLook::layoutRows (juce::Rectangle<int> bounds, const Rows& rows)
{
    // Kept beyond this call, because the later drawing calls get no sheet height to decide from.
    compactInUse = bounds.getHeight() < compactBelowHeight;
    const auto& m = metricsInUse();

    const auto sections = groupSections (rows);
    const int rowCount = static_cast<int> (rows.size());
    const int scrollAllowance = m.scrollBarThickness + 2;
    // What the card may use of the height, less its fixed parts, but at least one heading and one
    // row. For 800 high and a fraction of 0.8, 640 less 2 * 20 padding, 10 gap, 20 footer and 40
    // header leaves 530.
    const int maxListHeight = std::max (m.firstHeadingHeight + m.rowHeight,
                                        static_cast<int> (static_cast<float> (bounds.getHeight()) * m.maxHeightFraction)
                                            - 2 * m.cardPaddingY - m.footerGap - m.footerHeight - m.headerHeight);

    struct Column
    {
        size_t firstSection, endSection;
        int x, width, keyWidth;
    };

    std::vector<Column> columns;

    if (sections.size() >= 2)
    {
        const auto split = chooseColumnSplit (sections, m);
        const int r = sections[static_cast<size_t> (split.index)].firstRow;
        const int wL = columnWidth (rows, 0, r), wR = columnWidth (rows, r, rowCount);
        const bool tallerScrolls = std::max (split.leftHeight, split.rightHeight) > maxListHeight;
        // With widths of 300 and 320, a gap of 40 and a padding of 20, 700 are needed, so the
        // bounds must be at least 760 wide to leave the 60 spare. Otherwise columns stays empty
        // and the single-column branch below takes over.
        const int needed = m.columnGap + 2 * m.cardPaddingX + wL + wR + (tallerScrolls ? scrollAllowance : 0);

        if (bounds.getWidth() - 60 >= needed)
        {
            columns.push_back ({ 0, static_cast<size_t> (split.index), 0, wL, keyColumnWidth (rows, 0, r) });
            columns.push_back ({ static_cast<size_t> (split.index), sections.size(), wL + m.columnGap, wR, keyColumnWidth (rows, r, rowCount) });
        }
    }

    int contentHeight = 0;

    if (columns.empty())
    {
        contentHeight = columnHeight (sections, 0, sections.size(), m);
        const int available = bounds.getWidth() - 60;
        // The card is at least 280 wide even in narrower bounds: a width of 300 leaves 240
        // available, which is raised to 280.
        int width = (available < 280 ? 280 : std::min (m.maxListWidth, available)) - 2 * m.cardPaddingX;

        // Taken off here and added again to cardWidth, so a single-column card keeps its width
        // when it scrolls.
        if (contentHeight > maxListHeight)
            width -= scrollAllowance;

        columns.push_back ({ 0, sections.size(), 0, width, keyColumnWidth (rows, 0, rowCount) });
    }
    else
    {
        // Both columns scroll together, so the taller one sets the content height.
        for (const auto& c : columns)
            contentHeight = std::max (contentHeight, columnHeight (sections, c.firstSection, c.endSection, m));
    }

    Layout layout;
    const int totalWidth = columns.back().x + columns.back().width;

    for (const auto& c : columns)
    {
        int y = 0;

        for (size_t s = c.firstSection; s < c.endSection; ++s)
        {
            const bool first = s == c.firstSection;
            const int headingHeight = first ? m.firstHeadingHeight : m.headingHeight;
            // Row -1 marks a heading, and the viewport search below relies on it to skip headings.
            layout.items.push_back ({ -1, sections[s].name, first, c.x, y, c.width, headingHeight, 0 });
            y += headingHeight;

            for (int r = 0; r < sections[s].rowCount; ++r)
            {
                layout.items.push_back ({ sections[s].firstRow + r, {}, false, c.x, y, c.width, m.rowHeight, c.keyWidth });
                y += m.rowHeight;
            }
        }
    }

    const bool scrolling = contentHeight > maxListHeight;
    int viewportHeight = contentHeight;

    if (scrolling)
    {
        // A scrolling viewport ends at the bottom of the last whole row that fits in either
        // column. With a limit of 200, a first heading of 30 and rows of 26, row bottoms reach 186
        // and then 212, so the viewport is 186 high.
        viewportHeight = m.firstHeadingHeight + m.rowHeight;

        for (const auto& item : layout.items)
            if (item.row >= 0 && item.y + item.height <= maxListHeight)
                viewportHeight = std::max (viewportHeight, item.y + item.height);
    }

    const int allowance = scrolling ? scrollAllowance : 0;
    const int cardWidth = totalWidth + 2 * m.cardPaddingX + allowance;
    const int cardHeight = viewportHeight + m.headerHeight + 2 * m.cardPaddingY + m.footerGap + m.footerHeight;

    layout.card = { bounds.getX() + (bounds.getWidth() - cardWidth) / 2, bounds.getY() + (bounds.getHeight() - cardHeight) / 2,
                    cardWidth, cardHeight };
    // The viewport includes the scroll bar's strip, while listWidth below leaves it out, so the
    // rows do not run under the bar.
    layout.viewport = { layout.card.getX() + m.cardPaddingX, layout.card.getY() + m.headerHeight + m.cardPaddingY,
                        totalWidth + allowance, viewportHeight };
    layout.listWidth = totalWidth;
    layout.listHeight = contentHeight;
    return layout;
}

int ShortcutSheetLook::getScrollBarThickness()
{
    return metrics.scrollBarThickness;
}

void ShortcutSheetLook::paintPanel (juce::Graphics& g, juce::Rectangle<int> rectangle)
{
    const auto r = rectangle.toFloat();
    g.setGradientFill (juce::ColourGradient (panelTop, 0.0f, r.getY(), panelBottom, 0.0f, r.getBottom(), false));
    g.fillRoundedRectangle (r, 8.0f);

    g.setColour (panelOutline);
    // Moving the outline in by half a pixel puts its one-pixel stroke on whole pixels.
    g.drawRoundedRectangle (r.getX() + 0.5f, r.getY() + 0.5f, std::max (0.0f, r.getWidth() - 1.0f),
                            std::max (0.0f, r.getHeight() - 1.0f), 8.0f, 1.0f);
}

void ShortcutSheetLook::drawSheet (juce::Graphics& g, juce::Rectangle<int> bounds, juce::Rectangle<int> card)
{
    // Chosen from the bounds rather than from the stored choice, so they must have the same height
    // as those given to layoutRows for the text to match the card.
    const auto& m = metricsFor (bounds.getHeight());

    // Limited before the cast, since a value outside 0 to 255 would wrap in a uint8. An opacity of
    // 0.55 gives 140.
    const int veil = m.veilOpacity <= 0 ? 0 : (m.veilOpacity >= 1 ? 255 : juce::roundToInt (m.veilOpacity * 255.0f));
    g.setColour (juce::Colours::black.withAlpha (static_cast<juce::uint8> (veil)));
    g.fillRect (bounds);

    paintPanel (g, card);

    const int textWidth = std::max (0, card.getWidth() - 2 * m.cardPaddingX);

    g.setFont (font (15.0f, true));
    g.setColour (palette.nearWhite);
    g.drawText ("Keyboard shortcuts", card.getX() + m.cardPaddingX, card.getY() + m.cardPaddingY, textWidth,
                std::max (0, m.headerHeight - 8), juce::Justification::centredLeft, true);

    // The text gets the height above the bottom padding, and the band never exceeds the card.
    const int band = std::min (std::max (0, card.getHeight()), m.footerHeight + m.cardPaddingY);
    g.setFont (font (12.0f, false));
    g.setColour (palette.grey);
    g.drawText ("Esc or click outside to close", card.getX() + m.cardPaddingX, card.getBottom() - band, textWidth,
                std::max (0, band - m.cardPaddingY), juce::Justification::centredLeft, true);
}

void ShortcutSheetLook::drawSectionHeading (juce::Graphics& g, juce::Rectangle<float> bounds, const juce::String& title, bool firstInColumn)
{
    const auto& m = metricsInUse();

    if (! firstInColumn)
    {
        g.setColour (palette.whiteVeil);
        g.fillRect (bounds.getX(), bounds.getY() + static_cast<float> (m.rowHeight / 2), bounds.getWidth(), 1.0f);
    }

    // The title sits in the lowest row height of the item and the space above separates the
    // sections. For a heading of 40 with rows of 26, the line is drawn at 13 and the title runs
    // from 14 to 40.
    const float bandHeight = std::min (static_cast<float> (m.rowHeight), bounds.getHeight());
    const auto band = bounds.withTop (bounds.getBottom() - bandHeight).getSmallestIntegerContainer();

    g.setFont (font (13.0f, true));
    g.setColour (palette.heading);
    g.drawText (capitalizeToken (title), band, juce::Justification::centredLeft, true);
}

void ShortcutSheetLook::drawRow (juce::Graphics& g, juce::Rectangle<int> bounds, int keyWidth, const moskin7::ui::ShortcutSheet::Row& row)
{
    g.setFont (font (13.0f, false));

    g.setColour (palette.grey.interpolatedWith (palette.lightGrey, palette.keyTowardsLightGrey));
    // The key text ends 8 pixels before the action, so a shortened one does not touch it.
    g.drawText (formatShortcut (row.keyText), bounds.getX(), bounds.getY(), std::max (0, keyWidth - 8), bounds.getHeight(),
                juce::Justification::centredLeft, true);

    g.setColour (palette.nearWhite);
    g.drawText (formatActionText (row.action), bounds.getX() + keyWidth, bounds.getY(), std::max (0, bounds.getWidth() - keyWidth),
                bounds.getHeight(), juce::Justification::centredLeft, true);
}

// Paints card background over rows that the viewport cuts at its bottom or top. The arithmetic
// treats everything below the first heading as steps of rowHeight, so later headings stay on that
// grid only while headingHeight is a whole multiple of it.
void ShortcutSheetLook::coverPartialRows (juce::Graphics& g, juce::Rectangle<int> card, juce::Rectangle<int> viewport, int scrollY, int contentHeight)
{
    const auto& m = metricsInUse();
    const int bottomEdge = viewport.getHeight() + scrollY;

    if (bottomEdge < contentHeight)
    {
        // With a first heading of 30, rows of 26 and a viewport of 186 scrolled by 10, the edge is
        // at 196 and (196 - 30) % 26 = 10, so the last 10 pixels are covered.
        const int cut = bottomEdge > m.firstHeadingHeight ? (bottomEdge - m.firstHeadingHeight) % m.rowHeight
                                                          : bottomEdge % m.firstHeadingHeight;
        if (cut > 0)
            fillPanelBand (g, card, { viewport.getX(), viewport.getBottom() - cut, viewport.getWidth(), cut });
    }

    if (scrollY > 0)
    {
        const int gone = scrollY > m.firstHeadingHeight ? (scrollY - m.firstHeadingHeight) % m.rowHeight
                                                        : scrollY % m.firstHeadingHeight;
        if (gone > 0)
        {
            // At the top the part still showing is covered, not the part gone. Scrolled by 40 with
            // the same sizes, 10 of a row are gone and the remaining 16 are covered.
            const int itemHeight = scrollY >= m.firstHeadingHeight ? m.rowHeight : m.firstHeadingHeight;
            const int visible = std::max (0, itemHeight - gone);
            fillPanelBand (g, card, { viewport.getX(), viewport.getY(), viewport.getWidth(), visible });
        }
    }
}

void ShortcutSheetLook::styleScrollBar (juce::ScrollBar& bar)
{
    // The cast picks JUCE's 0 to 255 alpha overload, so 128 means about half opaque; the clear
    // track and background let the card show through.
    bar.setColour (juce::ScrollBar::thumbColourId, palette.grey.withAlpha (static_cast<juce::uint8> (128)));
    bar.setColour (juce::ScrollBar::trackColourId, juce::Colours::transparentBlack);
    bar.setColour (juce::ScrollBar::backgroundColourId, juce::Colours::transparentBlack);
}
} // namespace ostrel::family
