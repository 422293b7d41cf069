// The desks' captions and value readouts sit over the baked deck art; the knobs' scale
// ticks in that art must stop short of every text's line box, at every desk scale.

#include "BusTestSupport.h"
#include "DeskTextBoxes.h"
#include "DeskTypefaces.h"

#include "editor/desk/BusDeskView.h"
#include "editor/desk/ChannelDeskView.h"
#include "family/art/Store.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

namespace
{
using corvane::desk::DeskView;
using editor_test::luminance;
using editor_test::TextBox;

// A deck pixel brighter than the panel around it by this much (a tick at about an eighth
// of its full cover) is art that is not panel; the brushed panel varies by a few levels.
constexpr int panelMargin = 10;

const float deskScales[] = { 1.0f, 1.25f, 1.5f, 2.0f };

// The deck art alone, as the view paints it under its children and captions.
juce::Image deckOnly (DeskView& view)
{
    juce::Image image (juce::Image::ARGB, view.getWidth(), view.getHeight(), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    view.DeskView::paint (g);
    return image;
}

// The brightest deck pixel in a box, the box's panel level (its median: a tick covers
// only a few of its pixels) and how many pixels stand out from that level.
struct BoxReading
{
    int brightest = 0, panel = 0, standOut = 0;
};

BoxReading readBox (const juce::Image& deck, juce::Rectangle<int> box)
{
    std::vector<int> levels;
    const auto area = box.getIntersection (deck.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            levels.push_back (luminance (deck.getPixelAt (x, y)));

    BoxReading r;
    if (levels.empty())
        return r;
    auto sorted = levels;
    std::nth_element (sorted.begin(), sorted.begin() + (long) sorted.size() / 2, sorted.end());
    r.panel = sorted[sorted.size() / 2];
    for (const int l : levels)
    {
        r.brightest = std::max (r.brightest, l);
        r.standOut += l > r.panel + panelMargin ? 1 : 0;
    }
    return r;
}

// The whole desk with every checked box outlined, for a person to review.
void writeReviewImage (DeskView& view, const std::vector<TextBox>& boxes, const juce::String& name)
{
    auto image = editor_test::paintAtScale (view, 1.0f);
    {
        juce::Graphics g (image);
        g.setColour (juce::Colour (0xa0ff3040));
        for (const auto& b : boxes)
            g.drawRect (b.box.expanded (1), 1);
    }
    EXPECT_TRUE (editor_test::writeSnapshot (image, name));
}

void expectClearBoxes (DeskView& view, const std::vector<TextBox>& boxes, const juce::String& what)
{
    const auto deck = deckOnly (view);
    ASSERT_TRUE (deck.isValid());
    for (const auto& b : boxes)
    {
        const auto r = readBox (deck, b.box);
        EXPECT_GT (r.panel, 0) << what << ": no deck art under \"" << b.text << "\"";
        EXPECT_EQ (r.standOut, 0) << what << ": \"" << b.text << "\" at " << b.box.toString() << " has art up to level "
                                  << r.brightest << " over a panel of " << r.panel;
    }
}
} // namespace

TEST (CaptionClearance, BusDeskTicksStopShortOfEveryCaptionAtEveryScale)
{
    corvane::test::TempHome home;
    editor_test::BusGroup group (2);
    const editor_test::DeskTypefaces faces;

    for (const float s : deskScales)
    {
        corvane::desk::BusDeskView view (group.bus);
        view.setBounds (0, 0, juce::roundToInt (940.0f * s), juce::roundToInt (700.0f * s));
        view.tick (16.666666f);

        auto boxes = editor_test::knobCaptions (view, s);
        for (const auto& more : { editor_test::knobReadouts (view, s), editor_test::bandCaptions (s) })
            boxes.insert (boxes.end(), more.begin(), more.end());
        ASSERT_EQ (boxes.size(), 6u + 10u + 8u) << "six knob captions, ten readouts, four band captions and frequencies";

        const auto label = "bus desk at " + juce::String (s);
        expectClearBoxes (view, boxes, label);
        writeReviewImage (view, boxes, "caption-clearance-bus-x" + juce::String (s));
    }
}

TEST (CaptionClearance, ChannelDeskTicksStopShortOfEveryCaptionAtEveryScale)
{
    corvane::test::TempHome home;
    editor_test::registerDeskArt();
    editor_test::ProcessorFixture fixture;
    const editor_test::DeskTypefaces faces;

    for (const float s : deskScales)
    {
        corvane::desk::ChannelDeskView view (*fixture.processor);
        view.setBounds (0, 0, juce::roundToInt (540.0f * s), juce::roundToInt (430.0f * s));

        auto boxes = editor_test::knobCaptions (view, s);
        const auto readouts = editor_test::knobReadouts (view, s);
        boxes.insert (boxes.end(), readouts.begin(), readouts.end());
        ASSERT_EQ (boxes.size(), 6u) << "three captions and three readouts";

        expectClearBoxes (view, boxes, "channel desk at " + juce::String (s));
        writeReviewImage (view, boxes, "caption-clearance-channel-x" + juce::String (s));
    }
}
