/*
 * Paints buttons, combo boxes, sliders and slider labels as dark or accent-lit glass, built from
 * layers of translucent fills and gradients. Button and combo box methods go through the two plate
 * painters, while both slider methods fetch a pre-rendered bead from a small cache and draw the
 * value-dependent marks over it. The accent pair feeds both the registered colour IDs and the
 * painting, and its quantised form helps decide whether a cached bead still fits. Cache and accent
 * are plain members without locking, so painting and accent changes belong on one thread.
 */
#include "ui-toolkit/GlassLookAndFeel.h"

#include "ui-toolkit/FocusRing.h"

#include <cmath>

namespace moskin7::glass
{
namespace
{
constexpr float pi = juce::MathConstants<float>::pi;
constexpr float disabledOpacity = 0.38f;

// The byte replaces the colour's own alpha and doesn't multiply it: 0x38 is 56 of 255, about 22%
// opaque.
juce::Colour alpha (juce::Colour c, int a)
{
    return c.withAlpha ((juce::uint8) a);
}

// Angles are in radians clockwise from 12 o'clock, as in JUCE's arcs; y grows downwards, hence the
// minus. An angle of pi / 2 gives the point (cx + radius, cy).
juce::Point<float> polar (float cx, float cy, float radius, float angle)
{
    return { cx + radius * std::sin (angle), cy - radius * std::cos (angle) };
}

// A disabled control (itself or an ancestor) is drawn faded as a whole, shadows included.
class FadeWhenDisabled
{
public:
    FadeWhenDisabled (juce::Graphics& graphics, const juce::Component& c) : g (graphics), faded (! c.isEnabled())
    {
        // Fading one finished layer keeps overlapping fills and shadows from showing through each
        // other. The flag is stored at construction, so begin and end stay paired on an early
        // return too.
        if (faded)
            g.beginTransparencyLayer (disabledOpacity);
    }

    ~FadeWhenDisabled()
    {
        if (faded)
            g.endTransparencyLayer();
    }

private:
    juce::Graphics& g;
    bool faded;
};

// The colours run from topY to bottomY and stop is a fraction of that distance; the negative
// default means no middle colour. From 10 to 30, a stop of 0.45 sits at y 19.
void fillVertical (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour top, float topY, juce::Colour bottom,
                   float bottomY, float stop = -1.0f, juce::Colour stopColour = {})
{
    juce::ColourGradient gradient (top, area.getCentreX(), topY, bottom, area.getCentreX(), bottomY, false);

    if (stop >= 0.0f)
        gradient.addColour (stop, stopColour);

    g.setGradientFill (gradient);
    g.fillRect (area);
}

void strokeArc (juce::Graphics& g, float cx, float cy, float radius, float from, float to, float thickness)
{
    juce::Path arc;
    arc.addCentredArc (cx, cy, radius, radius, 0.0f, from, to, true);
    g.strokePath (arc, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

float physicalScale (juce::Graphics& g)
{
    return juce::jmax (1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
}

// The image is in physical pixels but the position is logical, so the size is divided by the scale
// it was rendered at: 48 pixels at scale 2 cover 24 units, shadow margin included.
void drawBead (juce::Graphics& g, const juce::Image& bead, float cx, float cy, float scale)
{
    const float w = (float) bead.getWidth() / scale, h = (float) bead.getHeight() / scale;
    g.drawImage (bead, { cx - w / 2.0f, cy - h / 2.0f, w, h });
}
} // namespace

// Works from back to front: shadows, body gradient, sheen or inner shade, edge line. When down,
// the outer shadows go and the gradient is darker at the top, so the plate looks pushed in. The
// corner is capped at half the height, so a larger radius gives a pill.
void paintGlassPlate (juce::Graphics& g, juce::Rectangle<float> area, float cornerSize, bool highlighted, bool down)
{
    const float x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    const float c = juce::jmin (h / 2.0f, cornerSize);
    juce::Path body;
    body.addRoundedRectangle (area, c);

    juce::Colour top, bottom;

    if (! down)
    {
        g.setColour (alpha (juce::Colours::black, 0x42));
        g.fillRoundedRectangle ({ x, y + 1.1f, w, h }, c);
        g.setColour (alpha (juce::Colours::black, 0x1a));
        g.fillRoundedRectangle ({ x - 0.6f, y + 1.4f, juce::jmax (0.0f, w + 1.2f), juce::jmax (0.0f, h + 1.2f) }, c + 0.6f);
        top = highlighted ? palette::raisedSurface.brighter (0.07f) : palette::raisedSurface;
        bottom = palette::surface.darker (0.1f);
    }
    else
    {
        top = palette::surface.darker (0.1f);
        bottom = palette::surface.darker (0.02f);
    }

    g.setGradientFill (juce::ColourGradient (top, x + w / 2.0f, y, bottom, x + w / 2.0f, y + h, false));
    g.fillPath (body);

    {
        // The strips below are plain rectangles and need clipping to the rounded body. The scope
        // ends before the edge line, part of which lies outside the body.
        juce::Graphics::ScopedSaveState save (g);
        g.reduceClipRegion (body);

        if (down)
        {
            const float s = juce::jmax (0.0f, 0.45f * h);
            fillVertical (g, { x, y, w, s }, alpha (juce::Colours::black, 0x4c), y, juce::Colours::transparentBlack,
                          y + s, 0.45f, alpha (juce::Colours::black, 0x1f));
            g.setColour (alpha (juce::Colours::white, 0x0d));
            g.fillRect (juce::Rectangle<float> (x, y + h - 1.2f, w, 1.2f));
        }
        else
        {
            g.setColour (alpha (juce::Colours::white, highlighted ? 0x29 : 0x1c));
            g.fillRect (juce::Rectangle<float> (x + 1.0f, y + 0.8f, juce::jmax (0.0f, w - 2.0f), 1.0f));
            const float s = juce::jmax (0.0f, 0.38f * h);
            fillVertical (g, { x, y, w, s }, alpha (juce::Colours::white, highlighted ? 0x12 : 0x0d), y,
                          juce::Colours::white.withAlpha (0.0f), y + s);
        }
    }

    g.setColour (alpha (palette::edge, 0xf2));
    g.drawRoundedRectangle ({ x + 0.4f, y + 0.4f, juce::jmax (0.0f, w - 0.8f), juce::jmax (0.0f, h - 0.8f) }, c - 0.4f, 1.0f);
}

// Layers like the plate, but lit in the accent and ringed by a halo that reaches 1.8 units past
// the area, for which the caller leaves room. A sheen covers the upper 55%, a glow the lowest 24%;
// when down, the sheen dims and a shade covers the upper 48%.
void paintRaisedGlass (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour accent, juce::Colour accentLight,
                       float cornerSize, bool down)
{
    const float x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    const float c = juce::jmin (h / 2.0f, cornerSize);

    if (! down)
    {
        g.setColour (alpha (juce::Colours::black, 0x38));
        g.fillRoundedRectangle ({ x, y + 1.1f, w, h }, c);
    }

    g.setColour (alpha (accent, 0x38));
    g.fillRoundedRectangle ({ x - 1.8f, y - 1.8f, juce::jmax (0.0f, w + 3.6f), juce::jmax (0.0f, h + 3.6f) }, c + 1.8f);

    juce::Path body;
    body.addRoundedRectangle (area, c);
    g.setGradientFill (juce::ColourGradient (down ? accentLight.darker (0.08f) : accentLight.brighter (0.18f), x + w / 2.0f, y,
                                             accent.darker (down ? 0.25f : 0.15f), x + w / 2.0f, y + h, false));
    g.fillPath (body);

    {
        juce::Graphics::ScopedSaveState save (g);
        g.reduceClipRegion (body);

        const float sheen = juce::jmax (0.0f, 0.55f * h);
        fillVertical (g, { x, y, w, sheen }, alpha (juce::Colours::white, down ? 0x2e : 0x6b), y,
                      juce::Colours::white.withAlpha (0.0f), y + sheen, 0.38f, alpha (juce::Colours::white, down ? 0x1a : 0x38));

        const float glowTop = y + h - 0.24f * h;
        fillVertical (g, { x, glowTop, w, 0.24f * h }, juce::Colours::white.withAlpha (0.0f), glowTop,
                      alpha (juce::Colours::white, 0x2e), y + h);

        g.setColour (alpha (accent.darker (0.55f), 0x73));
        g.fillRect (juce::Rectangle<float> (x, y + h - 1.4f, w, 1.4f));

        if (down)
        {
            const float s = juce::jmax (0.0f, 0.48f * h);
            const auto shade = accent.darker (0.62f);
            fillVertical (g, { x, y, w, s }, alpha (shade, 0x6b), y, shade.withAlpha (0.0f), y + s, 0.45f, alpha (shade, 0x29));
        }
    }

    g.setColour (alpha (accentLight.brighter (0.35f), down ? 0x4c : 0x99));
    g.drawRoundedRectangle ({ x + 0.9f, y + 0.9f, juce::jmax (0.0f, w - 1.8f), juce::jmax (0.0f, h - 1.8f) }, c - 0.9f, 1.1f);
}

GlassLookAndFeel::GlassLookAndFeel()
{
    const auto clear = juce::Colour (0x00000000);
    setColour (juce::ResizableWindow::backgroundColourId, palette::windowBackground);
    setColour (juce::Label::textColourId, palette::text);
    setColour (juce::Label::textWhenEditingColourId, palette::brightText);
    setColour (juce::Slider::textBoxBackgroundColourId, clear);
    setColour (juce::Slider::textBoxOutlineColourId, clear);
    setColour (juce::Slider::textBoxTextColourId, palette::brightText);
    setColour (juce::TextEditor::backgroundColourId, palette::surface);
    setColour (juce::TextEditor::outlineColourId, clear);
    setColour (juce::TextEditor::focusedOutlineColourId, clear);
    setColour (juce::TextEditor::textColourId, palette::brightText);
    setColour (juce::ComboBox::backgroundColourId, palette::surface);
    setColour (juce::ComboBox::outlineColourId, clear);
    setColour (juce::ComboBox::textColourId, palette::text);
    setColour (juce::ComboBox::arrowColourId, palette::arrow);
    setColour (juce::PopupMenu::backgroundColourId, palette::surface);
    setColour (juce::PopupMenu::textColourId, palette::text);
    // Going through the setter keeps the accent members and the colour IDs derived from them in
    // step from the start.
    setAccentColour (palette::defaultAccent, palette::defaultAccentLight);
}

GlassLookAndFeel::~GlassLookAndFeel() = default;

// Cached beads are not cleared here: the next request compares colour keys and redraws an entry
// that no longer fits. Nothing is repainted either, so visible components need a repaint to show
// the new accent.
void GlassLookAndFeel::setAccentColour (juce::Colour newAccent, juce::Colour newAccentLight)
{
    accent = newAccent;
    accentLight = newAccentLight;
    setColour (juce::PopupMenu::highlightedBackgroundColourId, alpha (accent, 0xe6));
    setColour (juce::PopupMenu::highlightedTextColourId, palette::ink);
    setColour (juce::TextEditor::highlightColourId, alpha (accent, 0x59));
    setColour (juce::CaretComponent::caretColourId, accent);
}

// Rounding hue to 24 steps and saturation and brightness to 16 lets near-identical accents share a
// bead, so a gradual colour change redraws it less often. A hue of 0.51 becomes round (12.24) / 24
// = 0.5. Alpha is forced to full, so a key never equals the transparent one of an unused entry.
juce::Colour GlassLookAndFeel::thumbColourKey (juce::Colour c)
{
    const float h = std::round (c.getHue() * 24.0f) / 24.0f;
    const float s = std::round (c.getSaturation() * 16.0f) / 16.0f;
    const float b = std::round (c.getBrightness() * 16.0f) / 16.0f;
    return juce::Colour::fromHSV (h, s, b, 1.0f);
}

const juce::Image& GlassLookAndFeel::getThumbImage (int diameter, float pixelScale)
{
    const auto key = thumbColourKey (accent);
    ThumbCacheEntry* chosen = nullptr;
    ThumbCacheEntry* oldest = &thumbCache[0];

    for (auto& entry : thumbCache)
    {
        // The diameter alone picks the entry, so a size holds one slot at a time: a new accent or
        // scale redraws it in place and pushes out no other size.
        if (entry.diameter == diameter)
        {
            chosen = &entry;
            break;
        }

        // Unused entries have stamp 0 and used ones at least 1, so free slots are filled before a
        // bead is evicted.
        if (entry.stamp < oldest->stamp)
            oldest = &entry;
    }

    if (chosen == nullptr)
        chosen = oldest;

    const bool hit = chosen->diameter == diameter && chosen->colourKey == key
                     && juce::approximatelyEqual (chosen->scale, pixelScale);

    if (! hit)
    {
        chosen->diameter = diameter;
        chosen->colourKey = key;
        chosen->scale = pixelScale;
        drawThumb (*chosen);
        ++thumbDraws;
    }

    // Hits are stamped too, so the entry given up is the least recently used, not the first one
    // drawn.
    chosen->stamp = ++cacheStamp;
    return chosen->image;
}

// Draws in logical units under a scale transform, with a margin around the bead for its shadow. A
// diameter of 14 gives a margin of ceil (4.2) = 5 and a side of 24 units, at scale 2 an image 48
// pixels wide. The picture must depend on the entry's fields alone, because the cache reuses it
// for any request that matches them.
void GlassLookAndFeel::drawThumb (ThumbCacheEntry& entry) const
{
    const float s = entry.scale;
    const float e = (float) juce::jmax (8, entry.diameter);
    const float r = e / 2.0f;
    const int m = (int) std::ceil (0.3f * e);
    const float L = e + 2.0f * (float) m;
    const int P = juce::jmax (1, (int) std::ceil (L * s));

    entry.image = juce::Image (juce::Image::ARGB, P, P, true);
    juce::Graphics g (entry.image);
    g.addTransform (juce::AffineTransform::scale (s));
    const float c = L / 2.0f;

    // Shadow.
    const float rho = 0.9f * (float) m + r;
    const float shadowY = c + 0.11f * r;
    // In a radial gradient the second point sets the radius, here rho. The darkest part lies under
    // the bead, and the stops thin the shadow towards its edge.
    juce::ColourGradient shadow (alpha (juce::Colours::black, 0x7a), c, shadowY, juce::Colours::transparentBlack,
                                 c + rho, shadowY, true);
    shadow.addColour (0.6, alpha (juce::Colours::black, 0x52));
    shadow.addColour (0.78, alpha (juce::Colours::black, 0x21));
    shadow.addColour (0.91, alpha (juce::Colours::black, 0x0a));
    g.setGradientFill (shadow);
    g.fillEllipse (c - rho, shadowY - rho, 2.0f * rho, 2.0f * rho);

    // Body.
    juce::Path body;
    body.addEllipse (c - r, c - r, e, e);
    juce::ColourGradient bodyFill (palette::raisedSurface.brighter (0.1f), c, c - r, palette::surface.darker (0.16f), c, c + r, false);
    bodyFill.addColour (0.52, palette::raisedSurface.darker (0.03f));
    g.setGradientFill (bodyFill);
    g.fillPath (body);

    {
        juce::Graphics::ScopedSaveState save (g);
        g.reduceClipRegion (body);
        fillVertical (g, { c - r, c - r, e, 0.42f * e }, alpha (juce::Colours::white, 0x11), c - r,
                      juce::Colours::white.withAlpha (0.0f), c - r + 0.42f * e);
    }

    // Rim and edge.
    const float rimDiameter = juce::jmax (0.0f, e - 0.11f * r);
    // The diameter shrinks by the stroke's width so that the rim ends at the bead's edge: radius
    // 10 gives diameter 18.9 and stroke 1.1, reaching 9.45 + 0.55 = 10. Below a radius of about 9
    // the minimum stroke of 1 applies.
    g.setColour (alpha (juce::Colours::black, 0x1a));
    g.drawEllipse (c - rimDiameter / 2.0f, c - rimDiameter / 2.0f, rimDiameter, rimDiameter, juce::jmax (1.0f, 0.11f * r));

    const float edgeDiameter = juce::jmax (0.0f, e - 1.0f);
    g.setColour (alpha (palette::edge, 0xf2));
    g.drawEllipse (c - edgeDiameter / 2.0f, c - edgeDiameter / 2.0f, edgeDiameter, edgeDiameter, 1.1f);

    // Lower shade around 6 o'clock.
    g.setColour (alpha (juce::Colours::black, 0x57));
    strokeArc (g, c, c, r - 0.8f, pi - 1.15f, pi + 1.15f, 1.2f);

    // Highlight arcs around 12 o'clock, the shortest the brightest.
    const auto key = entry.colourKey;
    // Taken from the key and not from accent, since accents that round to the same key share this
    // image. The brightness lands between 0.55 and 0.95, so the highlight stays visible under a
    // dark accent.
    const auto tint = juce::Colour::fromHSV (key.getHue(), key.getSaturation() * 0.16f,
                                             juce::jlimit (0.0f, 1.0f, 0.55f + 0.4f * key.getBrightness()), 1.0f);
    const struct
    {
        float half, width;
        int a;
    } arcs[] = { { 1.45f, 1.6f, 0x1f }, { 1.15f, 1.3f, 0x4c }, { 0.8f, 1.0f, 0x99 } };

    for (auto& arc : arcs)
    {
        g.setColour (alpha (tint, arc.a));
        strokeArc (g, c, c, r - 1.0f, -arc.half, arc.half, arc.width);
    }
}

// The plate keeps 2 units clear on each side. Lit glass is inset 0.6 more to make room for its
// halo: on a width of 100 it spans 2.6 to 97.4 and the halo 0.8 to 99.2. The painters cap the
// corner themselves, so one radius serves both sizes.
void GlassLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                             bool highlighted, bool down)
{
    FadeWhenDisabled fade (g, button);
    const float f = juce::jmax (0.0f, (float) button.getWidth() - 4.0f);
    const float h = juce::jmax (0.0f, (float) button.getHeight() - 4.0f);
    const float corner = h / 2.0f;

    if (button.getToggleState())
        paintRaisedGlass (g, { 2.6f, 2.6f, juce::jmax (0.0f, f - 1.2f), juce::jmax (0.0f, h - 1.2f) }, accent, accentLight, corner, down);
    else
        paintGlassPlate (g, { 2.0f, 2.0f, f, h }, corner, highlighted, down);

    if (moskin7::ui::showsFocusRing (button))
    {
        g.setColour (alpha (accent, 0xa6));
        g.drawRoundedRectangle ({ 0.6f, 0.6f, f + 2.8f, h + 2.8f }, corner + 1.4f, 1.2f);
    }
}

juce::Font GlassLookAndFeel::getTextButtonFont (juce::TextButton&, int)
{
    return glassFontWithKerning (10.5f, 0.08f, true);
}

void GlassLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool highlighted, bool)
{
    // Background and text are painted in separate calls, so each opens its own fade layer.
    FadeWhenDisabled fade (g, button);
    g.setFont (getTextButtonFont (button, button.getHeight()));

    // Leaves 4 units on each side without going negative: 9 gives 1, and 8 or less gives 0.
    const int width = button.getWidth() < 9 ? 0 : button.getWidth() - 8;
    const juce::Rectangle<int> area (4, 0, width, button.getHeight());
    const auto text = button.getButtonText();

    if (button.getToggleState())
    {
        g.setColour (alpha (accent.darker (0.55f), 0x8c));
        g.drawFittedText (text, area.translated (0, 1), juce::Justification::centred, 1);
        g.setColour (palette::ink);
    }
    else
    {
        g.setColour (highlighted ? palette::brightText : palette::text);
    }

    g.drawFittedText (text, area, juce::Justification::centred, 1);
}

juce::Font GlassLookAndFeel::getPopupMenuFont()
{
    return glassFont (13.0f, false);
}

void GlassLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int, int, int, int,
                                     juce::ComboBox& box)
{
    const juce::Rectangle<float> plate (0.8f, 0.8f, juce::jmax (0.0f, (float) width - 1.6f), juce::jmax (0.0f, (float) height - 1.6f));
    paintGlassPlate (g, plate, 8.0f, box.isMouseOver (false), isButtonDown);

    if (moskin7::ui::showsFocusRing (box, true))
    {
        g.setColour (alpha (accent, 0xa6));
        // Repeats the corner cap of paintGlassPlate, so the ring follows the plate on low boxes
        // too.
        g.drawRoundedRectangle (plate, juce::jmin (plate.getHeight() / 2.0f, 8.0f), 1.0f);
    }

    // The arrow is placed from the right edge and not from the button rectangle passed in: at
    // width 100 it spans 81.2 to 89.2.
    const float cx = (float) width - 14.8f, cy = (float) height / 2.0f + 0.5f;
    juce::Path chevron;
    chevron.startNewSubPath (cx - 4.0f, cy - 2.0f);
    chevron.lineTo (cx, cy + 2.5f);
    chevron.lineTo (cx + 4.0f, cy - 2.0f);
    g.setColour (box.findColour (juce::ComboBox::arrowColourId));
    g.strokePath (chevron, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

juce::Font GlassLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return glassFontWithKerning (10.5f, 0.06f, true);
}

void GlassLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    auto* slider = dynamic_cast<juce::Slider*> (label.getParentComponent());

    // Labels outside a slider, such as a combo box's text, keep the standard drawing.
    if (slider == nullptr)
    {
        LookAndFeel_V4::drawLabel (g, label);
        return;
    }

    // The open text editor shows the text itself, so drawing it here would double it.
    if (label.isBeingEdited())
        return;

    // The label is a child that paints outside the slider's fade layer, so it dims its own text;
    // 0x66 is 40% opacity.
    g.setColour (label.isEnabled() ? palette::brightText : alpha (palette::brightText, 0x66));
    g.setFont (glassFont (tightValueFontHeight (*slider), true));
    g.drawFittedText (label.getText(), label.getLocalBounds(), label.getJustificationType(), 1);
}

// Has to agree with drawLabel: JUCE gives this font to the editor it opens, and a difference would
// make the text jump when editing starts.
juce::Font GlassLookAndFeel::getLabelFont (juce::Label& label)
{
    if (auto* slider = dynamic_cast<juce::Slider*> (label.getParentComponent()))
        return glassFont (tightValueFontHeight (*slider), true);

    return label.getFont();
}

// Colours set on the label itself win over the look-and-feel's IDs, and the editing outline takes
// the accent as it is at this moment. The slider takes ownership of the returned label.
juce::Label* GlassLookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    auto* label = LookAndFeel_V4::createSliderTextBox (slider);
    label->setJustificationType (juce::Justification::centred);
    label->setColour (juce::Label::textColourId, palette::brightText);
    label->setColour (juce::Label::backgroundColourId, juce::Colour (0x00000000));
    label->setColour (juce::Label::outlineColourId, juce::Colour (0x00000000));
    label->setColour (juce::Label::backgroundWhenEditingColourId, palette::surface);
    label->setColour (juce::Label::outlineWhenEditingColourId, alpha (accent, 0x99));
    return label;
}

// Draws the two plain single-thumb styles and leaves the others to the base class. L is the length
// along the travel and C the size across it. Track, fill, bead, focus ring and grip are painted in
// that order, so the grip mark stays on top.
void GlassLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                         float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                         juce::Slider& slider)
{
    if (style != juce::Slider::LinearHorizontal && style != juce::Slider::LinearVertical)
    {
        LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
        return;
    }

    FadeWhenDisabled fade (g, slider);
    const bool vertical = style == juce::Slider::LinearVertical;
    const float L = (float) (vertical ? height : width);
    const float C = (float) (vertical ? width : height);
    const float along = juce::jmax (8.0f, L - 8.0f);
    constexpr float across = 5.0f;

    juce::Rectangle<float> trackArea;

    if (vertical)
        trackArea = { (float) x + ((float) width - across) / 2.0f, (float) y + ((float) height - along) / 2.0f, across, along };
    else
        trackArea = { (float) x + ((float) width - along) / 2.0f, (float) y + ((float) height - across) / 2.0f, along, across };

    g.setColour (palette::track);
    g.fillRoundedRectangle (trackArea, 2.5f);

    if (vertical)
    {
        g.setColour (alpha (juce::Colours::black, 0x73));
        g.fillRect (juce::Rectangle<float> (trackArea.getX(), trackArea.getY() + 1.5f, 1.2f, along - 3.0f));
        g.setColour (alpha (juce::Colours::white, 0x0f));
        g.fillRect (juce::Rectangle<float> (trackArea.getRight() + 0.4f, trackArea.getY() + 1.5f, 1.0f, along - 3.0f));
    }
    else
    {
        g.setColour (alpha (juce::Colours::black, 0x73));
        g.fillRect (juce::Rectangle<float> (trackArea.getX() + 1.5f, trackArea.getY(), along - 3.0f, 1.2f));
        g.setColour (alpha (juce::Colours::white, 0x0f));
        g.fillRect (juce::Rectangle<float> (trackArea.getX() + 1.5f, trackArea.getBottom() + 0.4f, along - 3.0f, 1.0f));
    }

    // The track is inset by 4 units at each end, so the position is limited to it: at x 0 and
    // width 100 the track runs from 4 to 96, and a position of 98 becomes 96.
    const float pos = vertical ? juce::jlimit (trackArea.getY(), trackArea.getBottom(), sliderPos)
                               : juce::jlimit (trackArea.getX(), trackArea.getRight(), sliderPos);
    // Vertical values grow upwards, so the fill runs from the thumb down to the bottom; a
    // horizontal one runs from the left edge to the thumb.
    const auto fill = vertical ? trackArea.withTop (pos) : trackArea.withRight (pos);

    // Fills of 1 unit or less are skipped, as the halo, 2 units larger on each side, would still
    // glow at the empty end.
    if ((vertical ? fill.getHeight() : fill.getWidth()) > 1.0f)
    {
        g.setColour (alpha (accent, 0x33));
        g.fillRoundedRectangle (fill.expanded (2.0f), 4.5f);
        g.setGradientFill (juce::ColourGradient (accent, fill.getBottomLeft(), accentLight, fill.getTopRight(), false));
        g.fillRoundedRectangle (fill, 2.5f);
    }

    // The bead measures 12 to 20 units: a cross size of 16 gives 12, 24 or more gives 20, and
    // below 16 it stays at 12.
    const int d = C >= 16.0f ? (int) juce::jmin (C - 4.0f, 20.0f) : 12;
    const float scale = physicalScale (g);
    const auto& bead = getThumbImage (d, scale);
    const float cx = vertical ? trackArea.getCentreX() : pos;
    const float cy = vertical ? pos : trackArea.getCentreY();
    drawBead (g, bead, cx, cy, scale);

    if (moskin7::ui::showsFocusRing (slider, true))
    {
        g.setColour (alpha (palette::brightText, 0xa6));
        g.drawRoundedRectangle ({ (float) x + 1.0f, (float) y + 1.0f, juce::jmax (0.0f, (float) width - 2.0f),
                                  juce::jmax (0.0f, (float) height - 2.0f) },
                                4.0f, 1.2f);
    }

    // The grip runs across the travel, so it is kept out of the bead image, which both
    // orientations and the rotary slider share.
    const float half = 0.21f * (float) d;
    g.setColour (alpha (palette::brightText, 0xeb));

    if (vertical)
        g.drawLine (cx - half, cy, cx + half, cy, 1.6f);
    else
        g.drawLine (cx, cy - half, cx, cy + half, 1.6f);
}

void GlassLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float position,
                                         float startAngle, float endAngle, juce::Slider& slider)
{
    FadeWhenDisabled fade (g, slider);

    const float D = juce::jmin (juce::jmax (0.0f, (float) width - 12.0f), juce::jmax (0.0f, (float) height - 12.0f));
    const auto area = juce::Rectangle<float> ((float) x, (float) y, (float) width, (float) height).reduced (6.0f);
    const auto knob = area.withSizeKeepingCentre (D, D);
    const float cx = knob.getCentreX(), cy = knob.getCentreY();
    // 4.5 is half the 9-unit glow stroke below, so the glow ends at the knob's square. A slider of
    // 84 by 84 has D 72, R 31.5 and S 20.79, and asks for a bead of diameter 42.
    const float R = D / 2.0f - 4.5f;
    const float S = 0.66f * R;

    const float scale = physicalScale (g);
    const auto& bead = getThumbImage (juce::jmax (10, juce::roundToInt (2.0f * S)), scale);
    drawBead (g, bead, cx, cy, scale);

    const auto ring = knob.expanded (1.0f);

    if (moskin7::ui::showsFocusRing (slider, true))
    {
        g.setColour (alpha (palette::brightText, 0xa6));
        g.drawEllipse (ring, 1.3f);
    }
    else if (slider.isMouseOverOrDragging())
    {
        g.setColour (alpha (palette::brightText, 0x40));
        g.drawEllipse (ring, 0.8f);
    }

    // Ticks need room between bead and ring: at 84 by 84 the gap is 10.71 and they run from radius
    // 23.29 to 26.5; at 72 by 72 it is 8.67 and they are left out.
    if (R - S >= 10.5f)
    {
        for (int i = 0; i <= 20; ++i)
        {
            // The 21 ticks split the sweep into 20 equal steps, and the brighter fifth ones mark
            // its ends and quarters.
            const float angle = startAngle + (float) i * (endAngle - startAngle) / 20.0f;
            g.setColour (alpha (palette::tick, i % 5 == 0 ? 0x8c : 0x52));
            g.drawLine ({ polar (cx, cy, S + 2.5f, angle), polar (cx, cy, juce::jmin (R - 5.0f, S + 5.8f), angle) }, 1.0f);
        }
    }

    g.setColour (alpha (palette::edge, 0xe6));
    strokeArc (g, cx, cy, R, startAngle, endAngle, 1.6f);

    const float a = startAngle + position * (endAngle - startAngle);

    // At the very start of the travel the arc is left out and the dot alone marks the value on the
    // ring.
    if (position > 0.004f)
    {
        g.setColour (alpha (accent, 0x29));
        strokeArc (g, cx, cy, R, startAngle, a, 9.0f);
        g.setGradientFill (juce::ColourGradient (accent, cx - R, cy + R, accentLight, cx + R, cy - R, false));
        strokeArc (g, cx, cy, R, startAngle, a, 3.0f);
    }

    g.setColour (alpha (palette::brightText, 0xeb));
    // The pointer is drawn live over the bead, so turning the knob needs no new bead image.
    g.drawLine ({ polar (cx, cy, 0.45f * S, a), polar (cx, cy, 0.88f * S, a) }, 2.0f);

    const auto dot = polar (cx, cy, R, a);
    g.setColour (alpha (accentLight, 0x59));
    g.fillEllipse (juce::Rectangle<float> (9.0f, 9.0f).withCentre (dot));
    g.setColour (accentLight);
    g.fillEllipse (juce::Rectangle<float> (4.2f, 4.2f).withCentre (dot));
}
} // namespace moskin7::glass
