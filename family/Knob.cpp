/*
 * Shows one parameter as a rotary knob built from artwork frames, with an optional label and value
 * text. The slider takes the drags and the attachment links it to the parameter; a value change
 * repaints the artwork area, where paint() picks the frame for the value and requests it from the
 * store. The slider and the value text edit the same parameter, so starting on one ends work on
 * the other. resized() must run before painting, because it sets artRect and the child bounds.
 */
#include "family/Knob.h"

#include "ui-toolkit/FocusRing.h"

#include "family/art/DrawBakedArt.h"
#include "family/art/KnobArt.h"
#include "family/art/Store.h"
#include "midi-learn/command/LearnControllerCommand.h"

#include <cmath>

namespace ostrel::family
{
namespace
{
using SafeKnob = juce::Component::SafePointer<Knob>;

// The two roundings differ only on ties: 2.5 gives 2 here, in the default rounding mode, and 3 in
// roundHalfAway().
int roundHalfEven (float v) { return static_cast<int> (std::nearbyint (v)); }
int roundHalfAway (float v) { return static_cast<int> (std::lround (v)); }

// The id must name a parameter of this tree, since the result is a reference and cannot stand for
// a missing one.
juce::RangedAudioParameter& parameterOf (juce::AudioProcessorValueTreeState& tree, const juce::String& id)
{
    auto* p = tree.getParameter (id);
    jassert (p != nullptr);
    return *p;
}

moskin7::ui::StepSpec stepFeelOf (const corvane::desk::ControlSpec& spec, const juce::RangedAudioParameter& parameter)
{
    if (spec.hasStepSpec)
        return spec.stepSpec;

    moskin7::ui::StepSpec feel;
    // The default is stored as 0 to 1 and the reset value is in real units: on a linear range of 0
    // to 10, a default of 0.5 becomes 5.
    feel.resetValue = parameter.convertFrom0to1 (parameter.getDefaultValue());
    return feel;
}

juce::Rectangle<int> clippedTo (juce::Rectangle<int> area, const juce::Component& c)
{
    return area.getIntersection (c.getLocalBounds());
}
} // namespace

// The value text is built from *parameter, so the class must declare parameter before valueText.
Knob::Knob (const Face& f, const corvane::desk::ControlSpec& s, juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId)
    : face (f), spec (s), parameter (&parameterOf (tree, parameterId)), valueText (*parameter)
{
    setInterceptsMouseClicks (false, true);

    const auto feel = stepFeelOf (spec, *parameter);
    const auto title = spec.title.isNotEmpty() ? spec.title : parameter->getName (64);

    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setVelocityBasedMode (true);
    slider.setVelocityModeParameters (0.85, 1, 0.05, false);

    if (feel.resetEnabled)
        slider.setDoubleClickReturnValue (true, feel.resetValue, juce::ModifierKeys::altModifier);

    slider.setName (title);
    slider.setTitle (title);
    slider.setWantsKeyboardFocus (true);
    slider.stepSpec = feel;
    slider.setTooltip (spec.tooltip.isNotEmpty() ? spec.tooltip : title);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);

    ostrel::midi::tagControl (slider, parameterId);
    // The attachment sets the slider's range and first value while it is built; the knob starts
    // listening afterwards, so this setup does not reach sliderValueChanged().
    attachment = std::make_unique<juce::SliderParameterAttachment> (*parameter, slider, tree.undoManager);
    slider.addListener (this);

    SafeKnob safe (this);
    slider.onLookChange = [safe] {
        if (safe == nullptr)
            return;

        if (const auto area = clippedTo (safe->artRect.expanded (4), *safe); ! area.isEmpty())
            safe->repaint (area);
    };
    // Grabbing the slider first drops an open text edit and ends the value text's gesture, so that
    // the two do not overlap on one parameter.
    slider.onAdjustStart = [safe] {
        if (safe == nullptr)
            return;

        safe->valueText.cancelEditing();

        if (safe != nullptr)
            safe->valueText.getCoalescer().endGesture();

        if (safe != nullptr && safe->onInteract)
        {
            // Called through a copy, so the function stays alive while it runs even if it replaces
            // onInteract or deletes the knob.
            auto callback = safe->onInteract;
            callback();
        }
    };
    // The opposite direction: adjusting the value text ends the slider's gesture.
    valueText.onAdjustStart = [safe] {
        if (safe != nullptr)
            safe->slider.finishGesture();
    };

    valueText.setConverters (spec.valueToText, spec.textToValue);
    valueText.setStepSpec (feel);

    addAndMakeVisible (slider);
    addChildComponent (valueText);
    valueText.setVisible (spec.showValue);
}

Knob::~Knob()
{
    // The gesture is finished while the attachment still exists and can pass its end on to the
    // parameter.
    slider.finishGesture();
    slider.removeListener (this);
}

// In design pixels, so callers multiply by uiScale. Without artwork a 40 pixel knob counts as 60.
float Knob::frameSide() const
{
    if (const auto* art = art::Store::get().knobSpec (face.artSet, spec.px); art != nullptr)
        return art->frame;

    return 1.5f * static_cast<float> (spec.px);
}

juce::Point<float> Knob::knobCentre() const
{
    // A centre that was set is in the parent's coordinates, so the knob's own position is taken
    // off.
    if (centre.has_value())
        return *centre - getPosition().toFloat();

    // Leaves room for the label or half the frame, whichever is larger. With label offset -40,
    // label size 12 and frame 60, top is -52, so the centre lies at max (52, 31) = 52 times
    // uiScale.
    const float top = spec.showLabel ? spec.labelOffsetOrDefault() - spec.labelSize : 0.0f;
    return { static_cast<float> (getWidth()) / 2.0f, std::max (-top, frameSide() / 2.0f + 1.0f) * uiScale };
}

int Knob::frameIndex()
{
    const auto* art = art::Store::get().knobSpec (face.artSet, spec.px);

    if (art == nullptr || art->frames < 2)
        return 0;

    // The slider's own mapping is used, so a skewed range still turns evenly. With 128 frames, a
    // proportion of 0.5 gives 63.5, which rounds to frame 64.
    const auto proportion = static_cast<float> (slider.valueToProportionOfLength (slider.getValue()));
    return juce::jlimit (0, art->frames - 1, roundHalfEven (proportion * static_cast<float> (art->frames - 1)));
}

void Knob::resized()
{
    const float f = frameSide() * uiScale;
    const auto c = knobCentre();

    // With a centre at 50 and a side of 75, the left edge 12.5 rounds to 13. The integer container
    // then takes in any fraction of the side, so repaints cover the whole frame.
    artRect = juce::Rectangle<float> (static_cast<float> (roundHalfAway (c.x - f / 2.0f)),
                                      static_cast<float> (roundHalfAway (c.y - f / 2.0f)), f, f)
                  .getSmallestIntegerContainer();

    // The slider covers the knob plus 4 design pixels on each side, not the whole frame: 40 pixels
    // give a 48 pixel square at scale 1.
    const float r = (static_cast<float> (spec.px) / 2.0f + 4.0f) * uiScale;
    slider.setBounds (roundHalfEven (c.x - r), roundHalfEven (c.y - r), roundHalfEven (2.0f * r), roundHalfEven (2.0f * r));

    const float w = std::min (104.0f * uiScale, static_cast<float> (getWidth() - 2));
    const float hv = (spec.valueSize + 9.0f) * uiScale;
    const float vy = c.y + spec.valueOffsetOrDefault() * uiScale;
    valueText.setBounds (roundHalfEven (c.x - w / 2.0f), roundHalfEven (vy - hv / 2.0f), roundHalfEven (w), roundHalfEven (hv));

    valueText.face = face;
    valueText.textHeight = spec.valueSize;
    valueText.uiScale = uiScale;
    // Needs the bounds set above: subtracting the rounded position keeps the fraction, so the text
    // stays centred on the knob.
    valueText.textCentre = juce::Point<float> (c.x, vy) - valueText.getPosition().toFloat();
    // setBounds() may have skipped resized() or run it before the face, text size and scale were
    // assigned, so it is called again.
    valueText.resized();
    valueText.repaint();
}

void Knob::paint (juce::Graphics& g)
{
    auto& store = art::Store::get();
    const auto c = knobCentre();
    const float alpha = isEnabled() ? 1.0f : 0.45f;

    if (const auto* art = store.knobSpec (face.artSet, spec.px); art != nullptr)
    {
        const int index = frameIndex();
        // The light's gain for rest, hovered and pressed is tuning[1], [2] and [3]; its white mix tuning[0].
        const auto state = static_cast<size_t> (slider.displayState());
        const art::LightStyle style { face.accent.getARGB(), face.tuning[1 + state], face.tuning[0], 1.0f };
        // The frame is requested in physical pixels: a 60 pixel frame at uiScale 1 on a display
        // scale of 2 needs a 120 pixel image.
        const float s = std::max (1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
        const int pixelSize = roundHalfEven (uiScale * art->frame * s);
        const art::KnobFrame frame { face.artSet, spec.px, index, style, pixelSize };
        const auto key = art::knobRequestKey (frame);
        bool queued = false;

        if (key != lastKey || lastImage.isNull())
        {
            ++renderRequests;
            auto result = store.requestKnobFrame (frame, *this, artRect, isOnScreen());
            queued = result.queued;

            // While a request is queued, the previous image and key stay, so the old frame remains
            // visible and the next paint asks again.
            if (! queued)
            {
                lastImage = result.image;
                lastKey = key;
            }
        }

        const float d = uiScale * art->frame;
        // Rounded on the physical grid: a centre at 50.25, a side of 60 and a scale of 2 give
        // 40.5, so the image starts at physical pixel 41.
        const float ox = static_cast<float> (roundHalfAway ((c.x - d / 2.0f) * s));
        const float oy = static_cast<float> (roundHalfAway ((c.y - d / 2.0f) * s));

        if (lastImage.isValid())
        {
            g.setOpacity (alpha);

            // An image kept from another size is stretched to the new square until the right one
            // arrives.
            if (lastImage.getWidth() != pixelSize)
            {
                const float side = static_cast<float> (pixelSize) / s;
                g.drawImage (lastImage, { ox / s, oy / s, side, side });
            }
            else
            {
                drawImageCrisp (g, lastImage, s, ox, oy);
            }

            g.setOpacity (1.0f);
        }
        else if (queued)
        {
            // With no image at all yet, a disc in the artwork's mean colour stands in. Alpha is in
            // 0 to 255 here, so a disabled knob with an opaque mean gets 114.
            const float placeholderAlpha = std::min (255.0f, static_cast<float> (art->mean.getAlpha()) * alpha);
            const float radius = d * art->radius;
            const juce::Point<float> at (ox / s + d * art->centre.x, oy / s + d * art->centre.y);
            g.setColour (art->mean.withAlpha (static_cast<juce::uint8> (placeholderAlpha)));
            g.fillEllipse (at.x - radius, at.y - radius, 2.0f * radius, 2.0f * radius);
        }
    }

    if (spec.showLabel && spec.title.isNotEmpty())
    {
        const auto font = store.font (uiScale * spec.labelSize, false);
        const float fh = font.getHeight();
        const float y0 = c.y + spec.labelOffsetOrDefault() * uiScale;
        g.setFont (font);
        g.setColour (face.lightGrey.withAlpha (static_cast<juce::uint8> (std::min (255.0f, face.lightGrey.getAlpha() * alpha))));
        // The box runs from y0 - fh to y0 + fh, so the label offset fixes the middle of the text,
        // not its top or baseline.
        g.drawText (spec.title, roundHalfEven (c.x - 150.0f * uiScale), roundHalfEven (y0 - fh), roundHalfEven (300.0f * uiScale),
                    roundHalfEven (2.0f * fh), juce::Justification::centred, false);
    }

    // The property counts by being present, whatever its value.
    if (moskin7::ui::showsFocusRing (slider) || slider.getProperties().contains (forceFocusProperty))
    {
        // One design pixel inside the slider's half width of px / 2 + 4.
        const float r = (static_cast<float> (spec.px) / 2.0f + 3.0f) * uiScale;
        g.setColour (face.grey.withAlpha (static_cast<juce::uint8> (204)));
        g.drawEllipse (c.x - r, c.y - r, 2.0f * r, 2.0f * r, 1.0f);
    }
}

void Knob::sliderValueChanged (juce::Slider*)
{
    // Before the first layout artRect is empty and nothing is repainted; the label is left alone
    // because it does not depend on the value.
    if (const auto area = clippedTo (artRect, *this); ! area.isEmpty())
        repaint (area);
}
} // namespace ostrel::family
