#pragma once

#include "editor/CorvaneView.h"
#include "editor/desk/DeskControl.h"
#include "editor/desk/DeskHeader.h"
#include "editor/desk/GroupCaption.h"
#include "editor/desk/KeyCaption.h"
#include "editor/desk/UpdateState.h"
#include "family/ControlSpec.h"
#include "family/Face.h"
#include "family/art/DrawBakedArt.h"
#include "processor/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>
#include <vector>

namespace corvane::desk
{
// The role's face: the family face with the role's accent, the desks' light levels
// (0.0, 1.0, 1.3, 2.2) and the "corvaneknobs" knob art.
ostrel::family::Face makeDeskFace (bool isBus);

// The desk art set of a role: "corvanebus" or "corvanechannel".
juce::String deskArtSet (bool isBus);

// The common base of the two desks: the role's face, the header with its callbacks, the
// group caption, the desk controls (a knob and its value box each) with their gesture
// hand-over, the captions under deck keys, and the deck art: the role's baked deck drawn
// pixel-exact, stretched while the view keeps being resized and baked again 200 ms after
// the size settles. Everything runs on the message thread; the view takes no lock, and
// deck bakes reach it through the artwork store's posted repaint.
//
// Gesture rule: a knob drag, wheel or arrow run first ends the text edits and coalesced
// gestures of every other control, and a value box first finishes its own knob's pending
// gesture, so two gestures never overlap on one parameter.
class DeskView : public CorvaneView
{
public:
    DeskView (CorvaneSummingAudioProcessor& processor, bool isBus);
    ~DeskView() override;

    // Stores the forced header mode (0 automatic), rebuilds the header with it and lays
    // the view out again.
    virtual void setHeaderMode (int mode);
    virtual void refreshHeaderMode() {}
    // The colour of a control's caption.
    virtual juce::Colour switchLabelColour (const DeskControl& control);
    virtual void stepPreset (int) {}
    virtual void showPresetMenu() {}
    virtual void headerButtonClicked (int index) = 0;
    virtual void refreshHeaderButtons() = 0;

    // Replaces the header with one of the mode, keeping its place among the children,
    // wires its callbacks and hands it the last update state.
    void rebuildHeader (int mode);
    // The header's Options action: ends the gestures, then shows the menu that
    // fillOptionsMenu fills, at the Options cap.
    void showOptionsMenu();
    // Decodes the deck master and queues the deck and crop bakes for the current size, so
    // that the first paint usually finds the deck ready.
    void prepareDeckArt();

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    // A click on the bare deck hands the keyboard focus to the editor (the nearest parent
    // that wants it), so its shortcuts work, instead of to the desk's first focusable cap.
    void mouseDown (const juce::MouseEvent& e) override;

    // Builds a knob and its value box on the parameter `id` (it must name a parameter of
    // the processor's tree) and returns the knob; the control's index is the count before.
    // An id the tree lacks adds nothing and gives null.
    ostrel::family::Knob* addDeskControl (const juce::String& id, const ControlSpec& spec, const ControlCaption& caption);

    // Lays out control `index` around its centre in design pixels at the current `scale`;
    // before the knob is first on screen it also queues the bake of its current frame.
    void placeKnob (size_t index, juce::Point<float> centre);

    // The Tab key visits the header first, then these stops in the order given (the desk
    // as it is read: top to bottom, left to right, each knob followed by its value box);
    // a focusable child left out comes after them.
    void orderFocusAsRead (const std::vector<juce::Component*>& stops);
    // The knob and the value box of each control named, in that order.
    std::vector<juce::Component*> controlStops (const juce::StringArray& ids) const;

    // Ends the control's coalesced gestures, text edits and knob press; false when the view
    // was deleted meanwhile (the control must not be touched then).
    bool finishControl (DeskControl& control);

    // finishControl for every control in order; false when the view was deleted meanwhile.
    bool finishControlGestures();

    // Records a caption under a key of the view's deck art and gives the key's drawn text
    // to its accessible title. `isLit` may be empty: the key's toggle state.
    void addKeyCaption (juce::Button& button, const juce::String& region, int keyIndex, const juce::String& text, float size,
                        std::function<bool()> isLit = {});

    // What a click on the header's update chip does; set by the editor.
    std::function<void()> onUpdateChipClicked;

    // The current header; null only while it is being rebuilt.
    DeskHeader* getHeader() const noexcept { return header.get(); }
    // The last update state the editor handed over, and the handing over (the caller then
    // passes it to the header and asks for the header mode again).
    const std::optional<UpdateState>& lastUpdateState() const noexcept { return updateState; }
    void setLastUpdateState (const UpdateState& state) { updateState = state; }

    // Reaches the desk's common parts for tests; the program never uses it.
    struct TestAccess
    {
        DeskView& view;

        bool isBus() const noexcept { return view.isBus; }
        const ostrel::family::Face& face() const noexcept { return view.face; }
        float& scale() const noexcept { return view.scale; }
        GroupCaption& groupCaption() const noexcept { return view.groupCaption; }
        std::vector<DeskControl>& controls() const noexcept { return view.controls; }
        std::vector<KeyCaption>& keyCaptions() const noexcept { return view.keyCaptions; }
        ostrel::family::art::Rebake& rebake() const noexcept { return view.rebake; }
        int headerMode() const noexcept { return view.headerMode; }
        std::optional<UpdateState>& updateState() const noexcept { return view.updateState; }
    };

protected:
    CorvaneSummingAudioProcessor& processor;
    const bool isBus;
    ostrel::family::Face face;
    // Design-to-pixel scale; the desks set it in resized.
    float scale = 1.0f;
    std::unique_ptr<DeskHeader> header;
    GroupCaption groupCaption;
    std::vector<DeskControl> controls;
    std::vector<KeyCaption> keyCaptions;
    ostrel::family::art::Rebake rebake { *this };
    int forcedHeaderMode = 0;
    int headerMode = 0;
    // The last update state the editor handed over; every new header receives it.
    std::optional<UpdateState> updateState;

private:
    // The group caption's pick action for this moment: it applies a group only while the
    // instance's slot (or, ungrouped, its change counter) is as it was when the menu opened.
    GroupCaption::PickAction makeGroupPick();
    void drawDeckImage (juce::Graphics& g, const juce::Image& image, float a);

    void controlAdjustStarted (size_t index);
    void prebakeKnob (const DeskControl& control, float frameSide);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeskView)
};
} // namespace corvane::desk
