/*
 * Draws the widgets styled by GlassLookAndFeel into PNG sheets and checks its colours, fonts and
 * thumb cache. GlassSampler puts the widgets on one panel, and the snapshot test stacks one panel
 * per accent pair at two scales. The remaining tests ask the look for its values directly. The
 * cache tests rely on getThumbDrawCount, which rises only when a thumb is really drawn, so an
 * unchanged count means that a stored image was used.
 */
#include "ui-toolkit/GlassLookAndFeel.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using moskin7::glass::GlassLookAndFeel;

namespace
{
struct AccentPair
{
    const char* name;
    juce::Colour accent, light;
};

const AccentPair accentPairs[] = {
    { "bus", juce::Colour (0xffffa033), juce::Colour (0xffffb867) },
    { "channel", juce::Colour (0xffff6a3a), juce::Colour (0xffff906d) },
};

// One row of every widget the glass look draws, in one accent pair.
class GlassSampler : public juce::Component
{
public:
    explicit GlassSampler (const AccentPair& pair)
    {
        look.setAccentColour (pair.accent, pair.light);
        setLookAndFeel (&look);

        // Takes ownership of a newly created component, and returns it with its own type so that
        // the caller can go on to set it up.
        auto add = [this] (auto* c, juce::Rectangle<int> bounds) -> decltype (c) {
            owned.emplace_back (c);
            c->setBounds (bounds);
            addAndMakeVisible (c);
            return c;
        };

        add (new juce::Label ({}, juce::String (pair.name).toUpperCase() + " ACCENT"), { 10, 6, 200, 20 });
        add (new juce::TextButton ("BYPASS"), { 10, 32, 90, 28 });
        auto* on = add (new juce::TextButton ("SOLO"), { 106, 32, 90, 28 });
        on->setClickingTogglesState (true);
        on->setToggleState (true, juce::dontSendNotification);
        auto* off = add (new juce::TextButton ("MUTE"), { 202, 32, 90, 28 });
        off->setEnabled (false);
        // Toggled on and disabled at once, a mix the two buttons before it do not show.
        auto* disabledOn = add (new juce::TextButton ("A/B"), { 298, 32, 60, 28 });
        disabledOn->setToggleState (true, juce::dontSendNotification);
        disabledOn->setEnabled (false);

        auto* combo = add (new juce::ComboBox(), { 10, 70, 180, 26 });
        combo->addItemList ({ "Default", "Wide Glue", "Gentle" }, 1);
        combo->setSelectedId (2, juce::dontSendNotification);
        add (new juce::Label ({}, "Plain label text"), { 200, 72, 160, 22 });

        auto* horizontal = add (new juce::Slider (juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight), { 10, 104, 300, 26 });
        horizontal->setRange (0.0, 100.0, 0.1);
        horizontal->setValue (62.0);
        auto* tight = add (new juce::Slider (juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight), { 10, 134, 300, 22 });
        // This property selects the smaller value font, so the row can be compared with the normal
        // slider above it.
        tight->getProperties().set ("m7TightValue", true);
        tight->setRange (-24.0, 24.0, 0.1);
        tight->setValue (-6.5);
        auto* vertical = add (new juce::Slider (juce::Slider::LinearVertical, juce::Slider::NoTextBox), { 320, 104, 26, 120 });
        vertical->setRange (0.0, 1.0);
        // Left at its minimum to show an empty track, beside a second one at 0.7.
        vertical->setValue (0.0);
        auto* vertical2 = add (new juce::Slider (juce::Slider::LinearVertical, juce::Slider::NoTextBox), { 350, 104, 26, 120 });
        vertical2->setRange (0.0, 1.0);
        vertical2->setValue (0.7);

        auto* bigKnob = add (new juce::Slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox), { 390, 10, 120, 120 });
        bigKnob->setValue (bigKnob->getMinimum() + 0.65 * (bigKnob->getMaximum() - bigKnob->getMinimum()));
        auto* smallKnob = add (new juce::Slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox), { 520, 10, 64, 64 });
        smallKnob->setValue (smallKnob->getMaximum() * 0.3);
        add (new juce::Slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox), { 520, 80, 64, 64 });
        auto* disabledKnob = add (new juce::Slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox), { 590, 10, 100, 100 });
        disabledKnob->setValue (disabledKnob->getMaximum() * 0.5);
        disabledKnob->setEnabled (false);
        auto* disabledLinear = add (new juce::Slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox), { 10, 166, 300, 24 });
        disabledLinear->setValue (disabledLinear->getMaximum() * 0.4);
        disabledLinear->setEnabled (false);

        // The snapshot test lays out its sheet with the same 700 by 236, so the two have to change
        // together.
        setSize (700, 236);
    }

    ~GlassSampler() override
    {
        // The children go first, then the look is released, because JUCE requires that no
        // component still uses a LookAndFeel when it is destroyed.
        owned.clear();
        setLookAndFeel (nullptr);
    }

    void paint (juce::Graphics& g) override { g.fillAll (look.findColour (juce::ResizableWindow::backgroundColourId)); }

    GlassLookAndFeel look;

private:
    std::vector<std::unique_ptr<juce::Component>> owned;
};

// The folder comes from a macro set by the build, so the pictures land in the same place whatever
// the working directory is.
juce::File outputFolder()
{
    return juce::File (CORVANE_TEST_OUTPUT_DIR).getChildFile ("ui-toolkit");
}
} // namespace

TEST (GlassLookAndFeel, SnapshotOfEveryWidgetInBothAccentPairs)
{
    for (float scale : { 1.0f, 2.0f })
    {
        // Two panels high: 700 by 472 at scale 1, and 1400 by 944 at scale 2.
        juce::Image sheet (juce::Image::ARGB, juce::roundToInt (700 * scale), juce::roundToInt (236 * 2 * scale), true);

        {
            // The scope ends the drawing before the sheet is encoded, so nothing is left pending
            // in the graphics context.
            juce::Graphics g (sheet);
            int row = 0;

            for (auto& pair : accentPairs)
            {
                GlassSampler sampler (pair);
                const auto shot = sampler.createComponentSnapshot (sampler.getLocalBounds(), true, scale);
                // Rows are placed in scaled pixels, so the second panel starts at 236 or at 472.
                g.drawImageAt (shot, 0, juce::roundToInt ((float) row++ * 236.0f * scale));
                EXPECT_GT (sampler.look.getThumbDrawCount(), 0u);
            }
        }

        const auto file = outputFolder().getChildFile (scale > 1.0f ? "glass-look@2x.png" : "glass-look.png");
        ASSERT_TRUE (outputFolder().createDirectory());
        // A JUCE file stream opens an existing file at its end, so without this a second run would
        // append to the old picture.
        file.deleteFile();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (sheet, out));
        // Written out before the size is read, as the stream is still open and may hold buffered
        // data.
        out.flush();
        EXPECT_GT (file.getSize(), 1000);

        // Near-black window, not an empty picture.
        EXPECT_EQ (sheet.getPixelAt (2, sheet.getHeight() - 2).getARGB(), 0xff050608u);
    }
}

TEST (GlassLookAndFeel, AccentSetsTheDerivedColours)
{
    GlassLookAndFeel look;
    // A new look already has an accent pair of its own, before setAccentColour is called.
    EXPECT_EQ (look.getAccentColour(), juce::Colour (0xffff4a2b));
    EXPECT_EQ (look.getAccentLightColour(), juce::Colour (0xffff7861));

    look.setAccentColour (juce::Colour (0xffffa033), juce::Colour (0xffffb867));
    // The highlight and the selection keep the accent's red, green and blue and differ only in
    // alpha: e6 for the menu row and 59 for selected text.
    EXPECT_EQ (look.findColour (juce::PopupMenu::highlightedBackgroundColourId), juce::Colour (0xe6ffa033));
    EXPECT_EQ (look.findColour (juce::PopupMenu::highlightedTextColourId), juce::Colour (0xff0b0d11));
    EXPECT_EQ (look.findColour (juce::TextEditor::highlightColourId), juce::Colour (0x59ffa033));
    EXPECT_EQ (look.findColour (juce::CaretComponent::caretColourId), juce::Colour (0xffffa033));
}

TEST (GlassLookAndFeel, ValueFontsFollowTheTightProperty)
{
    GlassLookAndFeel look;
    juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight);
    slider.setLookAndFeel (&look);

    // The caller owns the returned label. Here it is held by a unique_ptr, even while it is a
    // child of the slider.
    std::unique_ptr<juce::Label> box (look.createSliderTextBox (slider));
    slider.addAndMakeVisible (*box);
    EXPECT_FLOAT_EQ (look.getLabelFont (*box).getHeight(), 13.5f);
    EXPECT_TRUE (look.getLabelFont (*box).isBold());
    EXPECT_EQ (box->getJustificationType(), juce::Justification::centred);
    EXPECT_EQ (box->findColour (juce::Label::textColourId), juce::Colour (0xfff2f5f8));

    // The property is set on the slider, not on the label. The font is looked up at each call, so
    // an existing text box changes from 13.5 to 10.5 without being rebuilt.
    slider.getProperties().set ("m7TightValue", true);
    EXPECT_FLOAT_EQ (look.getLabelFont (*box).getHeight(), 10.5f);

    juce::TextButton button ("X");
    EXPECT_FLOAT_EQ (look.getTextButtonFont (button, 20).getHeight(), 10.5f);
    EXPECT_TRUE (look.getTextButtonFont (button, 20).isBold());
    EXPECT_FLOAT_EQ (look.getPopupMenuFont().getHeight(), 13.0f);
    EXPECT_FALSE (look.getPopupMenuFont().isBold());

    // Both links are undone by hand: the label is owned here and not by its parent, and the slider
    // must let go of the look before that is destroyed.
    slider.removeChildComponent (box.get());
    slider.setLookAndFeel (nullptr);
}

TEST (GlassLookAndFeel, RegisteredTypefacesAreUsed)
{
    const auto fallback = moskin7::glass::glassFont (14.0f, false);
    EXPECT_FALSE (fallback.isBold());
    EXPECT_TRUE (moskin7::glass::glassFont (14.0f, true).isBold());
    EXPECT_NE (fallback.getTypefacePtr(), nullptr);

    // An italic face is used so that the registered typeface cannot be mistaken for the upright
    // fallback.
    auto regular = juce::Font (juce::Font::getDefaultSansSerifFontName(), 10.0f, juce::Font::italic).getTypefacePtr();
    // Only the regular face is given. Bold requests still have to produce a bold font from the
    // fallback.
    moskin7::glass::registerGlassTypefaces (regular, nullptr);
    EXPECT_EQ (moskin7::glass::glassFont (14.0f, false).getTypefacePtr(), regular);
    EXPECT_FLOAT_EQ (moskin7::glass::glassFont (14.0f, false).getHeight(), 14.0f);
    EXPECT_TRUE (moskin7::glass::glassFont (14.0f, true).isBold());
    // The registration is shared by the whole process, so it is cleared again to keep later tests
    // on the fallback.
    moskin7::glass::registerGlassTypefaces (nullptr, nullptr);
}

TEST (GlowThumbs, CachedPerDiameterAndReused)
{
    GlassLookAndFeel look;
    const auto first = look.getThumbImage (12, 1.0f);
    look.getThumbImage (20, 1.0f);
    const auto again = look.getThumbImage (12, 1.0f);
    // Three requests cause two drawings. JUCE images compare equal when they share the same pixel
    // data, so the next check proves reuse and not mere likeness.
    EXPECT_EQ (look.getThumbDrawCount(), 2u);
    EXPECT_EQ (again, first);
    // The image is wider than the thumb, with a margin on both sides: 12 + 2 * 4 = 20.
    EXPECT_EQ (first.getWidth(), 12 + 2 * 4);
}

TEST (GlowThumbs, TwentyFifthDiameterReplacesTheLeastRecentlyUsed)
{
    GlassLookAndFeel look;
    // Diameters 10 to 33 make exactly 24 entries, which fills the cache without pushing one out.
    for (int d = 10; d < 34; ++d)
        look.getThumbImage (d, 1.0f);
    EXPECT_EQ (look.getThumbDrawCount(), 24u);

    look.getThumbImage (10, 1.0f); // now 11 is the least recently used
    EXPECT_EQ (look.getThumbDrawCount(), 24u);
    // The entry for 11 makes way for 40. Asking for 10 then costs nothing, while asking for 11
    // draws again and brings the count to 26.
    look.getThumbImage (40, 1.0f);
    EXPECT_EQ (look.getThumbDrawCount(), 25u);
    look.getThumbImage (10, 1.0f);
    EXPECT_EQ (look.getThumbDrawCount(), 25u);
    look.getThumbImage (11, 1.0f);
    EXPECT_EQ (look.getThumbDrawCount(), 26u);
}

TEST (GlowThumbs, NewScaleOrAccentRedrawsTheEntry)
{
    GlassLookAndFeel look;
    const int w1 = look.getThumbImage (20, 1.0f).getWidth();
    const int w2 = look.getThumbImage (20, 2.0f).getWidth();
    EXPECT_EQ (w2, 2 * w1);
    // A diameter has a single entry, so going back to scale 1 draws a third time; the image at
    // scale 2 had replaced the first.
    look.getThumbImage (20, 1.0f);
    EXPECT_EQ (look.getThumbDrawCount(), 3u);

    // Small accent changes do not spoil the entry: going from brightness 0.50 to 0.51 keeps the
    // image, and going on to 0.56 draws a new one.
    look.setAccentColour (juce::Colour::fromHSV (0.05f, 0.8f, 0.50f, 1.0f), juce::Colours::white);
    look.getThumbImage (20, 1.0f);
    look.setAccentColour (juce::Colour::fromHSV (0.05f, 0.8f, 0.51f, 1.0f), juce::Colours::white);
    look.getThumbImage (20, 1.0f);
    EXPECT_EQ (look.getThumbDrawCount(), 4u);
    look.setAccentColour (juce::Colour::fromHSV (0.05f, 0.8f, 0.56f, 1.0f), juce::Colours::white);
    look.getThumbImage (20, 1.0f);
    EXPECT_EQ (look.getThumbDrawCount(), 5u);
}

// Sizes below 8 are drawn as an 8 pixel bead with a margin of 3, so the image is 14 wide and its
// middle is at 7. Entries are still stored under the requested size, so 5 and 6 are drawn
// separately.
TEST (GlowThumbs, SmallDiameterDrawsAnEightPixelBeadUnderItsOwnKey)
{
    GlassLookAndFeel look;
    const auto bead = look.getThumbImage (5, 1.0f);
    EXPECT_EQ (bead.getWidth(), 8 + 2 * 3);
    look.getThumbImage (5, 1.0f);
    EXPECT_EQ (look.getThumbDrawCount(), 1u);
    look.getThumbImage (6, 1.0f);
    EXPECT_EQ (look.getThumbDrawCount(), 2u);

    // The bead is opaque in its middle and clear in its corners.
    EXPECT_EQ (bead.getPixelAt (7, 7).getAlpha(), 255);
    EXPECT_EQ (bead.getPixelAt (0, 0).getAlpha(), 0);
}
