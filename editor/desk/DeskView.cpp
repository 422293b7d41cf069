#include "editor/desk/DeskView.h"

#include "editor/RoleColours.h"
#include "editor/PixelRounding.h"
#include "editor/desk/DeskText.h"
#include "family/art/DrawBakedArt.h"
#include "family/art/KnobArt.h"
#include "family/art/Store.h"

#include <cmath>

namespace corvane::desk
{
namespace
{
using SafeView = juce::Component::SafePointer<DeskView>;
using SafeKnob = juce::Component::SafePointer<ostrel::family::Knob>;

constexpr float deskLightLevels[4] = { 0.0f, 1.0f, 1.3f, 2.2f };
constexpr float valueBoxWidth = 104.0f;
constexpr float valueBoxPadding = 9.0f;
constexpr float smallestKnobHalf = 48.0f;
} // namespace

ostrel::family::Face makeDeskFace (bool isBus)
{
    ostrel::family::Face face;
    face.accent = roleAccent (isBus ? 1 : 0);

    for (size_t i = 0; i < 4; ++i)
        face.tuning[i] = deskLightLevels[i];

    face.artSet = "corvaneknobs";
    return face;
}

juce::String deskArtSet (bool isBus)
{
    return isBus ? "corvanebus" : "corvanechannel";
}

std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment>
    makeButtonAttachment (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId, juce::Button& button)
{
    return std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (tree, parameterId, button);
}

DeskView::DeskView (CorvaneSummingAudioProcessor& p, bool bus) : processor (p), isBus (bus), face (makeDeskFace (bus))
{
    setOpaque (true);
    setWantsKeyboardFocus (false);
}

DeskView::~DeskView() = default;

ostrel::family::Knob* DeskView::addDeskControl (const juce::String& id, const ControlSpec& spec, const ControlCaption& caption)
{
    auto* parameter = processor.parameters.getParameter (id);

    // The desks pass only ids they declare; an unknown one builds nothing rather than
    // binding a control to no parameter.
    if (parameter == nullptr)
        return nullptr;

    DeskControl entry;
    entry.id = id;
    entry.caption = caption.text;
    entry.captionOffset = caption.captionOffset;
    entry.valueOffset = caption.valueOffset;
    entry.valueSize = caption.valueSize;
    entry.captionSize = caption.captionSize;

    entry.value = std::make_unique<DeskValue> (*parameter, spec.title, spec.valueToText);

    if (spec.hasStepSpec)
        entry.value->setStepSpec (spec.stepSpec);

    entry.knob = std::make_unique<ostrel::family::Knob> (face, spec, processor.parameters, id);

    const size_t index = controls.size();
    SafeView safeView (this);
    SafeKnob safeKnob (entry.knob.get());

    entry.knob->onInteract = [safeView, index]
    {
        if (safeView != nullptr)
            safeView->controlAdjustStarted (index);
    };
    entry.value->onAdjustStart = [safeKnob]
    {
        if (safeKnob != nullptr)
            safeKnob->slider.finishGesture();
    };

    addAndMakeVisible (*entry.knob);
    addAndMakeVisible (*entry.value);
    controls.push_back (std::move (entry));
    return controls.back().knob.get();
}

void DeskView::controlAdjustStarted (size_t index)
{
    SafeView safe (this);
    auto& own = *controls[index].value;

    own.cancelEditing();

    if (safe == nullptr)
        return;

    own.getCoalescer().endGesture();

    for (size_t i = 0; i < controls.size(); ++i)
    {
        if (safe == nullptr)
            return;

        if (i != index && ! finishControl (controls[i]))
            return;
    }

    if (safe != nullptr && controls[index].onAdjustStart)
    {
        auto callback = controls[index].onAdjustStart;
        callback();
    }
}

bool DeskView::finishControl (DeskControl& control)
{
    SafeView safe (this);
    control.value->getCoalescer().endGesture();

    if (safe == nullptr)
        return false;

    control.value->cancelEditing();

    if (safe == nullptr)
        return false;

    SafeKnob knob (control.knob.get());

    if (knob != nullptr)
        knob->valueText.getCoalescer().endGesture();

    if (safe == nullptr)
        return false;

    if (knob != nullptr)
        knob->valueText.cancelEditing();

    if (safe != nullptr && knob != nullptr)
        knob->slider.finishGesture();

    return safe != nullptr;
}

bool DeskView::finishControlGestures()
{
    SafeView safe (this);

    for (size_t i = 0; i < controls.size(); ++i)
        if (! finishControl (controls[i]) || safe == nullptr)
            return false;

    return true;
}

void DeskView::addKeyCaption (juce::Button& button, const juce::String& region, int keyIndex, const juce::String& text,
                              float size, std::function<bool()> isLit)
{
    moveTextToTitle (button);
    keyCaptions.push_back ({ &button, deskArtSet (isBus), region, keyIndex, text, size, std::move (isLit) });
}

void DeskView::placeKnob (size_t index, juce::Point<float> c)
{
    auto& control = controls[index];
    auto& knob = *control.knob;
    const auto& spec = knob.spec;
    const float s = scale;

    control.centre = c;
    knob.uiScale = s;
    knob.centre = juce::Point<float> (c.x * s, c.y * s);

    const auto* art = ostrel::family::art::Store::get().knobSpec (face.artSet, spec.px);
    const float f = art != nullptr ? art->frame : 1.5f * static_cast<float> (spec.px);
    const float a = spec.labelOffsetOrDefault();
    const float b = spec.valueOffsetOrDefault();

    const float top = spec.showLabel ? a - spec.labelSize : 0.0f;
    const float bottom = spec.showValue ? spec.valueSize / 2.0f + b + 8.0f : 0.0f;
    const float m = f / 2.0f + 1.0f;
    const float half = std::max (smallestKnobHalf, m);
    const float t = std::min (top, -f / 2.0f - 1.0f);

    const auto bounds = juce::Rectangle<float> ((c.x - half) * s, (c.y + t) * s, 2.0f * half * s, (std::max (bottom, m) - t) * s)
                            .getSmallestIntegerContainer();

    if (bounds == knob.getBounds())
        knob.resized();
    else
        knob.setBounds (bounds);

    if (knob.getPeer() == nullptr && art != nullptr)
        prebakeKnob (control, f);

    auto& box = *control.value;
    const float boxHeight = (control.valueSize + valueBoxPadding) * s;
    const int x = roundHalfEven (s * c.x - valueBoxWidth / 2.0f * s);
    const int y = roundHalfEven ((c.y + control.valueOffset) * s - boxHeight / 2.0f);

    box.valueSize = control.valueSize;
    box.scale = s;
    box.accent = face.accent;
    box.centreX = s * c.x - static_cast<float> (x);
    box.centreY = (c.y + control.valueOffset) * s - static_cast<float> (y);
    box.setBounds (x, y, roundHalfEven (valueBoxWidth * s), roundHalfEven (boxHeight));
    box.resized();
    box.repaint();
}

void DeskView::prebakeKnob (const DeskControl& control, float frameSide)
{
    namespace art = ostrel::family::art;
    auto& store = art::Store::get();
    auto& knob = *control.knob;
    const auto* spec = store.knobSpec (face.artSet, knob.spec.px);

    if (spec == nullptr)
        return;

    const auto proportion = static_cast<float> (knob.slider.valueToProportionOfLength (knob.slider.getValue()));
    const int frame = roundHalfEven (proportion * static_cast<float> (spec->frames - 1));
    const int pixels = roundHalfEven (ostrel::family::displayScale (&knob) * scale * frameSide);

    if (pixels <= 1)
        return;

    if (art::canRenderHere())
        store.prewarmKnob (face.artSet, knob.spec.px, pixels, false);

    const art::LightStyle style { face.accent.getARGB(), face.tuning[1], face.tuning[0], 1.0f };
    const auto key = "prepare|" + face.artSet + "|knob|" + juce::String (knob.spec.px) + "|" + juce::String (pixels) + "|"
                     + juce::String (frame) + art::styleKey (style);
    store.bake (key, art::makeKnobBakeJob (face.artSet, knob.spec.px, frame, style, pixels, false), false);
}
} // namespace corvane::desk
