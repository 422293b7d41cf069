/*
 * Checks the look and feel by numbers first and by pixels second. The describe functions turn a
 * size and a state into plain geometry and colours, which are compared with worked values; a few
 * tests then paint real sliders and labels to show that the drawing follows. Colour tests cover
 * the role accents, the hue blends and their pale middle, and the last two cover decoding of the
 * logo image. Components borrow a look that lives on the test's stack and let go of it before the
 * test ends.
 */
#include "EditorTestSupport.h"

#include "editor/ColourBlends.h"
#include "editor/ConsoleLookAndFeel.h"
#include "editor/MakerLogo.h"
#include "editor/RoleColours.h"

#include <gtest/gtest.h>

#include <thread>

using namespace corvane;

namespace
{
constexpr float pi = juce::MathConstants<float>::pi;
// The sweep is 270 degrees, placed evenly about angle 0, which points straight up. Half travel is
// therefore angle 0, the middle of a bipolar knob.
constexpr float start = -0.75f * pi, end = 0.75f * pi;

// Builds a square input in the Bus colours with warm and flood left at their defaults, so a test
// changes just the fields it is about.
RotaryInput knob (int side, float proportion, bool bipolar = false)
{
    RotaryInput in;
    in.bounds = { 0, 0, side, side };
    in.proportion = proportion;
    in.startAngle = start;
    in.endAngle = end;
    in.bipolar = bipolar;
    in.accent = roleAccent (1);
    in.second = secondColourFor (in.accent);
    return in;
}

float saturationOf (juce::Colour c) { return c.getSaturation(); }

// The look with the mouse state of a slider chosen by the test.
class HeldLook : public CorvaneLookAndFeel
{
public:
    bool held = false;

protected:
    // No real mouse is pressed in a test, so this override stands in for the query the look makes
    // when it draws a slider's label.
    bool isHeldByMouse (const juce::Slider&) const override { return held; }
};

// Counts pixels with any ink at all, however faint, so a result of 0 proves an area untouched. The
// right and bottom edges are exclusive.
int inkedPixels (const juce::Image& image, juce::Rectangle<int> area)
{
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
    return n;
}
} // namespace

TEST (ConsoleRoleColours, AccentAndSecondColourOfEachRole)
{
    EXPECT_EQ (roleAccent (1), juce::Colour (0xffffa033));
    EXPECT_EQ (roleAccent (0), juce::Colour (0xffff6a3a));
    // A role number that is neither 0 nor 1 gets the Channel's accent.
    EXPECT_EQ (roleAccent (5), juce::Colour (0xffff6a3a));
    EXPECT_EQ (secondColourFor (roleAccent (1)), juce::Colour (0xffffb867));
    EXPECT_EQ (secondColourFor (roleAccent (0)), juce::Colour (0xffff906d));
    // Truncated toward zero, the alpha kept.
    EXPECT_EQ (secondColourFor (juce::Colour (0x80000000)), juce::Colour (0x80424242));

    // The role's colours on the look reach its menus and text editors.
    CorvaneLookAndFeel look;
    // Both roles go through the same look, so the second pass also shows that a later accent
    // replaces the menu and editor colours set by the earlier one.
    for (int role : { 1, 0 })
    {
        const auto accent = roleAccent (role);
        look.setAccentColour (accent, secondColourFor (accent));
        EXPECT_EQ (look.getAccentColour(), accent);
        EXPECT_EQ (look.getAccentLightColour(), secondColourFor (accent));
        EXPECT_EQ (look.findColour (juce::PopupMenu::highlightedBackgroundColourId), accent.withAlpha ((juce::uint8) 0xe6));
        EXPECT_EQ (look.findColour (juce::PopupMenu::highlightedTextColourId), juce::Colour (0xff0b0d11));
        EXPECT_EQ (look.findColour (juce::TextEditor::highlightColourId), accent.withAlpha ((juce::uint8) 0x59));
        EXPECT_EQ (look.findColour (juce::CaretComponent::caretColourId), accent);
    }
}

TEST (ConsoleColourBlends, HsbBlendTakesTheShorterWayRound)
{
    // The hues lie 0.1 apart across the wrap at 1.0 and 0.9 apart the other way. Only the first
    // colour is opaque, so the alpha blend can be seen too.
    const juce::Colour a (0.95f, 1.0f, 1.0f, 1.0f), b (0.05f, 1.0f, 1.0f, 0.0f);
    EXPECT_EQ (mixColourHsb (a, b, 0.0f), a);
    EXPECT_EQ (mixColourHsb (a, b, 1.0f), b);
    // Amounts outside 0 to 1 are clamped, so -2 gives the first colour and 3 the second, exactly
    // and without rounding.
    EXPECT_EQ (mixColourHsb (a, b, -2.0f), a);
    EXPECT_EQ (mixColourHsb (a, b, 3.0f), b);

    // Half-way across red, not through green and blue.
    const auto m = mixColourHsb (a, b, 0.5f);
    // The hue may land on either side of the wrap. Taking 1 off the upper half turns 0.99 into
    // -0.01, so both sides compare as near 0.
    EXPECT_NEAR (m.getHue() < 0.5f ? m.getHue() : m.getHue() - 1.0f, 0.0f, 0.01f);
    EXPECT_NEAR (m.getFloatAlpha(), 0.5f, 0.01f);
    const auto back = mixColourHsb (b, a, 0.25f);
    // The other direction crosses the wrap as well: a quarter of the way from 0.05 is 0.05 - 0.25
    // x 0.1 = 0.025.
    EXPECT_NEAR (back.getHue(), 0.025f, 0.01f);

    // Saturation and brightness are linear.
    const auto grey = mixColourHsb (juce::Colour (0.5f, 0.0f, 0.2f, 1.0f), juce::Colour (0.5f, 1.0f, 1.0f, 1.0f), 0.5f);
    EXPECT_NEAR (grey.getSaturation(), 0.5f, 0.01f);
    // Half-way from 0.2 to 1.0 is 0.6.
    EXPECT_NEAR (grey.getBrightness(), 0.6f, 0.01f);
}

TEST (ConsoleColourBlends, DippedBlendIsPaleHalfWayAndFullAtTheEnds)
{
    const juce::Colour a (0xffffa033), b (0xff86d4f2);
    // The dip must vanish at both ends, or a knob would jump in colour as a blend starts or
    // finishes.
    for (float t : { 0.0f, 1.0f })
        EXPECT_EQ (mixColourHsbDipped (a, b, t), mixColourHsb (a, b, t));

    const auto plain = mixColourHsb (a, b, 0.5f), dipped = mixColourHsbDipped (a, b, 0.5f);
    // Half-way, only the saturation is cut, to 15 percent of the plain blend's; hue and brightness
    // stay as they were.
    EXPECT_NEAR (dipped.getSaturation(), 0.15f * plain.getSaturation(), 0.01f);
    EXPECT_NEAR (dipped.getBrightness(), plain.getBrightness(), 0.01f);
    EXPECT_NEAR (dipped.getHue(), plain.getHue(), 0.01f);
}

TEST (ConsoleRotaryKnob, GeometryTicksAndValueArcs)
{
    // 40 x 40: R 14, J 9.5, K 6.27; J - K < 10.5, so no ticks.
    const auto small = describeRotary (knob (40, 0.5f));
    EXPECT_FLOAT_EQ (small.radius, 14.0f);
    EXPECT_FLOAT_EQ (small.trackRadius, 9.5f);
    EXPECT_NEAR (small.bodyRadius, 6.27f, 1.0e-5f);
    EXPECT_EQ (small.centre, juce::Point<float> (20.0f, 20.0f));
    EXPECT_FALSE (small.ticks);
    // Twice the body radius is 12.54, rounded to whole pixels.
    EXPECT_EQ (small.bodyDiameter, 13);

    const auto large = describeRotary (knob (100, 0.5f));
    EXPECT_TRUE (large.ticks);
    EXPECT_EQ (large.bodyDiameter, 52);

    // A wide slider keeps its knob square and centred.
    auto wide = knob (40, 0.5f);
    wide.bounds = { 10, 5, 80, 40 };
    // The knob takes the shorter side, 40, and sits in the middle of the bounds: 10 + 80 / 2 = 50
    // and 5 + 40 / 2 = 25.
    EXPECT_EQ (describeRotary (wide).centre, juce::Point<float> (50.0f, 25.0f));
    // The body never goes below 10 pixels across.
    EXPECT_EQ (describeRotary (knob (20, 0.5f)).bodyDiameter, 10);

    struct Case
    {
        float proportion;
        bool bipolar;
        bool arc, mark;
        float from, to;
    };
    const float middle = 0.0f;
    // Maps travel to angle: 0.3 gives -0.75 pi + 0.3 x 1.5 pi = -0.3 pi, and 0.7 gives the mirror
    // image, 0.3 pi.
    auto angle = [] (float p) { return start + p * (end - start); };
    // A bipolar arc runs from the lower angle to the higher, so below the middle the value is its
    // start and above it its end. At the middle there is no arc, only the mark. A one-sided arc
    // begins at the start angle and is left out at 0.003 of travel but present at 0.005; its
    // angles are filled in either way.
    const Case cases[] = {
        { 0.5f, true, false, true, middle, middle },
        { 0.3f, true, true, true, angle (0.3f), middle },
        { 0.7f, true, true, true, middle, angle (0.7f) },
        { 0.003f, false, false, false, start, angle (0.003f) },
        { 0.005f, false, true, false, start, angle (0.005f) },
        { 1.0f, false, true, false, start, end },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.proportion);
        const auto d = describeRotary (knob (80, c.proportion, c.bipolar));
        EXPECT_EQ (d.valueArc, c.arc);
        EXPECT_EQ (d.centreMark, c.mark);
        EXPECT_NEAR (d.arcFrom, c.from, 1.0e-5f);
        EXPECT_NEAR (d.arcTo, c.to, 1.0e-5f);
        // The pointer's angle follows the value even where no arc is drawn.
        EXPECT_NEAR (d.valueAngle, angle (c.proportion), 1.0e-5f);
    }
}

TEST (ConsoleRotaryKnob, WarmAndFloodColours)
{
    auto in = knob (80, 0.5f);
    // A darker accent leaves room to brighten: its brightness is 128 / 255, about 0.50, and 1.25
    // times that is about 0.63. The Bus accent is already at full brightness, so warming could not
    // be measured on it.
    in.accent = juce::Colour (0xff804010);
    in.second = secondColourFor (in.accent);
    const auto plain = describeRotary (in);
    EXPECT_EQ (plain.valueColour, in.accent);
    EXPECT_EQ (plain.dotColour, in.second);

    in.warm = 1.0f;
    const auto warm = describeRotary (in);
    EXPECT_NEAR (warm.valueColour.getBrightness(), in.accent.getBrightness() * 1.25f, 0.01f);
    EXPECT_NEAR (warm.valueColour.getHue(), in.accent.getHue(), 0.01f);

    // Fully flooded: the flood colour F and its lightened F'; half-way pale.
    in = knob (80, 0.5f);
    // The flood colour is not the pale blue itself but 94 percent of the hue blend towards it from
    // the orange.
    const auto f = mixColourHsb (juce::Colour (0xffffa033), juce::Colour (0xff86d4f2), 0.94f);
    // Moves a channel a fifth of the way to white and truncates: 100 becomes 255 - 155 x 0.8 =
    // 131.
    auto lift = [] (juce::uint8 c) { return (juce::uint8) (255.0f - (255.0f - (float) c) * 0.8f); };
    const juce::Colour fPrime (lift (f.getRed()), lift (f.getGreen()), lift (f.getBlue()), f.getAlpha());
    in.flood = 1.0f;
    const auto flooded = describeRotary (in);
    EXPECT_EQ (flooded.valueColour, f);
    EXPECT_EQ (flooded.dotColour, fPrime);

    in.flood = 0.5f;
    const auto half = describeRotary (in);
    // At half flood the knob uses the dipped blend, so the saturation is 0.15 of the plain blend
    // between accent and flood. The dot does the same with its own pair of colours.
    EXPECT_NEAR (saturationOf (half.valueColour), 0.15f * mixColourHsb (in.accent, f, 0.5f).getSaturation(), 0.01f);
    EXPECT_NEAR (saturationOf (half.dotColour), 0.15f * mixColourHsb (in.second, fPrime, 0.5f).getSaturation(), 0.01f);

    // Below 0.001 the flood does not count.
    in.flood = 0.0005f;
    EXPECT_EQ (describeRotary (in).valueColour, in.accent);
}

TEST (ConsoleRotaryKnob, DrawsTheArcOnlyWhereTheValueIs)
{
    CorvaneLookAndFeel look;
    look.setAccentColour (roleAccent (1), secondColourFor (roleAccent (1)));
    juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    slider.setLookAndFeel (&look);
    slider.setRange (0.0, 1.0);
    slider.setRotaryParameters (start, end, true);
    slider.setBounds (0, 0, 100, 100);

    // The value is set without notification, then the slider is painted on a transparent ground,
    // so any alpha found comes from the knob itself.
    auto render = [&] (double value) {
        slider.setValue (value, juce::dontSendNotification);
        return editor_test::paintAtScale (slider, 1.0f, juce::Colours::transparentBlack);
    };

    // A point on the track half-way between start and a value of 0.6.
    const auto d = describeRotary (knob (100, 0.6f));
    const float a = start + 0.3f * (end - start);
    // Angles run clockwise from the top, so x goes with the sine and y with the negative cosine.
    const juce::Point<int> onArc (juce::roundToInt (d.centre.x + d.trackRadius * std::sin (a)),
                                  juce::roundToInt (d.centre.y - d.trackRadius * std::cos (a)));

    const auto lit = render (0.6).getPixelAt (onArc.x, onArc.y);
    // A value of 0.003 is too small for an arc, so the same pixel shows the bare track, which is
    // dark.
    const auto unlit = render (0.003).getPixelAt (onArc.x, onArc.y);
    EXPECT_GT (lit.getAlpha(), 200);
    EXPECT_GT (lit.getRed(), lit.getBlue() + 60);
    EXPECT_LT (unlit.getRed(), 0x60);

    slider.setLookAndFeel (nullptr);
}

TEST (ConsoleRotaryKnob, SnapshotsOfPlainWarmAndFloodedKnobs)
{
    CorvaneLookAndFeel look;
    look.setAccentColour (roleAccent (1), secondColourFor (roleAccent (1)));

    juce::Component sheet;
    sheet.setLookAndFeel (&look);
    // Five cells of 110 pixels, one for each look below; a knob of 100 sits 5 pixels in from its
    // cell's left edge.
    sheet.setSize (5 * 110, 120);
    std::vector<std::unique_ptr<juce::Slider>> knobs;
    struct Look
    {
        double min, value;
        float warm, flood;
    };
    // In order: minimum, value, warm, flood. The second range runs from -1 to 1, which puts -0.4
    // at 0.3 of the travel. The fourth is half flooded, where the colour is palest.
    const Look looks[] = { { 0, 0.6, 0, 0 }, { -1, -0.4, 0, 0 }, { 0, 0.8, 1, 0 }, { 0, 0.7, 0, 0.5 }, { 0, 0.9, 0, 1 } };
    for (size_t i = 0; i < std::size (looks); ++i)
    {
        auto s = std::make_unique<juce::Slider> (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
        s->setRange (looks[i].min, 1.0);
        s->setRotaryParameters (start, end, true);
        s->setValue (looks[i].value, juce::dontSendNotification);
        // Warm and flood reach the look as named properties on the slider, as the drawing call
        // JUCE makes has no arguments for them.
        s->getProperties().set (CorvaneLookAndFeel::warmProperty, looks[i].warm);
        s->getProperties().set (CorvaneLookAndFeel::floodProperty, looks[i].flood);
        s->setBounds ((int) i * 110 + 5, 10, 100, 100);
        sheet.addAndMakeVisible (*s);
        knobs.push_back (std::move (s));
    }

    for (float scale : { 1.0f, 2.0f })
    {
        const auto image = editor_test::paintAtScale (sheet, scale, juce::Colour (0xff15171b));
        EXPECT_TRUE (editor_test::writeSnapshot (image, "console-knobs-x" + juce::String ((int) scale)));
    }

    // The vector owns the sliders and the sheet merely shows them; deleting them here takes them
    // out of the sheet while it still exists.
    knobs.clear();
    sheet.setLookAndFeel (nullptr);
}

TEST (ConsoleCornerResizer, TwoStrokesAndTheirAlphas)
{
    const auto r = describeCornerResizer (16, 16, false, false);
    EXPECT_NEAR (r.lines[0].getStartX(), 9.92f, 1.0e-4f);
    EXPECT_FLOAT_EQ (r.lines[0].getStartY(), 14.0f);
    EXPECT_FLOAT_EQ (r.lines[0].getEndX(), 14.0f);
    EXPECT_NEAR (r.lines[0].getEndY(), 9.92f, 1.0e-4f);
    EXPECT_NEAR (r.lines[1].getStartX(), 5.44f, 1.0e-4f);
    EXPECT_NEAR (r.lines[1].getEndY(), 5.44f, 1.0e-4f);
    EXPECT_FLOAT_EQ (r.thickness, 1.0f);
    EXPECT_EQ (r.colour, juce::Colour (0x427a828e));
    // The alpha rises with the state: 0x42, which is 66, at rest, 117 with the mouse over it and
    // 158 while dragging.
    EXPECT_EQ (describeCornerResizer (16, 16, true, false).colour.getAlpha(), 117);
    EXPECT_EQ (describeCornerResizer (16, 16, true, true).colour.getAlpha(), 158);
    // 1.8 is 0.06 of the shorter side, 30. The same share of 16 would be 0.96, while the small
    // resizer above has a full 1.0.
    EXPECT_FLOAT_EQ (describeCornerResizer (40, 30, false, false).thickness, 1.8f);

    // What it draws stays in the corner's lower right.
    CorvaneLookAndFeel look;
    juce::Image image (juce::Image::ARGB, 16, 16, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    look.drawCornerResizer (g, 16, 16, false, true);
    // The longer stroke reaches back to 5.44, so even with its width the first four rows and
    // columns stay empty.
    EXPECT_EQ (inkedPixels (image, { 0, 0, 16, 4 }), 0);
    EXPECT_EQ (inkedPixels (image, { 0, 0, 4, 16 }), 0);
    EXPECT_GT (inkedPixels (image, { 8, 8, 8, 8 }), 6);
}

TEST (ConsoleValueLabel, BoldInTheSecondColourOnlyWhileItsSliderIsHeld)
{
    HeldLook look;
    look.setAccentColour (roleAccent (0), secondColourFor (roleAccent (0)));
    juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow);
    slider.setLookAndFeel (&look);
    slider.setBounds (0, 0, 120, 140);
    slider.setValue (5.0);

    juce::Label* label = nullptr;
    // The slider makes its value label itself and has no accessor for it, so it is looked up among
    // the children.
    for (auto* c : slider.getChildren())
        if (auto* l = dynamic_cast<juce::Label*> (c))
            label = l;
    ASSERT_NE (label, nullptr);
    // The size matches the image in render, so the text lies wholly inside what is examined.
    label->setSize (80, 20);

    auto render = [&] {
        juce::Image image (juce::Image::ARGB, 80, 20, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        look.drawLabel (g, *label);
        return image;
    };

    const auto hovered = editor_test::strongestPixel (render());
    look.held = true;
    const auto held = editor_test::strongestPixel (render());
    // Text edges are antialiased, so the alpha is set to full and only the colour is compared.
    EXPECT_EQ (held.withAlpha ((juce::uint8) 255), juce::Colour (0xffff906d));
    EXPECT_NE (hovered.withAlpha ((juce::uint8) 255), juce::Colour (0xffff906d));

    // A disabled slider's label stays with the glass look even while held.
    slider.setEnabled (false);
    EXPECT_NE (editor_test::strongestPixel (render()).withAlpha ((juce::uint8) 255), juce::Colour (0xffff906d));

    // A label of no slider is the glass look's.
    juce::Label plain ("plain", "text");
    plain.setSize (80, 20);
    juce::Image image (juce::Image::ARGB, 80, 20, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    // This label has no parent, so the look must cope with finding no slider above it.
    look.drawLabel (g, plain);

    slider.setLookAndFeel (nullptr);
}

TEST (ConsoleMakerLogo, DecodedOnceAsASoftwareImage)
{
    juce::Image source (juce::Image::ARGB, 394, 96, true);
    // One half-transparent pixel in an otherwise clear image shows that alpha survives the trip
    // through PNG.
    source.setPixelAt (10, 10, juce::Colour (0x80ff0000));
    juce::MemoryOutputStream png;
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (source, png));

    const auto decoded = decodeSoftwareImage (png.getData(), png.getDataSize());
    ASSERT_TRUE (decoded.isValid());
    EXPECT_EQ (decoded.getWidth(), 394);
    EXPECT_EQ (decoded.getHeight(), 96);
    EXPECT_EQ (decoded.getFormat(), juce::Image::ARGB);
    // The type is checked because the default image type may be a native one on some platforms;
    // the decoder has to convert to plain memory pixels.
    EXPECT_NE (dynamic_cast<juce::SoftwareImageType*> (decoded.getPixelData()->createType().get()), nullptr);
    EXPECT_EQ (decoded.getPixelAt (10, 10).getAlpha(), 0x80);

    const char garbage[] = "not an image";
    // Bytes that are no image, and no bytes at all, give a null image, which callers can test for.
    EXPECT_TRUE (decodeSoftwareImage (garbage, sizeof (garbage)).isNull());
    EXPECT_TRUE (decodeSoftwareImage (nullptr, 0).isNull());

    // Every caller on every thread gets the one image.
    const juce::Image* seen[4] = {};
    std::vector<std::thread> threads;
    // Each thread writes its own element of the array, so no lock is needed, and the joins below
    // come before the elements are read. Equal addresses mean one shared image, even if the first
    // calls overlap.
    for (auto& s : seen)
        threads.emplace_back ([&s] { s = &makerLogoImage(); });
    for (auto& t : threads)
        t.join();
    for (auto* s : seen)
        EXPECT_EQ (s, &makerLogoImage());
}

TEST (ConsoleMakerLogo, EmbeddedLogoDecodesWithItsTransparentGround)
{
    const auto& logo = makerLogoImage();
    ASSERT_TRUE (logo.isValid());
    EXPECT_EQ (logo.getWidth(), 394);
    EXPECT_EQ (logo.getHeight(), 96);
    EXPECT_EQ (logo.getFormat(), juce::Image::ARGB);
    // A clear corner shows that the logo was embedded with its alpha, so it can be drawn over the
    // panel without a box around it.
    EXPECT_EQ (logo.getPixelAt (0, 0).getAlpha(), 0);
}
