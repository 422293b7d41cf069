/*
 * Checks what a knob draws and when it asks the store for a new frame. A paint turns value, light
 * and device-pixel size into a key; while the key stays the same the knob reuses its last image.
 * Plain knobs wait for their frame, so most tests paint once and read the result straight away.
 * On-screen knobs never wait, and one test follows them from the placeholder to the finished
 * frame, running the message loop between paints. The other tests cover layout, opacity and a size
 * without art.
 */
#include "KnobFixture.h"

#include "family/art/KnobArt.h"

#include <gtest/gtest.h>

using namespace family_test;
using ostrel::family::Face;
using ostrel::family::Knob;

namespace
{
class KnobPaint : public ::testing::Test
{
protected:
    // A 60 px knob of the "family" set (61 frames, frame box 90) on "mix", 0..100.
    std::unique_ptr<Knob> makeKnob (bool onScreen = false, corvane::desk::ControlSpec spec = knobSpec (60, "MIX"))
    {
        // Knobs belong to the test that makes them, so they are gone before the fixture's
        // processor, to which they are attached.
        std::unique_ptr<Knob> knob;
        if (onScreen)
            knob = std::make_unique<OnScreenKnob> (Face(), spec, processor.tree, "mix");
        else
            knob = std::make_unique<Knob> (Face(), spec, processor.tree, "mix");
        knob->setBounds (0, 0, 140, 200);
        return knob;
    }

    void setMix (float value)
    {
        auto& p = processor.parameter ("mix");
        p.setValueNotifyingHost (p.convertTo0to1 (value));
    }

    TreeProcessor processor;
};

// Smallest rectangle around every pixel that is not fully transparent, faint edges included. It
// stays empty if nothing was drawn, and needs an image painted on a transparent background.
juce::Rectangle<int> opaqueBounds (const juce::Image& image)
{
    juce::Rectangle<int> r;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > 0)
                r = r.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : r.getUnion ({ x, y, 1, 1 });
    return r;
}
} // namespace

TEST_F (KnobPaint, KeysFollowValueAndLight)
{
    auto knob = makeKnob();
    setMix (50.0f);
    paintAtScale (*knob, 1.0f);
    // The knob's own key puts the frame (30) before the pixel size (90); the store's render cache
    // keys have them the other way round.
    EXPECT_EQ (knob->getLastKey(), "family|60|30|90|ff7ed4e6:700:250:1000");

    knob->slider.getProperties().set ("m7ForceState", 1);
    paintAtScale (*knob, 1.0f);
    // State 1 raises the first light number from 700 to 910, and state 2 below to 1540. The frame
    // stays the same, so the light alone is enough to change the key.
    EXPECT_EQ (knob->getLastKey(), "family|60|30|90|ff7ed4e6:910:250:1000");

    knob->slider.getProperties().set ("m7ForceState", 2);
    paintAtScale (*knob, 1.0f);
    EXPECT_EQ (knob->getLastKey(), "family|60|30|90|ff7ed4e6:1540:250:1000");

    // -1 leaves the mouse to decide: nobody hovers a knob without a window.
    knob->slider.getProperties().set ("m7ForceState", -1);
    EXPECT_EQ (knob->slider.displayState(), ostrel::family::KnobSlider::DisplayState::rest);

    struct Case
    {
        float value;
        int frame;
    };
    // The value is spread over 60 steps and rounded to the nearest: 0.8 gives 0.48 and frame 0,
    // 0.9 gives 0.54 and frame 1, 99.2 gives 59.52 and frame 60.
    for (const auto& c : { Case { 0.0f, 0 }, Case { 100.0f, 60 }, Case { 0.8f, 0 }, Case { 0.9f, 1 }, Case { 99.2f, 60 } })
    {
        setMix (c.value);
        EXPECT_EQ (knob->frameIndex(), c.frame) << c.value;
        paintAtScale (*knob, 1.0f);
        EXPECT_TRUE (knob->getLastKey().startsWith ("family|60|" + juce::String (c.frame) + "|90|")) << c.value;
    }
}

TEST_F (KnobPaint, FramesAtExactDevicePixelSizes)
{
    struct Case
    {
        float uiScale, display;
        int pixels;
    };
    // The pixel size is 90 x uiScale x display, rounded: 1.5 x 1.25 gives 168.75 and so 169, while
    // 112.5 goes to the even 112.
    const Case cases[] = { { 1.0f, 1.0f, 90 }, { 1.0f, 1.25f, 112 }, { 1.0f, 1.5f, 135 }, { 1.0f, 2.0f, 180 }, { 1.5f, 1.25f, 169 }, { 0.5f, 1.0f, 45 }, { 2.0f, 1.0f, 180 } };

    // Caption and readout are switched off so that the frame is the only thing opaqueBounds can
    // find.
    auto artOnly = knobSpec (60, "MIX");
    artOnly.showLabel = artOnly.showValue = false;

    for (const auto& c : cases)
    {
        auto knob = makeKnob (false, artOnly);
        knob->uiScale = c.uiScale;
        // uiScale enlarges the knob's own layout, so its bounds grow with it; the display scale is
        // applied by the canvas alone.
        knob->setBounds (0, 0, juce::roundToInt (140 * c.uiScale), juce::roundToInt (200 * c.uiScale));
        const auto image = paintAtScale (*knob, c.display);

        SCOPED_TRACE (juce::String (c.uiScale) + " x " + juce::String (c.display));
        ASSERT_TRUE (knob->getLastImage().isValid());
        EXPECT_EQ (knob->getLastImage().getWidth(), c.pixels);
        EXPECT_TRUE (knob->getLastKey().contains ("|" + juce::String (c.pixels) + "|"));

        // Drawn pixel for pixel: what reaches the canvas is exactly the frame's square.
        const auto drawn = opaqueBounds (image);
        // May be smaller than the frame, whose margins can be transparent, but never larger.
        EXPECT_LE (drawn.getWidth(), c.pixels);
        EXPECT_LE (drawn.getHeight(), c.pixels);
        const auto centre = knob->knobCentre() * c.display;
        // The frame's left edge is half of 90 design pixels from the centre, moved to a whole
        // device pixel. With the centre at x = 70 and a display scale of 1.25 it is 25 x 1.25 =
        // 31.25, so 31.
        const int ox = (int) std::lround ((knob->knobCentre().x - 45.0f * c.uiScale) * c.display);
        const int oy = (int) std::lround ((knob->knobCentre().y - 45.0f * c.uiScale) * c.display);
        EXPECT_TRUE (juce::Rectangle<int> (ox, oy, c.pixels, c.pixels).contains (drawn)) << drawn.toString();
        const auto& frame = knob->getLastImage();
        // Subtracting ox and oy turns a canvas position into one inside the frame, so the same
        // pixel is compared on both sides.
        EXPECT_EQ (image.getPixelAt ((int) centre.x, (int) centre.y),
                   frame.getPixelAt ((int) centre.x - ox, (int) centre.y - oy));
    }
}

TEST_F (KnobPaint, LayoutFollowsTheKnobCentre)
{
    auto spec = knobSpec (60, "MIX");
    spec.showLabel = false;
    auto knob = makeKnob (false, spec);
    knob->setBounds (0, 0, 100, 130);

    // No caption: the centre lies half a frame and one pixel below the top.
    EXPECT_EQ (knob->knobCentre(), juce::Point<float> (50.0f, 46.0f));
    // Half the 90 px frame to each side of the centre: 50 - 45 = 5 and 46 - 45 = 1.
    EXPECT_EQ (knob->getArtRect(), juce::Rectangle<int> (5, 1, 90, 90));
    // The slider is 8 px wider than the knob, so it starts 34 px from the centre: 50 - 34 = 16 and
    // 46 - 34 = 12.
    EXPECT_EQ (knob->slider.getBounds(), juce::Rectangle<int> (16, 12, 68, 68));
    // The readout's middle lies 62 px below the knob's centre: 46 + 62 = 108, which is 96 plus
    // half of 24.
    EXPECT_EQ (knob->valueText.getBounds(), juce::Rectangle<int> (1, 96, 98, 24));
    EXPECT_FALSE (knob->valueText.isVisible() == false) << "showValue keeps the readout visible";

    // An owner that places the knob by its centre.
    knob->centre = juce::Point<float> (210.0f, 120.0f);
    knob->uiScale = 2.0f;
    // Setting the two fields moves nothing by itself; the new size makes JUCE call resized(),
    // which lays the knob out.
    knob->setBounds (100, 20, 220, 300);
    // centre is given in the parent's pixels and is not multiplied by uiScale: (210, 120) less the
    // knob's position (100, 20).
    EXPECT_EQ (knob->knobCentre(), juce::Point<float> (110.0f, 100.0f));
    EXPECT_EQ (knob->getArtRect(), juce::Rectangle<int> (20, 10, 180, 180));
    EXPECT_EQ (knob->slider.getBounds(), juce::Rectangle<int> (42, 32, 136, 136));
    // textCentre is measured inside the readout, so its top edge is subtracted. The distance of 62
    // px has doubled to 124.
    EXPECT_FLOAT_EQ (knob->valueText.textCentre.y, 100.0f + 124.0f - (float) knob->valueText.getY());

    spec.showValue = false;
    auto hidden = makeKnob (false, spec);
    EXPECT_FALSE (hidden->valueText.isVisible());
    EXPECT_FALSE (hidden->valueText.getBounds().isEmpty()) << "laid out even when hidden";
}

TEST_F (KnobPaint, DisabledKnobDrawsAtReducedOpacity)
{
    auto knob = makeKnob();
    setMix (50.0f);
    const auto enabled = paintAtScale (*knob, 1.0f);
    knob->setEnabled (false);
    const auto disabled = paintAtScale (*knob, 1.0f);

    const auto c = knob->knobCentre();
    const auto lit = enabled.getPixelAt ((int) c.x, (int) c.y);
    const auto dim = disabled.getPixelAt ((int) c.x, (int) c.y);
    // A fully opaque pixel is needed here, as only then is the disabled alpha the opacity itself:
    // 0.45 x 255 is about 115.
    ASSERT_EQ (lit.getAlpha(), 255);
    EXPECT_NEAR (dim.getAlpha(), 0.45 * 255, 2.0);

    // The caption too: the brightest caption pixel loses the same share of its alpha.
    const auto captionRow = [&] (const juce::Image& image) {
        int best = 0;
        // The 20 rows around the caption, 62 px above the centre. The frame ends 45 px above it,
        // so its pixels cannot be picked up.
        const int y0 = (int) (c.y - 62.0f - 14.0f), y1 = (int) (c.y - 62.0f + 6.0f);
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                best = std::max (best, (int) image.getPixelAt (x, y).getAlpha());
        return best;
    };
    // Without a bright caption to start from, the comparison below would also pass for one that is
    // never drawn.
    EXPECT_GT (captionRow (enabled), 200);
    EXPECT_NEAR (captionRow (disabled), 0.45 * captionRow (enabled), 3.0);
}

TEST_F (KnobPaint, RepaintWithAnUnchangedKeyRendersNothing)
{
    auto knob = makeKnob();
    setMix (25.0f);
    paintAtScale (*knob, 1.0f);
    ASSERT_EQ (knob->getRenderRequests(), 1);
    const auto image = knob->getLastImage();

    for (int i = 0; i < 5; ++i)
        paintAtScale (*knob, 1.0f);
    EXPECT_EQ (knob->getRenderRequests(), 1);
    EXPECT_EQ (knob->getLastImage().getPixelData(), image.getPixelData());

    // A value inside the same frame keeps the key; the next frame asks again.
    setMix (25.4f);
    // 25.4 gives 15.24 steps and so frame 15, the same as 25.0; the 30 set next gives frame 18.
    paintAtScale (*knob, 1.0f);
    EXPECT_EQ (knob->getRenderRequests(), 1);
    setMix (30.0f);
    paintAtScale (*knob, 1.0f);
    EXPECT_EQ (knob->getRenderRequests(), 2);
}

TEST_F (KnobPaint, PendingBakeShowsPlaceholderThenFrameThenStretchedOldFrame)
{
    using ostrel::family::art::Store;
    // Done before the knob is made, so that no frame or master from an earlier test can answer the
    // first paint.
    Store::TestAccess::destroy();
    auto& store = Store::get();

    auto artOnly = knobSpec (60, "MIX");
    artOnly.showLabel = artOnly.showValue = false;
    auto knob = makeKnob (true, artOnly);
    setMix (50.0f);

    // Nothing decoded yet: a bake is queued and the placeholder circle drawn in the art's mean colour.
    const auto first = paintAtScale (*knob, 1.0f);
    const auto* spec = store.knobSpec ("family", 60);
    EXPECT_TRUE (knob->getLastImage().isNull());
    EXPECT_TRUE (knob->getLastKey().isEmpty());
    EXPECT_TRUE (Store::TestAccess (store).isBakeQueued ("family|60|30|90|ff7ed4e6:700:250:1000"));
    EXPECT_EQ (Store::TestAccess (store).pendingRepaintCount(), 1u);
    const auto c = knob->knobCentre();
    // The circle's centre is stored as a fraction of the frame, so it is scaled by 90 from the
    // frame's top-left corner; a fraction of 0.5 would give the knob's centre.
    const auto placeholderCentre = juce::Point<float> (c.x - 45.0f + 90.0f * spec->centre.x, c.y - 45.0f + 90.0f * spec->centre.y);
    EXPECT_EQ (first.getPixelAt ((int) placeholderCentre.x, (int) placeholderCentre.y), spec->mean);
    EXPECT_EQ (first.getPixelAt ((int) (c.x - 44.0f), (int) (c.y - 44.0f)).getAlpha(), 0) << "a circle, not the frame square";

    // Runs the message loop until the bake and its repaint are done. The knob still holds no image
    // until it is painted again.
    ASSERT_TRUE (settleStore());
    EXPECT_TRUE (Store::TestAccess (store).renderCache().contains ("family|knob|60|90|30|ff7ed4e6:700:250:1000"));
    paintAtScale (*knob, 1.0f);
    ASSERT_TRUE (knob->getLastImage().isValid());
    EXPECT_EQ (knob->getLastImage().getWidth(), 90);

    // A larger size needs the x36 masters, not decoded yet: the old frame is stretched meanwhile.
    knob->uiScale = 2.5f;
    // 90 x 2.5 = 225 pixels, beyond what the x2 masters serve, so this paint cannot be answered
    // from what is decoded.
    knob->setBounds (0, 0, 350, 500);
    const auto stretched = paintAtScale (*knob, 1.0f);
    EXPECT_EQ (knob->getLastImage().getWidth(), 90);
    EXPECT_TRUE (Store::TestAccess (store).isBakeQueued ("family|60|30|225|ff7ed4e6:700:250:1000"));
    const auto big = opaqueBounds (stretched);
    const auto c2 = knob->knobCentre();
    const juce::Rectangle<int> target ((int) std::lround (c2.x - 112.5f), (int) std::lround (c2.y - 112.5f), 225, 225);
    EXPECT_TRUE (target.contains (big)) << big.toString() << " in " << target.toString();
    // The old frame is only 90 px wide, so a width above 200 shows it was stretched.
    EXPECT_GT (big.getWidth(), 200) << "drawn at the new size";

    ASSERT_TRUE (settleStore());
    paintAtScale (*knob, 1.0f);
    EXPECT_EQ (knob->getLastImage().getWidth(), 225);
    EXPECT_EQ (knob->getLastKey(), "family|60|30|225|ff7ed4e6:700:250:1000");
}

TEST_F (KnobPaint, NoArtOfThatSizeDrawsOnlyCaptionAndFocusRing)
{
    auto knob = makeKnob (false, knobSpec (61, "ODD"));
    // Forces the focus ring, as a knob without a window cannot get the keyboard focus.
    knob->slider.getProperties().set ("m7ForceFocus", true);
    const auto image = paintAtScale (*knob, 1.0f);
    EXPECT_TRUE (knob->getLastKey().isEmpty());
    // With no art for 61 px there is nothing to ask the store for, and no placeholder is drawn
    // either.
    EXPECT_EQ (knob->getRenderRequests(), 0);

    // The ring: radius (61 / 2 + 3) around the centre, in grey at 0.8.
    const auto c = knob->knobCentre();
    // Straight above the centre by the ring's radius, 30.5 + 3 = 33.5.
    const auto ring = image.getPixelAt ((int) c.x, (int) (c.y - 33.5f));
    EXPECT_GT (ring.getAlpha(), 60);
    EXPECT_EQ (image.getPixelAt ((int) c.x, (int) c.y).getAlpha(), 0);
}
