#pragma once

#include "family/Face.h"
#include "ui-toolkit/ShortcutSheet.h"

#include <functional>
#include <memory>

namespace ostrel::family
{
// The colours the shortcut sheet takes from the family face.
struct ShortcutSheetPalette
{
    juce::Colour nearWhite { 0xffeef1f5 };
    juce::Colour lightGrey { 0xffb4bbc6 };
    juce::Colour grey { 0xff7a828e };
    juce::Colour whiteVeil { 0x14ffffff };
    float keyTowardsLightGrey = 0.2f;
    // The face's light colour (neither strong nor muted): section headings follow the role.
    juce::Colour heading { 0xff7ed4e6 };

    static ShortcutSheetPalette fromFace (const Face& face);
};

// The family typeface at a height, regular or semibold.
using SheetFontProvider = std::function<juce::Font (float height, bool semibold)>;

// The product's look for the keyboard shortcut sheet: a dark card, one or two balanced
// columns, readable key combinations and cut rows hidden under the card's background.
class ShortcutSheetLook : public moskin7::ui::ShortcutSheetLook
{
public:
    struct Section
    {
        juce::String name;
        int firstRow = 0, rowCount = 0;
    };

    struct ColumnSplit
    {
        int index = 0;
        int leftHeight = 0, rightHeight = 0;
    };

    using Rows = std::vector<moskin7::ui::ShortcutSheet::Row>;

    explicit ShortcutSheetLook (ShortcutSheetPalette palette, SheetFontProvider fonts = {});

    Layout layoutRows (juce::Rectangle<int> bounds, const Rows& rows) override;
    int getScrollBarThickness() override;
    void drawSheet (juce::Graphics& g, juce::Rectangle<int> bounds, juce::Rectangle<int> card) override;
    void drawSectionHeading (juce::Graphics& g, juce::Rectangle<float> bounds, const juce::String& title, bool firstInColumn) override;
    void drawRow (juce::Graphics& g, juce::Rectangle<int> bounds, int keyColumnWidth, const moskin7::ui::ShortcutSheet::Row& row) override;
    void coverPartialRows (juce::Graphics& g, juce::Rectangle<int> card, juce::Rectangle<int> viewport, int scrollY, int contentHeight) override;
    void styleScrollBar (juce::ScrollBar& bar) override;

    static std::vector<Section> groupSections (const Rows& rows);
    static ColumnSplit chooseColumnSplit (const std::vector<Section>& sections, const Metrics& m);
    int keyColumnWidth (const Rows& rows, int from, int to) const;
    int columnWidth (const Rows& rows, int from, int to) const;

    static juce::String keyDisplayName (const juce::String& token);
    static bool isModifierToken (const juce::String& token);
    static juce::String capitalizeToken (const juce::String& text);
    static juce::String formatShortcut (const juce::String& keyText);
    static juce::String formatActionText (const juce::String& text);

    static void paintPanel (juce::Graphics& g, juce::Rectangle<int> rectangle);

    const Metrics& metricsFor (int height) const noexcept;
    const Metrics& metricsInUse() const noexcept { return compactInUse ? compact : metrics; }
    bool isCompactInUse() const noexcept { return compactInUse; }

    // Section headings follow the desk role's accent.
    void setHeadingColour (juce::Colour colour) noexcept { palette.heading = colour; }

    Metrics compact;
    int compactBelowHeight = 540;
    ShortcutSheetPalette palette;

private:
    juce::Font font (float height, bool semibold) const;

    SheetFontProvider fonts;
    bool compactInUse = false;
};

std::shared_ptr<ShortcutSheetLook> makeShortcutSheetLook (ShortcutSheetPalette palette, SheetFontProvider fonts = {});

// The look in the face's colours and the family typeface of the artwork store.
std::shared_ptr<ShortcutSheetLook> makeShortcutSheetLook (const Face& face);
} // namespace ostrel::family
