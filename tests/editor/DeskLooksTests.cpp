/*
 * Each test paints a desk or triggers a control without a window and checks what a user would see.
 * The first two set a state, render the view to an image at scale 1, save a crop for inspection
 * and then measure pixels in the unscaled image. Their coordinates therefore hold only for the
 * view sizes set here. The last test paints nothing and counts the repaint requests of a value box
 * instead. The fixture gives each test a fresh art store with the desk art registered.
 */
#include "BusTestSupport.h"
#include "editor/OptionsKeyPixels.h"

#include "editor/desk/BusDeskView.h"
#include "editor/desk/ChannelDeskView.h"
#include "editor/desk/DeskValue.h"
#include "family/art/Store.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <iostream>

// What the desks show a user at a glance, painted headless with their art: the Options
// key at rest, hovered and pressed, the Channel's lamps, and the value box's repaints.
namespace
{
using namespace corvane::desk;
using Cap = ostrel::family::detail::Cap;

using editor_test::meanLuma;
using editor_test::pitContrast;

// The largest difference in any one of red, green and blue, ignoring alpha. For ffa033 against
// ff6a3a the differences are 0, 54 and 7, so the result is 54.
int channelDistance (juce::Colour a, juce::Colour b)
{
    return std::max ({ std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()), std::abs (a.getBlue() - b.getBlue()) });
}

struct DeskLooks : ::testing::Test
{
    void SetUp() override
    {
        ::setenv ("OSTREL_NO_UPDATE_CHECK", "1", 1);
        // Has to come before the registration, or the art just registered would be thrown away
        // with the old store.
        ostrel::family::art::Store::TestAccess::destroy();
        editor_test::registerDeskArt();
    }

    void TearDown() override { ostrel::family::art::Store::TestAccess::destroy(); }

    corvane::test::TempHome home;
};

TEST_F (DeskLooks, OptionsKeyPitsReadAtRestLightOnHoverAndDimOnPressOnBothDesks)
{
    struct Case
    {
        bool bus;
        int width, height;
    };

    for (const auto& c : { Case { false, 540, 430 }, Case { true, 940, 700 } })
    {
        editor_test::ProcessorFixture fixture;
        std::unique_ptr<DeskView> view;
        if (c.bus)
        {
            // The processor takes the Bus role before the Bus view is built on it.
            fixture.processor->setMode (CorvaneSummingAudioProcessor::busRole);
            view = std::make_unique<BusDeskView> (*fixture.processor);
        }
        else
            view = std::make_unique<ChannelDeskView> (*fixture.processor);
        view->setBounds (0, 0, c.width, c.height);
        auto* options = view->getHeader()->optionsCap();
        ASSERT_NE (options, nullptr);

        const juce::String role = c.bus ? "bus" : "channel";
        // Puts the key in the given state, paints the whole view and returns the contrast of the
        // dots. The saved picture is the top right 60 by 48 corner enlarged four times, while the
        // measurement uses the original image.
        auto shot = [&] (juce::Button::ButtonState state, const juce::String& name) {
            options->setState (state);
            const auto image = editor_test::paintAtScale (*view, 1.0f);
            editor_test::writeSnapshot (image.getClippedImage ({ c.width - 60, 0, 60, 48 }).rescaled (240, 192, juce::Graphics::lowResamplingQuality),
                                        "options-key-" + role + "-" + name);
            return pitContrast (image, c.width);
        };

        const float rest = shot (juce::Button::buttonNormal, "rest");
        const float hovered = shot (juce::Button::buttonOver, "hovered");
        const float pressed = shot (juce::Button::buttonDown, "pressed");
        options->setState (juce::Button::buttonNormal);
        std::cout << role << " Options pits against the header ground: " << rest << " at rest, " << hovered << " hovered, "
                  << pressed << " pressed\n";

        // Levels of 8-bit luma against the ground: the three dots are seen at rest, light
        // clearly under the mouse and dim while held.
        EXPECT_GE (rest, 12.0f) << role;
        // With 15 at rest, hovering must reach at least 27 and pressing must fall below 15. The
        // contrast is signed, so a pressed value of -8, darker than the ground, also passes the
        // visibility check below, while 3 would not.
        EXPECT_GE (hovered - rest, 12.0f) << role;
        EXPECT_LT (pressed, rest) << role;
        EXPECT_GE (std::abs (pressed), 6.0f) << role << ": still seen while held";
    }
}

TEST_F (DeskLooks, ChannelMuteAndSoloLampsLightInTheBayLampColour)
{
    editor_test::ProcessorFixture fixture;
    ChannelDeskView view (*fixture.processor);
    view.setBounds (0, 0, 540, 430);
    // Mute is set as a parameter and solo directly on the processor. The tick brings both to the
    // bay, where a mask of 3 means both lamp bits are set.
    fixture.set ("mute", 1.0f);
    fixture.processor->setSoloed (true);
    view.tick (16.0f);
    ASSERT_EQ (ChannelDeskView::TestAccess { view }.bay()->litMask(), 3);

    const auto image = editor_test::paintAtScale (view, 1.0f);
    editor_test::writeSnapshot (image.getClippedImage ({ 320, 305, 115, 95 }), "channel-lamps-lit");

    const juce::Colour lamp { 0xffffa033 }, channelAccent { 0xffff6a3a };
    // The lamp centres are pixel positions in the 540 by 430 view at scale 1, so moving the bay
    // means updating them and the crop above.
    for (const auto& [key, centre] : { std::pair { "mute", juce::Point<int> { 376, 339 } }, { "solo", { 376, 379 } } })
    {
        const auto c = image.getPixelAt (centre.x, centre.y);
        EXPECT_LT (channelDistance (c, lamp), channelDistance (c, channelAccent)) << key << " " << c.toDisplayString (false);
        // The lamp colour has a green of 160 and the accent 106, so 120 separates them even where
        // the artwork shades the lamp.
        EXPECT_GT (c.getGreen(), 120) << key << " lamp is orange, not the accent's red";
    }

    fixture.processor->setSoloed (false);
}

// Records what a component asks to have repainted, as a peer would.
struct RepaintLog : juce::CachedComponentImage
{
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override
    {
        ++count;
        // Returning true tells JUCE to carry on with its normal repaint, so the log counts
        // requests without swallowing them.
        return true;
    }
    bool invalidate (const juce::Rectangle<int>&) override
    {
        ++count;
        return true;
    }
    void releaseResources() override {}
    int count = 0;
};

TEST_F (DeskLooks, ValueBoxRepaintsWhenTheMouseEntersOrLeavesAndWhenTheFocusComesOrGoes)
{
    editor_test::ProcessorFixture fixture;
    DeskValue box (fixture.parameter ("tone"), "Tone", {});
    box.setBounds (0, 0, 80, 24);
    // JUCE drops repaint requests of an invisible component before they reach the cached image, so
    // without this nothing would be counted.
    box.setVisible (true);
    // The box takes ownership of the log, and the raw pointer is kept only to read the count.
    auto* log = new RepaintLog();
    box.setCachedComponentImage (log);

    const auto event = editor_test::mouseEvent (box, { 40.0f, 12.0f }, {});
    struct Step
    {
        const char* what;
        std::function<void()> run;
    };
    const Step steps[] = {
        { "mouse enter", [&] { box.mouseEnter (event); } },
        { "mouse exit", [&] { box.mouseExit (event); } },
        { "focus gained", [&] { box.focusGained (juce::Component::focusChangedDirectly); } },
        { "focus lost", [&] { box.focusLost (juce::Component::focusChangedDirectly); } },
    };

    for (const auto& step : steps)
    {
        // Read afresh for each step, so a repaint from an earlier step can't satisfy a later one.
        // More than one repaint per step is accepted.
        const int before = log->count;
        step.run();
        EXPECT_GT (log->count, before) << step.what << " repaints the underline's state";
    }

    // Deletes the log, so it must not be read after this.
    box.setCachedComponentImage (nullptr);
}
} // namespace
