#pragma once

#include "midi-learn/sheet/ControllerSheetStyle.h"
#include "midi-learn/MidiLearn.h"
#include "ui-toolkit/EditorSize.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <utility>
#include <vector>

namespace ostrel::midi
{
// The overlay in which the user manages the instance's controller mappings, chooses the
// MIDI input and the editor size. It covers its host (the editor): a scrim, and a panel
// with a title bar over one scrolling body that holds the list of controls with the
// mapping editor, the Input and Window size sections and the default commands.
//
// Message thread only. The periodic refresh only tries the engine's state lock and
// works from its own copies of the engine's members, so painting and layout never touch
// the engine under contention; the device choice and the remove command wait for the
// lock and hold it for their whole edit.
class ControllerSheet : public juce::Component,
                        public juce::SettableTooltipClient,
                        public juce::ListBoxModel,
                        public juce::Timer
{
public:
    static constexpr int refreshIntervalMs = 100;

    // The candidate window sizes, in percent of the editor's default size.
    static constexpr int windowSizePercentages[] = { 75, 100, 125, 135, 150, 160 };

    // One entry of the list: a control and its mapping, when it has one.
    struct RowRecord
    {
        juce::String id;
        juce::String name;
        bool hasMapping = false;
        Mapping mapping { {}, 0, 0, 0.0f, 1.0f, false, false };
    };

    class Body : public juce::Component
    {
    public:
        explicit Body (ControllerSheet& owner) : sheet (owner) {}
        void paint (juce::Graphics& g) override { sheet.paintBody (g); }
        void focusOfChildComponentChanged (FocusChangeType) override;

    private:
        ControllerSheet& sheet;
    };

    // The component of one list row, with its Learn, Remove and Cancel words.
    class Row : public juce::Component, public juce::SettableTooltipClient
    {
    public:
        explicit Row (ControllerSheet& owner);

        void mouseEnter (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseDown (const juce::MouseEvent& event) override;
        void paint (juce::Graphics& g) override;
        void resized() override;

        void updateButtons();
        bool isHovered() const;

        ControllerSheet& sheet;
        RowRecord record;
        bool selected = false;
        bool listening = false;
        bool waiting = false;
        bool separatorBelow = false;
        ControllerWord learnWord, removeWord, cancelWord;
    };

    ControllerSheet (MidiLearn& engine, juce::Component& editor, moskin7::ui::EditorSize& editorSize,
                     ControllerSheetStyle style);
    ~ControllerSheet() override;

    // Replaces the style at an opening: fonts are applied again at the next layout.
    void setStyle (ControllerSheetStyle style);

    void dismiss();
    void refresh (bool force);
    void timerCallback() override;

    void mouseDown (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;
    void parentSizeChanged() override;

    void paintBody (juce::Graphics& g);
    void scrollIntoView (juce::Component& component);
    void styleScrollBars (juce::ScrollBar& bar);
    void styleAllScrollBars();

    void saveDefault();
    void clearDefault();
    void cancelLearning();

    // List and mapping editor
    void applySearch();
    void selectControl (const juce::String& parameterId);
    const Mapping* findMapping (const juce::String& parameterId) const;
    void setEditorEnabled (bool on);
    bool updateMappingEditor();
    void syncPairButtons();
    void applyEdits();
    void learn (const juce::String& parameterId);
    void removeMapping (const juce::String& parameterId);
    juce::String statusText() const;

    // What the status line under the list shows: nothing when the text is empty.
    struct StatusLine
    {
        juce::String text;
        bool hint = false;   // drawn muted, without a dot
        bool active = false; // the dot in the signal colour
    };

    StatusLine statusLine() const;
    bool isStatusActive() const;
    juce::String editorNote() const;
    void layoutList (juce::Rectangle<int> area, bool inset, bool withSearch);
    int layoutMapping (int x, int y, int width);
    static juce::String formatPercent (float value);

    int getNumRows() override;
    void paintListBoxItem (int, juce::Graphics&, int, int, bool) override {}
    juce::Component* refreshComponentForRow (int row, bool isSelected, juce::Component* existing) override;
    juce::String getNameForRow (int row) override;
    void selectedRowsChanged (int lastRowSelected) override;
    void deleteKeyPressed (int row) override;
    void returnKeyPressed (int row) override;

    // Input and window size
    void rebuildDeviceButtons();
    void selectDevice (const juce::String& identifier);
    void rescan();
    int layoutInput (int x, int y, int width, int rows);
    int windowSizeRows (int width) const;
    int layoutWindowSize (int x, int y, int width);
    void placeDeviceButtons();
    void rebuildWindowSizeButtons();
    void updateWindowSizeButtons();
    void chooseWindowSize (int percentage);
    void drawSectionHeading (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& text);

    // The candidate size of a percentage of the default size, and whether the editor's
    // constrainer accepts it: within one pixel on each side, since a fixed aspect ratio
    // rounds half pixels.
    moskin7::ui::EditorSize::Size candidateSize (int percentage) const;
    static bool isNear (moskin7::ui::EditorSize::Size a, moskin7::ui::EditorSize::Size b) noexcept;

    // S(n): n design pixels at the sheet's scale, rounded half to even.
    int S (double n) const noexcept { return juce::roundToInt (n * look.scale); }

    juce::Rectangle<int> getPanelArea() const noexcept { return panelArea; }
    juce::Rectangle<int> getTitleArea() const noexcept { return titleArea; }

    //==============================================================================
    std::function<void()> onClose;
    MidiLearn& engine;
    juce::Component& editor;
    moskin7::ui::EditorSize& editorSize;
    std::vector<std::pair<juce::String, juce::String>> controls;
    std::vector<Mapping> mappings;
    std::vector<RowRecord> rows;
    juce::String selectedId;
    juce::String shownLearnTarget;
    juce::String shownStatus;
    juce::String message;
    juce::String note;
    juce::String shownDevice;
    juce::String windowSizeStatus;

    // Layout results, written by the layout and read by the paint (body coordinates
    // unless said otherwise).
    juce::Rectangle<int> panelArea, titleArea;
    juce::Rectangle<int> headArea, footArea, statusArea;
    int nameX = 0, nameWidth = 0, ccX = 0, chX = 0, rangeX = 0, rangeWidth = 0; // relative to a row
    int buttonX = 0, buttonWidth = 0, button2Width = 0;
    juce::Rectangle<int> mappingHeading, nameArea, labelsArea, noteArea;
    juce::Rectangle<int> inputHeading, hostMidiArea, noDeviceArea, windowHeading, percentArea, windowStatusArea;

    ControllerLook look;
    int dividerX = -1;
    bool wide = false;
    bool hasDefault = false;
    bool fontsApplied = false;

    Body body { *this };
    juce::Viewport viewport;

    ControllerWord closeWord, cancelLearnWord, rescanWord, word14, word7, followWord, toggleWord, applyWord,
        saveDefaultWord, clearDefaultWord;
    juce::Rectangle<int> bitsLabelArea, buttonLabelArea;

    std::vector<std::pair<int, std::unique_ptr<ControllerWord>>> windowSizeButtons;
    juce::Component deviceBox;
    juce::Viewport deviceViewport;
    std::vector<std::unique_ptr<ControllerWord>> deviceButtons;
    juce::Array<juce::MidiDeviceInfo> knownInputs;
    bool devicesBuilt = false;

    juce::TextEditor searchField, ccField, channelField, fromField, toField;
    juce::ListBox list { "Controller mappings", nullptr };

private:
    void layOutAgain();
    void layoutWide();
    void layoutNarrowBody (int innerWidth, int rest);
    int layoutNarrow (int width);
    void styleFields();
    void paintListPart (juce::Graphics& g);
    void paintStatusLine (juce::Graphics& g);
    void paintSections (juce::Graphics& g);
    void paintMappingPart (juce::Graphics& g);
    void setUpWords();
    void setUpFields();
    void setUpList();
    bool isBooleanParameter (const juce::String& parameterId) const;
    // Whether the keyboard focus is on the component or inside it.
    static bool holdsFocus (juce::Component& component);
    juce::String nameOf (const juce::String& parameterId) const;
    ControllerWord* addDeviceButton (const juce::String& name, const juce::String& identifier,
                                     std::vector<std::unique_ptr<ControllerWord>>& oldButtons,
                                     std::vector<std::unique_ptr<ControllerWord>>& newList);
    float previousScale = -1.0f;

    JUCE_DECLARE_NON_COPYABLE (ControllerSheet)
};
} // namespace ostrel::midi
