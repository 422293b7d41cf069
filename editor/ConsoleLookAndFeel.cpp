/*
 * Draws the console's rotary knobs, the value labels of held sliders and the corner resizer.
 * Geometry and colours are worked out first by describeRotary and describeCornerResizer, which
 * take plain values and touch no Graphics; the draw methods gather the input from the slider and
 * paint the result. Two numeric properties on a slider, warm and flood, shift its colours. Labels
 * that are not being held fall through to the base class.
 */
#include "editor/ConsoleLookAndFeel.h"

#include "editor/ColourBlends.h"
#include "editor/PixelRounding.h"
#include "editor/RoleColours.h"

#include <cmath>

namespace corvane
{
namespace
{
const juce::Colour tickColour { 0xff4e555f };
const juce::Colour trackColour { 0xff272c35 };
const juce::Colour pointerColour { 0xfff2f5f8 };
const juce::Colour floodTarget { 0xff86d4f2 };
// Carries no alpha; describeCornerResizer sets it from the mouse state.
constexpr juce::uint32 resizerRgb = 0x007a828e;

constexpr float knobMargin = 6.0f;
constexpr float trackInset = 4.5f;
constexpr float bodyShare = 0.66f;
// The body takes 0.66 of the track radius, so a gap of 10.5 needs a track radius of about 30.9,
// which means bounds of at least 83 pixels on the shorter side.
constexpr float tickSpaceNeeded = 10.5f;
// 21 marks make 20 equal steps, with a mark on both ends and one in the middle.
constexpr int tickCount = 21;
constexpr float floodTargetShare = 0.94f;
constexpr float floodDotLift = 0.8f;
constexpr float warmBrightness = 0.25f;
// This limit is an angle in radians, whereas the unipolar one is a share of the range.
constexpr float bipolarArcMinimum = 0.012f;
constexpr float unipolarArcMinimum = 0.004f;
constexpr float heldLabelHeight = 13.5f;

// Scales the alpha the colour already has, so a translucent accent stays translucent. The cap
// keeps the cast to a byte from wrapping.
juce::uint8 scaledAlpha (juce::Colour c, float factor)
{
    return static_cast<juce::uint8> (std::min (roundHalfEven (static_cast<float> (c.getAlpha()) * factor), 255));
}

juce::Colour brightened (juce::Colour c, float factor)
{
    return c.withBrightness (std::min (1.0f, c.getBrightness() * factor));
}

// Each channel raised to 255 - (255 - c) x share, truncated; alpha kept.
juce::Colour lightenedChannels (juce::Colour c, float share)
{
    // With share 0.8 a channel of 0 becomes 51 and one of 155 becomes 175; 255 stays as it is.
    auto lift = [share] (juce::uint8 v) { return static_cast<juce::uint8> (255.0f - (255.0f - static_cast<float> (v)) * share); };
    return juce::Colour (lift (c.getRed()), lift (c.getGreen()), lift (c.getBlue()), c.getAlpha());
}

// A property that was never set, or is not a number, reads as 0, so a slider without warm or flood
// draws in its plain colours.
float numericProperty (const juce::Component& c, const juce::Identifier& name)
{
    const auto& v = c.getProperties()[name];
    return v.isInt() || v.isInt64() || v.isDouble() ? static_cast<float> (static_cast<double> (v)) : 0.0f;
}

// Angles start at the top and grow clockwise, as in JUCE's arcs and rotary sliders, hence sine for
// x and a subtracted cosine for y.
juce::Point<float> polar (juce::Point<float> centre, float radius, float angle)
{
    return { centre.x + radius * std::sin (angle), centre.y - radius * std::cos (angle) };
}

void strokeCircle (juce::Graphics& g, juce::Point<float> centre, float radius, float thickness)
{
    const float d = std::max (0.0f, 2.0f * radius);
    g.drawEllipse (centre.x - d / 2.0f, centre.y - d / 2.0f, d, d, thickness);
}

void fillCircle (juce::Graphics& g, juce::Point<float> centre, float diameter)
{
    g.fillEllipse (centre.x - diameter / 2.0f, centre.y - diameter / 2.0f, diameter, diameter);
}

juce::Path arcPath (juce::Point<float> centre, float radius, float from, float to)
{
    juce::Path arc;
    arc.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, from, to, true);
    return arc;
}

juce::PathStrokeType roundStroke (float thickness)
{
    return juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
}
} // namespace

const juce::Identifier CorvaneLookAndFeel::warmProperty ("corvanePushWarm");
const juce::Identifier CorvaneLookAndFeel::floodProperty ("corvanePushFlood");

// Example for bounds of 92 x 92: the margins leave 80, so radius 40, track radius 35.5 and body
// radius 23.43. The body image is 47 wide, and the gap of 12.07 is enough for ticks.
RotaryDrawing describeRotary (const RotaryInput& in)
{
    RotaryDrawing d;
    const float x = static_cast<float> (in.bounds.getX()), y = static_cast<float> (in.bounds.getY());
    // Bounds narrower than the two margins count as empty instead of giving a negative size.
    const float w = std::max (static_cast<float> (in.bounds.getWidth()) - 2.0f * knobMargin, 0.0f);
    const float h = std::max (static_cast<float> (in.bounds.getHeight()) - 2.0f * knobMargin, 0.0f);
    const float m = std::min (w, h);

    d.radius = m / 2.0f;
    // The knob is a circle in the shorter side; what is left of the longer side is split evenly
    // around it.
    d.centre = { x + knobMargin + (w - m) / 2.0f + d.radius, y + knobMargin + (h - m) / 2.0f + d.radius };
    d.trackRadius = d.radius - trackInset;
    d.bodyRadius = bodyShare * d.trackRadius;
    d.valueAngle = in.startAngle + in.proportion * (in.endAngle - in.startAngle);
    d.hoverRings = in.hovered;
    d.ticks = d.trackRadius - d.bodyRadius >= tickSpaceNeeded;

    d.bodyDiameter = roundHalfEven (2.0f * d.bodyRadius);
    // Keeps the size asked of getThumbImage positive, even where tiny bounds make the body radius
    // negative.
    if (d.bodyDiameter <= 10)
        d.bodyDiameter = 10;

    // Full warmth multiplies the brightness by 1.25, and brightened caps the result at 1.
    const float c = 1.0f + warmBrightness * in.warm;
    const auto a = brightened (in.accent, c);
    const auto s = brightened (in.second, c);

    // The flood blend starts from the already warmed colours, so both effects add up. Its target
    // is built from the Bus accent, not from the accent passed in, and the dot heads for a lighter
    // form of it.
    if (in.flood > 0.001f)
    {
        const auto f = mixColourHsb (juce::Colour (busAccentArgb), floodTarget, floodTargetShare);
        d.valueColour = mixColourHsbDipped (a, f, in.flood);
        d.dotColour = mixColourHsbDipped (s, lightenedChannels (f, floodDotLift), in.flood);
    }
    else
    {
        d.valueColour = a;
        d.dotColour = s;
    }

    if (in.bipolar)
    {
        const float middle = (in.startAngle + in.endAngle) / 2.0f;
        d.centreMark = true;
        // The value may lie on either side of the middle; ordering the two angles keeps arcFrom at
        // or below arcTo.
        d.arcFrom = std::min (middle, d.valueAngle);
        d.arcTo = std::max (middle, d.valueAngle);
        // Near the centre the arc is left out, because its round caps would still paint a visible
        // spot at zero.
        d.valueArc = std::abs (d.valueAngle - middle) > bipolarArcMinimum;
    }
    else
    {
        d.arcFrom = in.startAngle;
        d.arcTo = d.valueAngle;
        d.valueArc = in.proportion > unipolarArcMinimum;
    }

    return d;
}

ResizerLines describeCornerResizer (int width, int height, bool mouseOver, bool dragging)
{
    ResizerLines r;
    const float w = static_cast<float> (width), h = static_cast<float> (height);
    const float m = std::min (w, h);
    // Two parallel diagonals, measured from the bottom right corner. At 20 x 20 they run from
    // (12.4, 18) to (18, 12.4) and from (6.8, 18) to (18, 6.8), 1.2 thick.
    const float shares[2] = { 0.38f, 0.66f };

    for (int i = 0; i < 2; ++i)
        r.lines[i] = { w - m * shares[i], h - 2.0f, w - 2.0f, h - m * shares[i] };

    r.thickness = std::max (0.06f * m, 1.0f);
    // Dragging takes precedence over hovering, as both can be true at once.
    r.colour = juce::Colour (resizerRgb).withAlpha (alphaFromFraction (dragging ? 0.62f : mouseOver ? 0.46f
                                                                                                    : 0.26f));
    return r;
}

bool CorvaneLookAndFeel::isHeldByMouse (const juce::Slider& slider) const
{
    // Goes through the pointers one by one because a touch screen can have several, and any of
    // them may hold the slider.
    for (const auto& source : juce::Desktop::getInstance().getMouseSources())
    {
        if (! source.isDragging())
            continue;

        // The pointer may be over a child of the slider, such as its text box, which counts as
        // holding it too.
        if (auto* under = source.getComponentUnderMouse(); under == &slider || slider.isParentOf (under))
            return true;
    }

    return false;
}

void CorvaneLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    auto* slider = dynamic_cast<juce::Slider*> (label.getParentComponent());

    // Applies to a label that is a slider's direct child, normally its value box. While text is
    // being typed the base class draws it, as for disabled sliders and labels elsewhere.
    if (slider != nullptr && ! label.isBeingEdited() && slider->isEnabled() && isHeldByMouse (*slider))
    {
        g.setColour (getAccentLightColour());
        g.setFont (moskin7::glass::glassFont (heldLabelHeight, true));
        g.drawFittedText (label.getText(), label.getLocalBounds(), label.getJustificationType(), 1);
        return;
    }

    GlassLookAndFeel::drawLabel (g, label);
}

void CorvaneLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float proportion,
                                           float startAngle, float endAngle, juce::Slider& slider)
{
    RotaryInput in;
    in.bounds = { x, y, width, height };
    in.proportion = proportion;
    in.startAngle = startAngle;
    in.endAngle = endAngle;
    // Zero must lie strictly inside the range: -12 to 12 fills from the middle, 0 to 100 from the
    // start.
    in.bipolar = slider.getMinimum() < 0.0 && slider.getMaximum() > 0.0;
    in.hovered = slider.isEnabled() && slider.isMouseOverOrDragging();
    in.warm = numericProperty (slider, warmProperty);
    in.flood = numericProperty (slider, floodProperty);
    in.accent = getAccentColour();
    in.second = getAccentLightColour();

    const auto d = describeRotary (in);
    const auto centre = d.centre;
    const float J = d.trackRadius, K = d.bodyRadius;

    if (d.hoverRings)
    {
        // The cast picks the overload that takes alpha as a byte; the other takes a fraction from
        // 0 to 1.
        g.setColour (in.accent.withAlpha (static_cast<juce::uint8> (0x0a)));
        // The stroke is centred on its radius, so a width of 7 at K + 3.5 covers the band from K
        // to K + 7, just outside the body.
        strokeCircle (g, centre, K + 3.5f, 7.0f);
        g.setColour (in.second.withAlpha (static_cast<juce::uint8> (0x1a)));
        strokeCircle (g, centre, K + 0.8f, 1.2f);
    }

    // The body image is requested in physical pixels so that it stays sharp on dense displays. The
    // limits bound the size of image that can be asked for.
    const float pixelScale = juce::jlimit (1.0f, 4.0f, g.getInternalContext().getPhysicalPixelScaleFactor());

    if (const auto& body = getThumbImage (d.bodyDiameter, pixelScale); body.isValid())
    {
        // Back to logical units: an image 94 pixels wide at scale 2 is drawn 47 wide.
        const float bw = static_cast<float> (body.getWidth()) / pixelScale;
        const float bh = static_cast<float> (body.getHeight()) / pixelScale;
        g.drawImage (body, { centre.x - bw / 2.0f, centre.y - bh / 2.0f, bw, bh });
    }

    if (d.ticks)
    {
        // The ticks stop 5 short of the track. They are drawn from a gap of 10.5 upwards, where J
        // - 5 is at least K + 5.5, so outer stays beyond inner.
        const float inner = K + 2.5f, outer = std::min (J - 5.0f, K + 5.8f);

        for (int i = 0; i < tickCount; ++i)
        {
            const float angle = startAngle + static_cast<float> (i) * (endAngle - startAngle) / static_cast<float> (tickCount - 1);
            // Marks 0, 5, 10, 15 and 20 are stronger.
            g.setColour (tickColour.withAlpha (alphaFromFraction (i % 5 == 0 ? 0.55f : 0.32f)));
            g.drawLine ({ polar (centre, inner, angle), polar (centre, outer, angle) }, 1.0f);
        }
    }

    // The track goes down before the centre mark, the value arc and the dot, which share its
    // radius and must lie on top of it.
    g.setColour (trackColour.withAlpha (static_cast<juce::uint8> (0xe6)));
    g.strokePath (arcPath (centre, J, startAngle, endAngle), roundStroke (1.6f));

    if (d.centreMark)
    {
        const float middle = (startAngle + endAngle) / 2.0f;
        g.setColour (tickColour);
        g.drawLine ({ polar (centre, J - 3.0f, middle), polar (centre, J + 3.0f, middle) }, 1.2f);
    }

    if (d.valueArc)
    {
        const auto arc = arcPath (centre, J, d.arcFrom, d.arcTo);
        // A wide, faint glow under the sharp arc; its alpha rises from 0.13 to 0.23 as warm goes
        // from 0 to 1.
        g.setColour (d.valueColour.withAlpha (alphaFromFraction (0.13f + 0.1f * in.warm)));
        g.strokePath (arc, roundStroke (9.0f));

        // Runs from the value colour at the lower left to the dot colour at the upper right,
        // across the square around the track.
        g.setGradientFill (juce::ColourGradient (d.valueColour.withAlpha (scaledAlpha (d.valueColour, 0.8f)), centre.x - J, centre.y + J,
                                                 d.dotColour.withAlpha (scaledAlpha (d.dotColour, 0.8f)), centre.x + J, centre.y - J, false));
        g.strokePath (arc, roundStroke (3.0f));
    }

    g.setColour (pointerColour.withAlpha (static_cast<juce::uint8> (0xeb)));
    // Drawn after the body image, on which it lies: from 0.45 to 0.88 of the body radius.
    g.drawLine ({ polar (centre, 0.45f * K, d.valueAngle), polar (centre, 0.88f * K, d.valueAngle) }, 2.0f);

    // The dot marks the value on the track even when the arc is too short to be drawn.
    const auto dot = polar (centre, J, d.valueAngle);
    g.setColour (d.dotColour.withAlpha (static_cast<juce::uint8> (0x47)));
    fillCircle (g, dot, 9.0f);
    g.setColour (d.dotColour.withAlpha (scaledAlpha (d.dotColour, 0.9f)));
    fillCircle (g, dot, 4.2f);
}

void CorvaneLookAndFeel::drawCornerResizer (juce::Graphics& g, int w, int h, bool isMouseOver, bool isMouseDragging)
{
    const auto r = describeCornerResizer (w, h, isMouseOver, isMouseDragging);
    g.setColour (r.colour);

    for (const auto& line : r.lines)
        g.drawLine (line, r.thickness);
}
} // namespace corvane
