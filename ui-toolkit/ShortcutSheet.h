#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace moskin7::ui
{
class ShortcutSheetLook;
struct ShortcutList;

// One heading or row of a laid-out sheet, in list coordinates.
struct ShortcutSheetLookItem
{
    int row = -1;
    juce::String title;
    bool firstInColumn = false;
    int x = 0, y = 0, width = 0, height = 0;
    int keyColumnWidth = 0;
};

// An overlay over its parent editor that lists every shortcut and gesture on a card,
// closed by Esc or a click outside the card. All drawing is the look's.
class ShortcutSheet : public juce::Component, public juce::SettableTooltipClient
{
public:
    struct Row
    {
        juce::String keyText;
        juce::String action;
        juce::String section;
        juce::Array<juce::KeyPress> keys;
        std::function<void()> callback;
    };

    class ListComponent : public juce::Component
    {
    public:
        void paint (juce::Graphics& g) override;

        std::vector<Row> rows;
        ShortcutSheetLook* look = nullptr;
        std::vector<ShortcutSheetLookItem> items;
    };

    ShortcutSheet();
    ~ShortcutSheet() override;

    void setLook (std::shared_ptr<ShortcutSheetLook> look);
    void setRows (const ShortcutList& list);
    void dismiss();

    // setLook, cover the parent, setRows, show, bring to front and take the focus.
    void showOver (juce::Component& parent, std::shared_ptr<ShortcutSheetLook> look, const ShortcutList& list);

    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;
    void parentSizeChanged() override;

    juce::Rectangle<int> getCardBounds() const noexcept { return cardBounds; }
    juce::Viewport& getViewport() noexcept { return viewport; }
    ListComponent& getList() noexcept { return list; }

    std::function<void()> onDismiss;

private:
    void relayout();

    juce::Rectangle<int> cardBounds;
    juce::Viewport viewport;
    ListComponent list;
    std::shared_ptr<ShortcutSheetLook> look;

    JUCE_DECLARE_NON_COPYABLE (ShortcutSheet)
};

// The rows an editor shows in its sheet and dispatches its keyboard shortcuts from.
struct ShortcutList
{
    juce::String section;
    std::vector<ShortcutSheet::Row> rows;

    void add (juce::Array<juce::KeyPress> keys, const juce::String& keyText, const juce::String& action,
              std::function<void()> callback = {});
    void addKey (const juce::KeyPress& key, const juce::String& action, std::function<void()> callback = {});
    // The seven mouse-gesture rows of every control, in the section "CONTROLS".
    void addControlRows();

    // Runs the callback of the first row that lists the key press; false when none does.
    bool dispatch (const juce::KeyPress& key) const;

    static juce::String keyTextFor (const juce::KeyPress& key);
};

// How a shortcut sheet lays itself out and draws.
class ShortcutSheetLook
{
public:
    using Item = ShortcutSheetLookItem;

    struct Metrics
    {
        int cardPaddingX = 26;
        int cardPaddingY = 18;
        int headerHeight = 34;
        int footerHeight = 22;
        int rowHeight = 24;
        int firstHeadingHeight = 30;
        int headingHeight = 48;
        int columnGap = 40;
        int actionPadding = 12;
        int maxListWidth = 600;
        int scrollBarThickness = 6;
        int keyPadding = 20;
        float maxHeightFraction = 0.8f;
        int footerGap = 0;
        float veilOpacity = 0.55f;
    };

    struct Layout
    {
        juce::Rectangle<int> card;
        juce::Rectangle<int> viewport;
        int listWidth = 0, listHeight = 0;
        std::vector<Item> items;
    };

    virtual ~ShortcutSheetLook() = default;

    virtual Layout layoutRows (juce::Rectangle<int> bounds, const std::vector<ShortcutSheet::Row>& rows) = 0;
    virtual int getScrollBarThickness() = 0;
    virtual void drawSheet (juce::Graphics& g, juce::Rectangle<int> bounds, juce::Rectangle<int> card) = 0;
    virtual void drawSectionHeading (juce::Graphics& g, juce::Rectangle<float> bounds, const juce::String& title, bool firstInColumn) = 0;
    virtual void drawRow (juce::Graphics& g, juce::Rectangle<int> bounds, int keyColumnWidth, const ShortcutSheet::Row& row) = 0;
    virtual void coverPartialRows (juce::Graphics& g, juce::Rectangle<int> card, juce::Rectangle<int> viewport, int scrollY, int contentHeight) = 0;
    virtual void styleScrollBar (juce::ScrollBar& bar) = 0;

    Metrics metrics;
};
} // namespace moskin7::ui
