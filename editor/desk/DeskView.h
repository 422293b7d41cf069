#pragma once

#include "editor/desk/DeskControl.h"
#include "editor/desk/KeyCaption.h"
#include "family/ControlSpec.h"
#include "family/Face.h"
#include "processor/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace corvane::desk
{
// The role's face: the family face with the role's accent, the desks' light levels
// (0.0, 1.0, 1.3, 2.2) and the "corvaneknobs" knob art.
ostrel::family::Face makeDeskFace (bool isBus);

// The desk art set of a role: "corvanebus" or "corvanechannel".
juce::String deskArtSet (bool isBus);

// The common base of the two desks: the role's face, the desk controls (a knob and its
// value box each) with their gesture hand-over, and the captions under deck keys.
// Everything runs on the message thread; the view takes no lock.
//
// Gesture rule: a knob drag, wheel or arrow run first ends the text edits and coalesced
// gestures of every other control, and a value box first finishes its own knob's pending
// gesture, so two gestures never overlap on one parameter.
class DeskView : public juce::Component
{
public:
    DeskView (CorvaneSummingAudioProcessor& processor, bool isBus);
    ~DeskView() override;

    // Builds a knob and its value box on the parameter `id` (it must name a parameter of
    // the processor's tree) and returns the knob; the control's index is the count before.
    // An id the tree lacks adds nothing and gives null.
    ostrel::family::Knob* addDeskControl (const juce::String& id, const ControlSpec& spec, const ControlCaption& caption);

    // Lays out control `index` around its centre in design pixels at the current `scale`;
    // before the knob is first on screen it also queues the bake of its current frame.
    void placeKnob (size_t index, juce::Point<float> centre);

    // Ends the control's coalesced gestures, text edits and knob press; false when the view
    // was deleted meanwhile (the control must not be touched then).
    bool finishControl (DeskControl& control);

    // finishControl for every control in order; false when the view was deleted meanwhile.
    bool finishControlGestures();

    // Records a caption under a key of the view's deck art and gives the key's drawn text
    // to its accessible title. `isLit` may be empty: the key's toggle state.
    void addKeyCaption (juce::Button& button, const juce::String& region, int keyIndex, const juce::String& text, float size,
                        std::function<bool()> isLit = {});

    CorvaneSummingAudioProcessor& processor;
    const bool isBus;
    ostrel::family::Face face;
    // Design-to-pixel scale; the desks set it in resized.
    float scale = 1.0f;
    std::vector<DeskControl> controls;
    std::vector<KeyCaption> keyCaptions;

private:
    void controlAdjustStarted (size_t index);
    void prebakeKnob (const DeskControl& control, float frameSide);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeskView)
};
} // namespace corvane::desk
