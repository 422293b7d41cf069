/*
 * Drives a whole BusDeskView without a window and checks its layout, controls, meters, A/B sides,
 * presets and repaints. DeskFixture builds a Bus with its Channels and a desk over it; tests then
 * change parameters, processor fields or controls and call tick, which stands for one display
 * frame and carries processor state into the view. Clicks that travel through the message queue
 * need pump before their effect can be read. ParameterLog records host gestures, so tests can
 * check that each begin has its end.
 */
#include "BusTestSupport.h"

#include "editor/PixelRounding.h"
#include "editor/desk/BusDeskView.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

using corvane::desk::BusDeskView;
using corvane::desk::DeskHeader;
using editor_test::BusGroup;
using editor_test::ParameterLog;

namespace
{
BusDeskView::TestAccess access (BusDeskView& view) { return { view }; }

// Runs the JUCE message loop for a short while. triggerClick only posts a message, so without this
// the click would not have happened when the test reads the result.
void pump (int ms = 20) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

// A Bus desk over a group, at a width of the desk's design size times `scale`, with its
// preset folder under a temporary home.
struct DeskFixture
{
    explicit DeskFixture (int channels, float s = 1.0f) : group (channels), scale (s)
    {
        // The first tick lets the desk read the processor once, so tests start from a desk that
        // has already shown a frame.
        view = std::make_unique<BusDeskView> (group.bus);
        view->setBounds (0, 0, juce::roundToInt (940.0f * s), juce::roundToInt (700.0f * s));
        view->tick (16.666666f);
    }

    // The desk works on group.bus, so it goes while the Bus still exists. A test may have reset
    // `view` already; resetting it again does nothing.
    ~DeskFixture() { view.reset(); }

    juce::Rectangle<int> design (float x, float y, float w, float h) const
    {
        // Rounds outwards to whole pixels: at scale 0.5 a span from x 1 to 6 becomes 0.5 to 3 and
        // is returned as 0 to 3.
        return juce::Rectangle<float> (x * scale, y * scale, w * scale, h * scale).getSmallestIntegerContainer();
    }

    // The reference points into the desk's own list, so it must not be kept past the life of
    // `view`. An unknown id throws, which fails the test at once.
    const corvane::desk::DeskControl& control (const juce::String& id) const
    {
        for (const auto& c : corvane::desk::DeskView::TestAccess { *view }.controls())
            if (c.id == id)
                return c;
        throw std::runtime_error ("no control " + id.toStdString());
    }

    float value (const juce::String& id) const
    {
        auto* p = group.bus.parameters.getParameter (id);
        // Parameters store 0 to 1; the result is in the parameter's own units, such as dB or
        // percent.
        return p->convertFrom0to1 (p->getValue());
    }

    // Takes a value in the parameter's own units and tells the host's listeners, but opens no
    // gesture around the change.
    void set (const juce::String& id, float v)
    {
        auto* p = group.bus.parameters.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (v));
    }

    // Declared first, so the temporary home is in place before the Bus and the desk are built and
    // is removed after both are gone.
    corvane::test::TempHome home;
    BusGroup group;
    const float scale;
    std::unique_ptr<BusDeskView> view;
};

const juce::String dash = juce::String::fromUTF8 ("\xe2\x80\x94");
} // namespace

TEST (BusDeskLayout, RectanglesFollowTheDesignAtBothScales)
{
    for (const float s : { 1.0f, 0.5f })
    {
        DeskFixture f (2, s);
        auto& v = *f.view;
        EXPECT_FLOAT_EQ (corvane::desk::DeskView::TestAccess { v }.scale(), s);
        EXPECT_EQ (access (v).bridge().getBounds(), f.design (16, 62, 700, 414)) << s;
        EXPECT_EQ (access (v).meters().getBounds(), f.design (732, 62, 192, 276)) << s;
        EXPECT_FLOAT_EQ (corvane::desk::MasterMeters::TestAccess { access (v).meters() }.scale(), s);
        ASSERT_NE (v.getHeader(), nullptr);
        EXPECT_EQ (v.getHeader()->getBounds().getPosition(), juce::Point<int> (0, 0));
        EXPECT_EQ (v.getHeader()->getWidth(), v.getWidth());
        // The caption rounds each number by itself, so design() would not fit here: at scale 0.5
        // its top is 33.5, which rounds to 34, where the outward rounding of design() would start
        // at 33.
        EXPECT_EQ (corvane::desk::DeskView::TestAccess { v }.groupCaption().getBounds(), juce::Rectangle<int> (corvane::roundHalfEven (24 * s), corvane::roundHalfEven (67 * s),
                                                                                                               corvane::roundHalfEven (676 * s), corvane::roundHalfEven (20 * s)))
            << s;

        // Knob centres in design pixels, in the order in which the desk must list its controls;
        // the loop below pairs the two by index.
        const struct
        {
            const char* id;
            float x, y;
        } centres[] = {
            { "allsat", 92, 592 },
            { "eq_low", 225, 580 },
            { "eq_lowmid", 315, 580 },
            { "eq_highmid", 405, 580 },
            { "eq_air", 495, 580 },
            { "push", 626, 580 },
            { "width", 744, 580 },
            { "space", 856, 580 },
            { "mix", 786, 410 },
            { "busout", 870, 410 },
        };

        ASSERT_EQ (corvane::desk::DeskView::TestAccess { v }.controls().size(), 10u);
        for (size_t i = 0; i < 10; ++i)
        {
            const auto& c = corvane::desk::DeskView::TestAccess { v }.controls()[i];
            EXPECT_EQ (c.id, centres[i].id);
            // A control's own centre stays in design pixels at either scale, while its knob's
            // centre is in view pixels: push is at 626, 580 in the first and at 313, 290 in the
            // second when the scale is 0.5.
            EXPECT_EQ (c.centre, juce::Point<float> (centres[i].x, centres[i].y)) << c.id;
            EXPECT_EQ (c.knob->centre, juce::Point<float> (centres[i].x * s, centres[i].y * s)) << c.id;
            // The value box is centred under its knob at the caption block's offset.
            EXPECT_NEAR (c.value->getBounds().toFloat().getCentreX(), centres[i].x * s, 1.0f) << c.id;
        }

        // Deck keys sit over their regions of the Bus deck; the preset box over the header's.
        for (auto& key : access (v).moduleSwitches())
            EXPECT_EQ (key->getBounds(), key->regionBounds (v.getLocalBounds())) << key->region;
        EXPECT_EQ (access (v).pushBay()->getBounds(), access (v).pushBay()->regionBounds (v.getLocalBounds()));
        ASSERT_NE (v.getHeader()->presetsCap(), nullptr);
        // The cap's bounds are relative to the header and the box's to the desk, so the header's
        // position is added to compare them.
        EXPECT_EQ (access (v).presetBox().getBounds(), v.getHeader()->presetsCap()->getBounds() + v.getHeader()->getPosition());
    }
}

TEST (BusDeskLayout, BridgeKeysAtHalfScale)
{
    DeskFixture f (1, 0.5f);
    // Written out as numbers, not through design(), so an error in the fixture's own conversion
    // cannot hide one in the desk: 16, 62, 700, 414 halves exactly.
    EXPECT_EQ (access (*f.view).bridge().getBounds(), juce::Rectangle<int> (8, 31, 350, 207));
    EXPECT_FLOAT_EQ (corvane::desk::BusBridge::TestAccess { access (*f.view).bridge() }.scale(), 0.5f);
}

TEST (BusDeskControls, TheTenKnobsCarryTheirTitlesUnitsDefaultsAndTooltips)
{
    DeskFixture f (0);
    // The EQ bands have a title but an empty caption. `tip` is only the start of the tooltip, up
    // to the dash.
    const struct
    {
        const char* id;
        int px;
        const char* title;
        const char* caption;
        float def;
        const char* shown;
        const char* unit;
        const char* tip;
    } rows[] = {
        { "allsat", 92, "All saturation", "ALL SATURATION", 100, "100", "%", "ALL SATURATION" },
        { "eq_low", 58, "Low", "", 0, "0.0", "dB", "LOW 45 HZ" },
        { "eq_lowmid", 58, "Low mids", "", 0, "0.0", "dB", "LOW MIDS 550" },
        { "eq_highmid", 58, "High mids", "", 0, "0.0", "dB", "HIGH MIDS 3K" },
        { "eq_air", 58, "Air", "", 0, "0.0", "dB", "AIR 22K" },
        { "push", 58, "Push", "PUSH", 0, "0", "%", "PUSH" },
        { "width", 58, "Width", "WIDTH", 0, "0", "%", "WIDTH" },
        { "space", 58, "Space", "SPACE", 0, "0", "%", "SPACE" },
        { "mix", 58, "Mix", "MIX", 100, "100", "%", "MIX" },
        { "busout", 58, "Output", "OUTPUT", 0, "0.0", "dB", "OUTPUT" },
    };

    for (const auto& r : rows)
    {
        const auto& c = f.control (r.id);
        const auto& spec = c.knob->spec;
        EXPECT_EQ (spec.px, r.px) << r.id;
        EXPECT_EQ (spec.title, r.title) << r.id;
        EXPECT_EQ (c.caption, r.caption) << r.id;
        EXPECT_TRUE (spec.tooltip.startsWith (juce::String (r.tip) + " " + dash + " ")) << r.id;
        EXPECT_DOUBLE_EQ (spec.stepSpec.resetValue, r.def) << r.id;
        // The number and its unit come back as separate strings, so a reset value of 0 dB is "0.0"
        // with "dB" beside it.
        const auto shown = spec.valueToText (r.def);
        EXPECT_EQ (shown.text, r.shown) << r.id;
        EXPECT_EQ (shown.unit, r.unit) << r.id;
    }

    // The EQ bands write "+" before positive values, the bus output does not.
    EXPECT_EQ (f.control ("eq_air").knob->spec.valueToText (2.0f).text, "+2.0");
    EXPECT_EQ (f.control ("busout").knob->spec.valueToText (2.0f).text, "2.0");
    const auto& eq = f.control ("eq_low").knob->spec.stepSpec;
    EXPECT_EQ (eq.coarseStep, 0.5);
    EXPECT_EQ (eq.fineStep, 0.1);
    EXPECT_EQ (eq.snapStep, 1.0);
    EXPECT_EQ (eq.defaultRadius, 0.35);
    // Compares addresses: the primary slider has to be push's own slider object, not one with
    // equal settings.
    EXPECT_EQ (f.view->primarySlider(), &f.control ("push").knob->slider);
}

TEST (BusDeskControls, SwitchesAndThePushBaySwitchTheirParametersWithOneGesturePerClick)
{
    DeskFixture f (0);
    // BusGroup attaches logs to its Channels only, so the Bus needs one of its own. Declared after
    // the fixture, it is destroyed before the Bus.
    ParameterLog log (f.group.bus);
    auto& v = *f.view;
    const struct
    {
        juce::Button* button;
        const char* id;
    } cases[] = {
        { access (v).moduleSwitches()[0].get(), "eq_on" },
        { access (v).moduleSwitches()[1].get(), "width_on" },
        { access (v).moduleSwitches()[2].get(), "space_on" },
        { access (v).pushBay()->cap (0), "push_on" },
        { access (v).pushBay()->cap (1), "flood" },
    };

    for (const auto& c : cases)
    {
        // Compared with the value before the click, so the test does not depend on whether a
        // switch starts on or off.
        const float before = f.value (c.id);
        c.button->triggerClick();
        pump();
        EXPECT_NE (f.value (c.id), before) << c.id;
        EXPECT_EQ (log.count (ParameterLog::Event::begin, c.id), 1) << c.id;
        EXPECT_EQ (log.count (ParameterLog::Event::end, c.id), 1) << c.id;
    }

    EXPECT_TRUE (log.wellFormed());
    EXPECT_EQ (access (v).moduleSwitches()[0]->getTooltip(), "EQ " + dash + " module in or out of the chain; bypass glides to an exact null, click-free");
    EXPECT_EQ (access (v).pushBay()->cap (1)->getTooltip(),
               "FLOOD " + dash + " flips Push into an upward expander; lifts up to 4.2 dB (3 dB of expansion plus up to 1.2 dB on "
                                 "transient edges) instead of gluing down. Click-free");
}

TEST (BusDeskControls, LampsFollowTheModuleSwitches)
{
    DeskFixture f (0);
    auto& v = *f.view;
    f.set ("push_on", 0.0f);
    f.set ("width_on", 1.0f);
    f.set ("flood", 1.0f);
    // Three parameters have changed by now, yet the one tick that follows may add only a single
    // repaint.
    const int before = access (v).lampRepaints();
    v.tick (16.7f);
    EXPECT_EQ (access (v).lampRepaints(), before + 1);
    EXPECT_EQ (v.switchLabelColour (f.control ("push")), juce::Colour (0xff7a828e));
    EXPECT_EQ (v.switchLabelColour (f.control ("width")), juce::Colour (0xffb4bbc6));
    EXPECT_EQ (v.switchLabelColour (f.control ("mix")), juce::Colour (0xffb4bbc6));
    // The mask has one bit per cap of the bay: 2 means that bit 1, flood, is lit and bit 0,
    // push_on, is dark.
    EXPECT_EQ (access (v).pushBay()->litMask(), 2);
    EXPECT_TRUE (corvane::desk::MasterMeters::TestAccess { access (v).meters() }.flood());

    // Nothing changed: no repaint of the whole desk.
    v.tick (16.7f);
    EXPECT_EQ (access (v).lampRepaints(), before + 1);
}

TEST (BusDeskMeters, TheFrameReadsTheBusMetersIntoTheMeterModel)
{
    DeskFixture f (1);
    auto& v = *f.view;
    auto& bus = f.group.bus;
    // No audio runs here, so the test writes the values that the desk will read. A peak of 1.0 is
    // 0 dB and 0.001 is -60 dB, which must leave the right bar empty.
    bus.busInputPeakL.store (1.0f);
    bus.busInputPeakR.store (0.001f);
    bus.ownSlot().peakL.store (0.5f);
    bus.ownSlot().gainReductionDb.store (2.0f);
    bus.busCorrelation.store (-1.0f);
    const corvane::desk::MasterMeters::TestAccess meters { access (v).meters() };
    const float before = meters.inLeftBar();
    const float phaseBefore = meters.phase();

    v.tick (16.7f);
    // A rising bar covers 55 % of the remaining way in one frame, so from 0 towards 1 it reaches
    // 0.55. The phase readout below moves by 25 %: from 1 towards -1 it would reach 0.5.
    EXPECT_NEAR (meters.inLeftBar(), before + (1.0f - before) * 0.55f, 1.0e-5f);
    EXPECT_EQ (meters.inRightBar(), 0.0f);
    EXPECT_NEAR (meters.inHoldDb(), 0.0f, 1.0e-4f);
    EXPECT_GT (meters.gainChangeDb(), 0.0f);
    EXPECT_NEAR (meters.phase(), phaseBefore + (-1.0f - phaseBefore) * 0.25f, 1.0e-5f);
    EXPECT_EQ (meters.inText(), "0.0");
}

TEST (BusDeskCaption, TracksAndTheTwoBusWarning)
{
    {
        DeskFixture f (1);
        const corvane::desk::GroupCaption::TestAccess caption { corvane::desk::DeskView::TestAccess { *f.view }.groupCaption() };
        EXPECT_EQ (caption.group(), 1);
        EXPECT_EQ (caption.tracksText(), "1 TRACK");
        EXPECT_EQ (caption.warningText(), "");
    }
    {
        DeskFixture f (0);
        const corvane::desk::GroupCaption::TestAccess caption { corvane::desk::DeskView::TestAccess { *f.view }.groupCaption() };
        EXPECT_EQ (caption.tracksText(), "0 TRACKS");
        // Added to the processor group directly, not through addChannel, so it gets no log and is
        // not listed among the Channels.
        auto& second = f.group.group.add();
        second.setMode (CorvaneSummingAudioProcessor::busRole);
        f.view->tick (16.7f);
        EXPECT_EQ (caption.warningText(), "2 Bus instances in this group");
        EXPECT_EQ (caption.warningColour(), juce::Colour (0xffff6a3a));
        // Moving the first Bus to group 4 leaves one Bus in each group, so its desk has nothing
        // left to warn about.
        f.group.bus.setBusIndex (4);
        f.view->tick (16.7f);
        EXPECT_EQ (caption.group(), 4);
        EXPECT_EQ (caption.warningText(), "");
    }
}

TEST (BusDeskAB, CopyThenBLeavesBothSidesIdentical)
{
    DeskFixture f (0);
    auto& v = *f.view;
    f.set ("push", 40.0f);
    f.set ("eq_air", 3.0f);
    // Button 2 copies the side in use to the other one and stays on the current side; buttons 0
    // and 1 choose A and B.
    v.headerButtonClicked (2);
    EXPECT_FALSE (f.group.bus.usingB.load());

    v.headerButtonClicked (1);
    EXPECT_TRUE (f.group.bus.usingB.load());
    EXPECT_NEAR (f.value ("push"), 40.0f, 0.5f);
    EXPECT_NEAR (f.value ("eq_air"), 3.0f, 0.05f);
    v.tick (16.7f);
    EXPECT_TRUE (DeskHeader::TestAccess { *v.getHeader() }.litButtons()[1]);
    EXPECT_FALSE (DeskHeader::TestAccess { *v.getHeader() }.litButtons()[0]);
    EXPECT_TRUE (DeskHeader::TestAccess { *v.getHeader() }.litButtons()[4]);

    v.headerButtonClicked (0);
    EXPECT_FALSE (f.group.bus.usingB.load());
    EXPECT_NEAR (f.value ("push"), 40.0f, 0.5f);
    EXPECT_NEAR (f.value ("eq_air"), 3.0f, 0.05f);
    // No tick comes between the click and this check, so the lamp has to be right straight after
    // the click.
    EXPECT_TRUE (DeskHeader::TestAccess { *v.getHeader() }.litButtons()[0]);
}

TEST (BusDeskAB, SwitchingSidesDuringAKnobDragEndsTheDragFirst)
{
    DeskFixture f (0);
    auto& v = *f.view;
    ParameterLog log (f.group.bus);
    auto& slider = f.control ("push").knob->slider;
    const auto centre = slider.getLocalBounds().getCentre().toFloat();
    slider.mouseDown (editor_test::mouseEvent (slider, centre, editor_test::leftButton));
    slider.mouseDrag (editor_test::mouseEvent (slider, centre.translated (0, -30), editor_test::leftButton));
    // Without an open gesture at this point the checks below would prove nothing, so the test
    // stops here.
    ASSERT_TRUE (log.isOpen ("push"));

    bool openAtSwitch = true;
    const auto events = log.events.size();
    v.headerButtonClicked (1);
    // Only events recorded during the switch are searched, so an end found here comes from the
    // button click and not from the mouseUp further down.
    for (size_t i = events; i < log.events.size(); ++i)
        if (log.events[i].kind == ParameterLog::Event::end)
            openAtSwitch = false;

    EXPECT_FALSE (openAtSwitch);
    EXPECT_FALSE (log.isOpen ("push"));
    EXPECT_TRUE (f.group.bus.usingB.load());
    // The real release arrives after the gesture was closed and must not send a second end.
    slider.mouseUp (editor_test::mouseEvent (slider, centre, editor_test::leftButton));
    EXPECT_TRUE (log.wellFormed());
}

TEST (BusDeskRole, ChannelButtonMakesTheInstanceAChannel)
{
    DeskFixture f (0);
    // Pressing 4 on an instance that is already a Bus must change nothing. It is tried before 3,
    // which takes the Bus role away.
    f.view->headerButtonClicked (4);
    EXPECT_EQ (f.group.bus.getMode(), CorvaneSummingAudioProcessor::busRole);
    f.view->headerButtonClicked (3);
    EXPECT_EQ (f.group.bus.getMode(), CorvaneSummingAudioProcessor::channelRole);
}

TEST (BusDeskPresets, FactoryProgramsFromTheBoxAndTheHeader)
{
    DeskFixture f (0);
    auto& v = *f.view;
    auto& bus = f.group.bus;
    ASSERT_EQ (access (v).presetBox().getNumItems(), bus.getNumPrograms());
    // Item ids are the program index plus one, since JUCE keeps 0 for "nothing selected": id 3
    // chosen below loads program 2.
    EXPECT_EQ (access (v).presetBox().getItemId (0), 1);
    EXPECT_EQ (access (v).presetBox().getItemText (0), "Default");
    // The box is invisible, takes no focus and is hidden from screen readers; the header shows the
    // name in its place and its cap carries the description.
    EXPECT_EQ (access (v).presetBox().getAlpha(), 0.0f);
    EXPECT_FALSE (access (v).presetBox().getWantsKeyboardFocus());
    EXPECT_FALSE (access (v).presetBox().isAccessible());

    // The synchronous notification loads the program before the call returns, so no pump is needed
    // here, unlike after stepPreset.
    access (v).presetBox().setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (bus.getCurrentProgram(), 2);
    v.tick (16.7f);
    EXPECT_EQ (access (v).presetBox().getSelectedId(), 3);
    EXPECT_EQ (DeskHeader::TestAccess { *v.getHeader() }.presetText(), bus.getProgramName (2));
    EXPECT_EQ (v.getHeader()->presetsCap()->getDescription(), bus.getProgramName (2));

    // The header's arrows step the box, which loads the next program.
    v.stepPreset (1);
    pump();
    EXPECT_EQ (bus.getCurrentProgram(), 3);
    v.stepPreset (-1);
    pump();
    EXPECT_EQ (bus.getCurrentProgram(), 2);

    // An item id below 1 does nothing.
    access (v).presetBox().setSelectedId (0, juce::sendNotificationSync);
    // The box also holds id 0 while it shows a user preset, so that id must never load a program.
    EXPECT_EQ (bus.getCurrentProgram(), 2);
}

TEST (BusDeskPresets, ARestoredStateShowsItsPreset)
{
    DeskFixture f (0);
    auto& v = *f.view;
    auto& bus = f.group.bus;

    juce::MemoryBlock saved;
    bus.shownPreset.set (-1, "Night Drive");
    bus.getStateInformation (saved);
    // Cleared after saving, so the name seen later can only come from the restored state. An index
    // of -1 goes with a user preset instead of a factory program.
    bus.shownPreset.set (-1, {});

    bus.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    v.tick (16.7f);
    EXPECT_EQ (access (v).presetBox().getText(), "Night Drive");
    EXPECT_EQ (access (v).presetBox().getSelectedId(), 0);
    EXPECT_EQ (DeskHeader::TestAccess { *v.getHeader() }.presetText(), "Night Drive");

    bus.setCurrentProgram (4);
    bus.getStateInformation (saved);
    bus.setCurrentProgram (1);
    // Lets the box show program 1 first, so that id 5, for program 4, has to be the work of the
    // restore.
    v.tick (16.7f);
    bus.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    v.tick (16.7f);
    EXPECT_EQ (access (v).presetBox().getSelectedId(), 5);
    EXPECT_EQ (access (v).presetBox().getText(), bus.getProgramName (4));
}

TEST (BusDeskPresets, UserPresetsSavedLoadedRenamedAndDeletedThroughTheBox)
{
    DeskFixture f (0);
    auto& v = *f.view;
    auto& manager = access (v).presetManager();
    using Box = ostrel::presets::PresetComboBox;

    f.set ("push", 35.0f);
    ASSERT_TRUE (manager.saveUserPreset ("Warm Glue", false).ok());
    const auto folder = juce::File (juce::String::fromUTF8 (manager.makeStore().list().at (0).path.c_str())).getParentDirectory();
    // Keeps the test's files inside the temporary home, away from the presets of whoever runs it.
    EXPECT_TRUE (folder.isAChildOf (f.home.getHome()));
    EXPECT_TRUE (folder.getChildFile ("Warm Glue.ospreset").existsAsFile());

    // The popup lists it; choosing it loads it after the desk finished its gestures.
    f.set ("push", 0.0f);
    const auto menu = access (v).presetBox().buildPopupMenu();
    bool listed = false;
    // The iterator goes into submenus too. The first user preset has the id 10000 +
    // firstPresetItem, far above the ids of the factory programs.
    for (juce::PopupMenu::MenuItemIterator items (menu, true); items.next();)
        listed = listed || (items.getItem().text == "Warm Glue" && items.getItem().itemID == 10000 + Box::firstPresetItem);
    EXPECT_TRUE (listed);

    access (v).presetBox().onMenuResult (10000 + Box::firstPresetItem);
    // push was set to 0 after saving, so 35 can only come from the loaded file.
    EXPECT_NEAR (f.value ("push"), 35.0f, 0.5f);
    v.tick (16.7f);
    EXPECT_EQ (access (v).presetBox().getText(), "Warm Glue");
    EXPECT_EQ (DeskHeader::TestAccess { *v.getHeader() }.presetText(), "Warm Glue");

    ASSERT_TRUE (manager.renameUserPreset (manager.userPresets.at (0), "Warmer Glue").ok());
    // Building the popup reads the folder into userPresets again, so it is done after each rename
    // or delete before the list is checked.
    access (v).presetBox().buildPopupMenu();
    ASSERT_EQ (manager.userPresets.size(), 1u);
    EXPECT_EQ (manager.userPresets[0].name, "Warmer Glue");
    EXPECT_TRUE (folder.getChildFile ("Warmer Glue.ospreset").existsAsFile());

    ASSERT_TRUE (manager.deleteUserPreset (manager.userPresets.at (0)).ok());
    access (v).presetBox().buildPopupMenu();
    EXPECT_TRUE (manager.userPresets.empty());
    EXPECT_FALSE (folder.getChildFile ("Warmer Glue.ospreset").existsAsFile());

    // A factory program afterwards clears the shown user preset.
    access (v).presetBox().onMenuResult (2);
    pump();
    v.tick (16.7f);
    EXPECT_EQ (f.group.bus.getCurrentProgram(), 1);
    EXPECT_EQ (access (v).presetBox().getText(), f.group.bus.getProgramName (1));
}

TEST (BusDeskFrames, ASilentFrameRepaintsNothing)
{
    DeskFixture f (4);
    auto& v = *f.view;
    // A silent Bus reads a correlation of 1: the phase readout settles within a second.
    for (int i = 0; i < 100; ++i)
        v.tick (16.7f);

    const corvane::desk::BusBridge::TestAccess bridge { access (v).bridge() };
    const corvane::desk::MasterMeters::TestAccess meters { access (v).meters() };
    // Taken after the 100 settling frames. The phase readout closes a quarter of its gap per
    // frame, so about 3e-13 of the gap is left and no longer changes what is shown.
    const int lamps = access (v).lampRepaints(), bridgeFull = bridge.fullRepaints(), bridgeMeters = bridge.meterRepaints();
    int meterRepaints = 0;
    for (int i = 0; i < 30; ++i)
    {
        // A changed signature stands for a repaint of the meters, so it is compared across each
        // tick; the desk and the bridge keep counters of their own.
        const auto signature = meters.signature();
        v.tick (16.7f);
        meterRepaints += signature != meters.signature() ? 1 : 0;
    }

    EXPECT_EQ (meterRepaints, 0);
    EXPECT_EQ (access (v).lampRepaints(), lamps);
    EXPECT_EQ (bridge.fullRepaints(), bridgeFull);
    EXPECT_EQ (bridge.meterRepaints(), bridgeMeters);
}

TEST (BusDeskFrames, DestroyingTheDeskMidDragClosesTheChannelGesture)
{
    auto f = std::make_unique<DeskFixture> (1);
    auto& b = access (*f->view).bridge();
    // The bridge starts at 16, 62 on the desk and mouse events use its own coordinates, so the
    // press on the first column lands at 54, 324.
    b.mouseDown (editor_test::mouseEvent (b, { 70.0f - 16.0f, 386.0f - 62.0f }, editor_test::leftButton));
    b.mouseDrag (editor_test::mouseEvent (b, { 70.0f - 16.0f, 350.0f - 62.0f }, editor_test::leftButton));
    EXPECT_TRUE (f->group.isOpen (0));
    // Only the desk goes; the Channel and its log live on in the group and can record the end of
    // the gesture. `b` must not be used from here on.
    f->view.reset();
    EXPECT_FALSE (f->group.isOpen (0));
    EXPECT_TRUE (f->group.logs[0]->wellFormed());
}

TEST (BusDeskSnapshots, AGroupOfFourChannelsAtScalesOneAndTwo)
{
    for (const float s : { 1.0f, 2.0f })
    {
        DeskFixture f (4, s);
        auto& g = f.group;
        g.channels[1]->setSoloed (true);
        g.channels[2]->parameters.getParameter ("mute")->setValueNotifyingHost (1.0f);
        // Written to the slot as well as to the parameter, so the picture does not depend on an
        // audio block having been played.
        g.channels[2]->ownSlot().mute.store (1);
        g.registry().renameInstance (g.handle (3), "Lead Vocal");
        g.channels[0]->setTrimDb (3.5f);
        g.channels[3]->setTrimDb (-6.0f);

        const float levels[4] = { 0.7f, 0.4f, 0.25f, 0.9f };
        // Twelve frames give the smoothed meters time to arrive: at 55 % per frame, a rising bar
        // has less than 0.01 % of its way left. The levels are stored again before each tick.
        for (int frame = 0; frame < 12; ++frame)
        {
            for (size_t i = 0; i < 4; ++i)
            {
                g.channels[i]->ownSlot().peakL.store (levels[i]);
                g.channels[i]->ownSlot().peakR.store (levels[i] * 0.8f);
            }
            g.bus.busInputPeakL.store (0.6f);
            g.bus.busInputPeakR.store (0.5f);
            g.bus.ownSlot().peakL.store (0.7f);
            g.bus.ownSlot().peakR.store (0.65f);
            g.bus.ownSlot().gainReductionDb.store (1.8f);
            g.bus.busCorrelation.store (0.62f);
            f.view->tick (16.7f);
        }

        const corvane::desk::BusBridge::TestAccess bridge { access (*f.view).bridge() };
        // Selects the first Channel directly, so that the picture shows a selected column without
        // a mouse press that could start a gesture.
        bridge.selection() = bridge.rows()[0].handle;
        // The desk is already laid out at `s`, 1880 by 1400 pixels for 2, so it is painted at 1.0
        // and not enlarged again.
        const auto image = editor_test::paintAtScale (*f.view, 1.0f);
        // Checks only that the image was written, as bus-desk-x1 or bus-desk-x2; its content is
        // not compared here.
        EXPECT_TRUE (editor_test::writeSnapshot (image, "bus-desk-x" + juce::String ((int) s)));
    }
}
