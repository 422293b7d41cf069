/*
 * Tests when a tooltip card appears, what it says, when it goes away and where it is placed. The
 * fixture replaces the window's clock, pointer, button and tip lookup with functions that read its
 * own fields, so a test sets the scene by assigning to those fields and then asks for the tip
 * again. Each query can change the window's state, which makes the order of ticks, pointer moves
 * and direct queries part of what is tested. Later tests call the key, anchor, avoid and tint
 * functions directly.
 */
#include "ui-toolkit/TooltipCardWindow.h"

#include <gtest/gtest.h>

namespace
{
using namespace moskin7::ui;

// Written as UTF-8 bytes so the result does not depend on the source file's encoding. It separates
// a tip's title from its body.
const juce::String emDash = juce::String::fromUTF8 (" \xe2\x80\x94 ");

// Has a tooltip without being a slider, so findAnchor reports it as a panel and not as a control.
struct TipPanel : juce::Component, juce::SettableTooltipClient
{
};

// An editor with two knobs, driven tick by tick with our own clock and mouse.
struct CardWindowFixture : ::testing::Test
{
    CardWindowFixture()
    {
        editor.setSize (800, 600);
        editor.setVisible (true);
        for (auto* knob : { &knobA, &knobB })
            editor.addAndMakeVisible (knob);
        knobA.setBounds (100, 100, 60, 60);
        knobB.setBounds (200, 100, 60, 60);
        knobA.setTooltip ("GAIN" + emDash + "input level; -24 to 24 dB. Double-click = 0 dB");
        knobB.setTooltip ("TRIM" + emDash + "channel trim. Wheel = steps");

        // 850 ms is the rest needed for a new tip. With ticks of 123 ms, six reach only 738 and
        // the seventh reaches 861, which is why 861 recurs below.
        window = std::make_unique<TooltipCardWindow> (&editor, 850);
        auto& world = TooltipCardWindow::TestAccess::world (*window);
        // The functions read the fixture's fields at each call, so a later assignment to now,
        // mouse or buttonDown takes effect at the next query.
        world.clock = [this] { return now; };
        world.mousePosition = [this] { return mouse; };
        world.anyButtonDown = [this] { return buttonDown; };
        // A component without a tooltip gives an empty string. Tests use that with tick (editor)
        // to stand for the mouse having left the knobs.
        world.frameworkTip = [] (juce::Component& c) {
            auto* client = dynamic_cast<juce::TooltipClient*> (&c);
            return client != nullptr ? client->getTooltip() : juce::String();
        };
    }

    // One tick of the framework's 123 ms timer over a component.
    juce::String tick (juce::Component& c, juce::uint32 step = 123)
    {
        // Time moves on before the query, so the window sees the moment at the end of the step.
        now += step;
        return window->getTipFor (c);
    }

    // Ticks until a card shows; the elapsed time since the first tick, or -1.
    int restUntilShown (juce::Component& c, int maxTicks = 40)
    {
        const auto start = now;
        // Starts the rest without moving the clock; the elapsed time returned is therefore a whole
        // number of ticks.
        window->getTipFor (c);

        for (int i = 0; i < maxTicks; ++i)
            if (tick (c).isNotEmpty())
                return (int) (now - start);

        return -1;
    }

    juce::Component editor;
    juce::Slider knobA, knobB;
    // Declared after the editor and knobs, so it is destroyed before the components it refers to.
    std::unique_ptr<TooltipCardWindow> window;
    juce::uint32 now = 100000;
    // The centre of knobA; { 230, 130 } is the centre of knobB, and { 500, 500 } lies on neither.
    juce::Point<float> mouse { 130, 130 };
    bool buttonDown = false;
};

TEST_F (CardWindowFixture, CardShowsOnTheFirstTickAfterTheRest)
{
    window->getTipFor (knobA);

    for (int i = 1; i <= 6; ++i)
        EXPECT_TRUE (tick (knobA).isEmpty()) << "tick " << i;

    const auto card = tick (knobA);
    ASSERT_TRUE (card.isNotEmpty());
    // Parsing also tidies the text: the body gets a capital letter, and the sentence about the
    // gesture becomes the detail.
    const auto parts = parseTooltipParts (card);
    EXPECT_EQ (parts.title, "GAIN");
    EXPECT_EQ (parts.body, "Input level; -24 to 24 dB.");
    EXPECT_EQ (parts.detail, "Double-click = 0 dB");
    EXPECT_TRUE (window->isShowingCard());
}

TEST_F (CardWindowFixture, SmallMovesKeepTheRestLargerOnesRestartIt)
{
    window->getTipFor (knobA);
    tick (knobA, 500);
    // Exactly 3 pixels is still rest. 500 + 349 makes 849 ms, one short of the delay, and the next
    // millisecond completes it.
    mouse += { 3.0f, 0.0f };
    EXPECT_TRUE (tick (knobA, 349).isEmpty());
    EXPECT_TRUE (tick (knobA, 1).isNotEmpty());
}

TEST_F (CardWindowFixture, MovesBeyondThreePixelsRestartTheRest)
{
    window->getTipFor (knobA);
    tick (knobA, 500);
    mouse += { 3.1f, 0.0f };
    // The window notices the move only at a query, so the new rest starts here, at 501 ms. 848 and
    // 849 ms after it are too early; 850 is enough.
    tick (knobA, 1);
    EXPECT_TRUE (tick (knobA, 848).isEmpty());
    EXPECT_TRUE (tick (knobA, 1).isEmpty());
    EXPECT_TRUE (tick (knobA, 1).isNotEmpty());
}

TEST_F (CardWindowFixture, ShownCardToleratesTenPixels)
{
    ASSERT_GT (restUntilShown (knobA), 0);
    mouse += { 10.0f, 0.0f };
    EXPECT_TRUE (tick (knobA).isNotEmpty());

    // The distance counts from where the pointer was when the card appeared: 10.1 pixels in all,
    // although this move alone is tiny.
    mouse += { 0.1f, 0.0f };
    EXPECT_TRUE (tick (knobA).isEmpty());
    EXPECT_FALSE (window->isShowingCard());
}

TEST_F (CardWindowFixture, NeighbourShowsQuicklyRightAfterACardClosed)
{
    ASSERT_GT (restUntilShown (knobA), 0);

    mouse = { 230, 130 };
    EXPECT_EQ (restUntilShown (knobB), 492); // 400 ms of rest: the fourth tick

    // After 900 ms the full delay holds again.
    mouse = { 500, 500 };
    tick (editor);
    tick (editor, 900);
    // A new title makes a new key. With the old title the tip would count as seen and wait longer
    // than the full delay measured here.
    knobA.setTooltip ("OTHER" + emDash + "tip");
    mouse = { 130, 130 };
    EXPECT_EQ (restUntilShown (knobA), 861);
}

TEST_F (CardWindowFixture, SeenTipWaitsLongerAndDropsItsDetailAndHint)
{
    window->hintCountdown = 3;
    ASSERT_GT (restUntilShown (knobA), 0);

    mouse = { 500, 500 };
    // Querying a component without a tip closes the card, so the next query of knobA starts a new
    // rest.
    tick (editor);
    mouse = { 130, 130 };

    // Seen outranks the quick delay right after a close.
    EXPECT_EQ (restUntilShown (knobA), 1845);
    // The clock has not moved since the card appeared, so this reads back the shown card. The
    // countdown stays at 2 because only the first showing used up a hint.
    const auto parts = parseTooltipParts (window->getTipFor (knobA));
    EXPECT_TRUE (parts.detail.isEmpty());
    EXPECT_TRUE (parts.extra.isEmpty());
    EXPECT_EQ (window->hintCountdown, 2);
}

TEST_F (CardWindowFixture, AtMost1024KeysAreRemembered)
{
    auto showAndLeave = [this] (const juce::String& title) {
        knobA.setTooltip (title + emDash + "body");
        mouse = { 130, 130 };
        const int shownAfter = restUntilShown (knobA);
        mouse = { 500, 500 };
        tick (editor);
        // Lets the quick delay after a close run out, so the time measured next shows only whether
        // the key is remembered: 861 if new, 1845 (15 ticks) if seen.
        tick (editor, 900);
        return shownAfter;
    };

    for (int i = 0; i < 1024; ++i)
        ASSERT_EQ (showAndLeave ("K" + juce::String (i)), 861);

    // K0 is still known after 1024 titles, so all of them fit.
    EXPECT_EQ (showAndLeave ("K0"), 1845);
    EXPECT_EQ (showAndLeave ("NEW"), 861);
    // Still treated as new on its second showing: a full memory takes no further key and does not
    // push out an old one.
    EXPECT_EQ (showAndLeave ("NEW"), 861);
}

TEST_F (CardWindowFixture, PressDismissesQuietensAndKeepsThatTipAwayUntilTheMouseLeaves)
{
    ASSERT_GT (restUntilShown (knobA), 0);

    buttonDown = true;
    EXPECT_TRUE (tick (knobA).isEmpty());
    EXPECT_FALSE (window->isShowingCard());
    buttonDown = false;

    // The same tip stays away however long the mouse rests on it.
    for (int i = 0; i < 30; ++i)
        EXPECT_TRUE (tick (knobA).isEmpty());

    // No card anywhere during the quiet time.
    knobA.setTooltip ({});
    window->getTipFor (knobA);
    // The press tick and the 30 after it took 31 * 123 ms. This puts the clock back to the moment
    // the first card appeared.
    now -= 30 * 123 + 123;
    mouse = { 230, 130 };
    const auto pressAt = now;
    EXPECT_TRUE (window->getTipFor (knobB).isEmpty());
    now = pressAt;
    buttonDown = true;
    // The query is what registers the press, so the quiet time runs from pressAt.
    window->getTipFor (knobB);
    buttonDown = false;
    mouse = { 130, 130 };
    knobA.setTooltip ("GAIN" + emDash + "x");
    window->getTipFor (knobA);
    // tick adds its millisecond before asking, so the last check is at 1199 ms after the press,
    // the end of the quiet time still excluded.
    while (now - pressAt < 1199)
        EXPECT_TRUE (tick (knobA, 1).isEmpty());

    // Once the mouse has been elsewhere the tip may return.
    mouse = { 500, 500 };
    tick (editor);
    mouse = { 130, 130 };
    EXPECT_GT (restUntilShown (knobA), 0);
}

TEST_F (CardWindowFixture, WheelGestureHidesTheCardLikeAPress)
{
    ASSERT_GT (restUntilShown (knobA), 0);

    const juce::MouseEvent wheel (juce::Desktop::getInstance().getMainMouseSource(), { 130, 130 }, {}, 0.0f, 0.0f, 0.0f,
                                  0.0f, 0.0f, &knobA, &knobA, juce::Time::getCurrentTime(), { 130, 130 },
                                  juce::Time::getCurrentTime(), 0, false);
    // Handed over directly and without a tick: the card must go at once, not at the next query.
    window->handleMouseGesture (wheel);
    EXPECT_FALSE (window->isShowingCard());

    // 20 ticks are 2460 ms, longer than both the quiet time and the wait for a seen tip, so only
    // the dismissal can still hold the card back.
    for (int i = 0; i < 20; ++i)
        EXPECT_TRUE (tick (knobA).isEmpty());

    // A gesture outside the editor is none of its business.
    juce::Slider elsewhere;
    ASSERT_GT (restUntilShown (knobB), 0);
    const juce::MouseEvent outside (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f,
                                    0.0f, &elsewhere, &elsewhere, juce::Time::getCurrentTime(), {},
                                    juce::Time::getCurrentTime(), 0, false);
    // The event's component has no parent in the editor, which is what makes the window ignore it.
    window->handleMouseGesture (outside);
    EXPECT_TRUE (window->isShowingCard());
}

TEST_F (CardWindowFixture, SwitchedOffShowsNothingAndHidesAShownCard)
{
    ASSERT_GT (restUntilShown (knobA), 0);
    window->setTooltipsEnabled (false);
    EXPECT_FALSE (window->isShowingCard());
    // -1 means that 40 ticks, 4920 ms, passed without a card.
    EXPECT_EQ (restUntilShown (knobB), -1);
}

TEST_F (CardWindowFixture, HintGoesOnTheFirstThreeNewCards)
{
    int hints = 0;
    window->hintCountdown = 3;
    window->onHintShown = [&hints] { ++hints; };

    juce::Slider knobs[5];
    for (int i = 0; i < 5; ++i)
    {
        editor.addAndMakeVisible (knobs[i]);
        // Each title is new, so each showing is entitled to a hint until the countdown of 3 is
        // used up; the last two cards have an empty extra part.
        knobs[i].setTooltip ("K" + juce::String (i) + emDash + "body");
        ASSERT_GT (restUntilShown (knobs[i]), 0);
        const auto extra = parseTooltipParts (window->getTipFor (knobs[i])).extra;
        EXPECT_EQ (extra, i < 3 ? TooltipCardWindow::tooltipsOffHint() : juce::String()) << i;
        mouse = { 500, 500 };
        tick (editor, 1000);
        mouse = { 130, 130 };
    }

    EXPECT_EQ (hints, 3);
    EXPECT_EQ (TooltipCardWindow::tooltipsOffHint(), juce::String::fromUTF8 ("Turn tooltips off in the options menu (\xe2\x80\xa2\xe2\x80\xa2\xe2\x80\xa2)."));
}

TEST_F (CardWindowFixture, ChangingReadoutKeepsItsCardAndItsHint)
{
    window->hintCountdown = 1;
    int hints = 0;
    window->onHintShown = [&hints] { ++hints; };
    ASSERT_GT (restUntilShown (knobA), 0);

    // The title, and with it the key, stays the same. The shown card takes the new text without
    // another rest, and the hint is not counted twice.
    knobA.setTooltip ("GAIN" + emDash + "now 3 dB");
    const auto parts = parseTooltipParts (tick (knobA));
    EXPECT_EQ (parts.body, "Now 3 dB");
    EXPECT_EQ (parts.extra, TooltipCardWindow::tooltipsOffHint());
    EXPECT_EQ (hints, 1);
    EXPECT_TRUE (window->isShowingCard());
}

TEST_F (CardWindowFixture, TimesAreComparedAcrossTheCounterWrap)
{
    // 256 ms before the counter wraps. The third tick passes zero, and only an unsigned difference
    // still gives the right elapsed time.
    now = 0xffffff00u;
    EXPECT_EQ (restUntilShown (knobA), 861);

    // A press just before the wrap keeps cards away for 1200 ms across it.
    mouse = { 500, 500 };
    tick (editor, 1000);
    // 768 ms before the wrap, so the 1200 ms end 432 ms after it.
    now = 0xfffffd00u;
    buttonDown = true;
    window->getTipFor (editor);
    buttonDown = false;
    mouse = { 230, 130 };
    window->getTipFor (knobB);
    int shownAfter = 0;
    while (tick (knobB, 1).isEmpty() && shownAfter < 5000)
        ++shownAfter;
    // The tick that shows the card is not counted in the loop, hence the + 1. The upper limit
    // shows that the 850 ms rest runs during the quiet time; one after the other would take 2050
    // ms.
    EXPECT_GE (shownAfter + 1, 1200);
    EXPECT_LT (shownAfter, 1300);
}

TEST_F (CardWindowFixture, ShownCardIsPlacedClearOfItsControlAndPainted)
{
    window->hintCountdown = 1;
    ASSERT_GT (restUntilShown (knobA), 0);
    const auto card = window->getTipFor (knobA);

    auto& look = window->getCardLook();
    const auto bounds = look.getTooltipBounds (card, mouse.roundToInt(), editor.getLocalBounds());
    EXPECT_FALSE (bounds.intersects (knobA.getBounds()));
    // The 20 pixels directly above the knob, which a slider's clearance also keeps free.
    EXPECT_FALSE (bounds.intersects (knobA.getBounds().withY (80).withHeight (20)));
    EXPECT_TRUE (editor.getLocalBounds().reduced (6).contains (bounds));

    juce::Image image (juce::Image::ARGB, bounds.getWidth(), bounds.getHeight(), true);
    {
        // The inner block ends the Graphics before the image is encoded.
        juce::Graphics g (image);
        look.drawTooltip (g, card, bounds.getWidth(), bounds.getHeight());
    }

    const juce::File dir (CORVANE_TEST_OUTPUT_DIR);
    dir.createDirectory();
    juce::FileOutputStream out (dir.getChildFile ("tooltip-card.png"));
    // JUCE opens an existing file for appending, so the stream goes back to the start and drops
    // the old contents before writing.
    out.setPosition (0);
    out.truncate();
    juce::PNGImageFormat().writeImageToStream (image, out);

    // Title, body, detail and the hint each take a line.
    EXPECT_EQ (layoutTooltip (card, look.chooseWidth (card), look.style).getNumLines() >= 4, true);
}

TEST_F (CardWindowFixture, KeysFollowComponentAndTitle)
{
    EXPECT_TRUE (tooltipKey (&knobA, {}).isEmpty());
    // The body is left out of the key so that a readout that changes stays the same tip.
    EXPECT_EQ (tooltipKey (&knobA, "GAIN" + emDash + "one"), tooltipKey (&knobA, "GAIN" + emDash + "two"));
    EXPECT_NE (tooltipKey (&knobA, "GAIN" + emDash + "x"), tooltipKey (&knobB, "GAIN" + emDash + "x"));
    EXPECT_TRUE (tooltipKey (&knobA, "plain").endsWith ("|plain"));
    EXPECT_FALSE (tooltipKey (&knobA, "plain").startsWith ("0"));
}

TEST_F (CardWindowFixture, AnchorAvoidsAndTint)
{
    TipPanel panel;
    panel.setTooltip ("Panel");
    editor.addAndMakeVisible (panel);
    panel.setBounds (0, 300, 800, 300);
    juce::Label label;
    panel.addAndMakeVisible (label);
    label.setBounds (10, 10, 50, 20);

    const auto anchor = window->findAnchor ("plain", { 130, 130 });
    ASSERT_TRUE (anchor.has_value());
    EXPECT_EQ (anchor->bounds, knobA.getBounds());
    EXPECT_TRUE (anchor->isControl);
    EXPECT_FLOAT_EQ (anchor->clearance, 20.0f);

    const auto panelAnchor = window->findAnchor ("plain", { 400, 500 });
    ASSERT_TRUE (panelAnchor.has_value());
    EXPECT_EQ (panelAnchor->bounds, panel.getBounds());
    EXPECT_FALSE (panelAnchor->isControl);

    EXPECT_FALSE (window->findAnchor ("plain", { 700, 50 }).has_value());

    // The anchor itself and the label, which has no tooltip, add nothing. knobB grows by 20 pixels
    // above and below, from y 100 and height 60 to y 80 and height 100.
    const auto avoids = window->collectAvoids (knobA.getBounds());
    // knobB extended by the slider strips, and the large panel at low weight.
    ASSERT_EQ (avoids.size(), 2u);
    EXPECT_EQ (avoids[0].area, juce::Rectangle<float> (200, 80, 60, 100));
    EXPECT_FLOAT_EQ (avoids[0].weight, 1.0f);
    EXPECT_EQ (avoids[1].area, juce::Rectangle<float> (0, 300, 800, 300));
    EXPECT_FLOAT_EQ (avoids[1].weight, 0.35f);

    struct Red : juce::Component
    {
        // One flat colour, so the expected tint does not depend on where in the component it is
        // sampled.
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xffc00000)); }
    } red;
    red.setSize (64, 64);
    TooltipCardWindow redWindow (&red, 850);
    const auto tint = redWindow.sampleTint();
    ASSERT_TRUE (tint.has_value());
    EXPECT_EQ (tint->getRed(), 0xc0);
    EXPECT_EQ (tint->getGreen(), 0);
}
} // namespace
