#include "BusTestSupport.h"

#include "editor/desk/BusDeskView.h"
#include "editor/desk/ChannelDeskView.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

namespace
{
// The stops of the Tab key inside a desk, in the framework's own traversal order: each
// named by its accessible title, a value box as "<title> value", the group caption and the
// strip area by their parts.
std::vector<juce::String> tabStops (corvane::desk::DeskView& view)
{
    juce::Component holder;
    holder.addAndMakeVisible (view);
    std::vector<juce::String> names;

    for (auto* c : juce::KeyboardFocusTraverser().getAllComponents (&holder))
    {
        if (dynamic_cast<corvane::desk::GroupCaption*> (c) != nullptr)
            names.push_back ("caption");
        else if (dynamic_cast<corvane::desk::BusBridge*> (c) != nullptr)
            names.push_back ("strips");
        else if (dynamic_cast<corvane::desk::DeskValue*> (c) != nullptr)
            names.push_back (c->getTitle() + " value");
        else
            names.push_back (c->getTitle());
    }

    holder.removeChildComponent (&view);
    return names;
}

std::vector<juce::String> withValues (std::initializer_list<const char*> knobs)
{
    std::vector<juce::String> names;
    for (auto* k : knobs)
    {
        names.emplace_back (k);
        names.push_back (juce::String (k) + " value");
    }
    return names;
}

std::vector<juce::String> joined (std::initializer_list<std::vector<juce::String>> parts)
{
    std::vector<juce::String> all;
    for (const auto& p : parts)
        all.insert (all.end(), p.begin(), p.end());
    return all;
}

const std::vector<juce::String> busHeader { "Previous preset", "Next preset", "Presets", "A", "B", "COPY", "CHANNEL", "BUS", "Options" };
const std::vector<juce::String> busKnobs = withValues ({ "Mix", "Output", "All saturation", "Low", "Low mids", "High mids", "Air", "Push", "Width", "Space" });
const std::vector<juce::String> busSwitches { "In", "In", "Flood", "In", "In" };
} // namespace

// The Tab key reads a desk as the eye does: the header left to right (Options last), then
// the desk top to bottom and left to right, each knob followed by its value box. The strip
// area is a stop only while it shows a strip.
TEST (DeskFocusOrder, TheTabKeyReadsTheDeskAndSkipsAnEmptyStripArea)
{
    corvane::test::TempHome home;

    for (const int channels : { 0, 2 })
    {
        SCOPED_TRACE (juce::String (channels) + " Channels in the group");
        editor_test::BusGroup group (channels);
        corvane::desk::BusDeskView view (group.bus);
        view.setBounds (0, 0, 940, 700);
        view.tick (16.666666f);

        const auto strips = channels > 0 ? std::vector<juce::String> { "strips" } : std::vector<juce::String>();
        EXPECT_EQ (tabStops (view), joined ({ busHeader, { "caption" }, strips, busKnobs, busSwitches }));
    }

    editor_test::BusGroup group (0);
    corvane::desk::BusDeskView view (group.bus);
    view.setBounds (0, 0, 940, 700);
    view.tick (16.666666f);
    group.addChannel();
    view.tick (16.666666f);
    EXPECT_TRUE (view.getChildren().contains (&corvane::desk::BusDeskView::TestAccess { view }.bridge()));
    EXPECT_TRUE (corvane::desk::BusDeskView::TestAccess { view }.bridge().getWantsKeyboardFocus()) << "a Channel joined";
    group.removeChannel (0);
    view.tick (16.666666f);
    EXPECT_FALSE (corvane::desk::BusDeskView::TestAccess { view }.bridge().getWantsKeyboardFocus()) << "the last Channel left";

    editor_test::ProcessorFixture fixture;
    corvane::desk::ChannelDeskView channelDesk (*fixture.processor, 0);
    channelDesk.setBounds (0, 0, 540, 430);
    EXPECT_EQ (tabStops (channelDesk),
               joined ({ { "CHANNEL", "BUS", "Options", "caption" }, withValues ({ "Tone", "Comp", "Output" }), { "Mute", "Solo" } }));
}
