// The desks' art and readouts as the real application draws them under Xvfb: no scale tick
// inside a knob caption's line box, and the silent meters' "−∞" as tall as the digits.

#include "editor/BusTestSupport.h"
#include "editor/DeskTextBoxes.h"
#include "editor/DeskTypefaces.h"

#include "editor/desk/BusDeskView.h"
#include "editor/desk/ChannelDeskView.h"
#include "editor/desk/DeskColours.h"
#include "support/ProcessorFactory.h"
#include "support/TempHome.h"

// Xlib's macros (KeyPress, None among them) must come after every JUCE and GoogleTest header.
#include "AppWindow.h"

using namespace corvane::test;

namespace
{
// A screen pixel brighter than the panel around it by this much, where the caption's own
// glyphs (grown by a pixel for their edges) are not, is art crossing the caption.
constexpr int panelMargin = 10;

// The application at the size of the desk it opens, its art given a longer while to bake;
// a close request left for TearDown must be answered.
class DeskArtWindow : public AppWindowTest
{
protected:
    DeskArtWindow()
    {
        artBakeMs = 2000;
        closeInTearDownMustQuit = true;
    }
};

// Counts the pixels inside each caption's line box that stand out from the panel where
// the caption's own glyphs are not.
void expectCaptionsClear (const juce::Image& screen, const std::vector<editor_test::TextBox>& captions, const juce::String& what)
{
    juce::Image glyphs (juce::Image::ARGB, screen.getWidth(), screen.getHeight(), true, juce::SoftwareImageType());
    {
        juce::Graphics g (glyphs);
        g.setColour (juce::Colours::white);
        for (const auto& c : captions)
            c.draw (g);
    }

    auto nearGlyph = [&] (int x, int y) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (glyphs.getBounds().contains (x + dx, y + dy) && glyphs.getPixelAt (x + dx, y + dy).getAlpha() > 0)
                    return true;
        return false;
    };

    for (const auto& c : captions)
    {
        const auto box = c.box.getIntersection (screen.getBounds());
        const int panel = editor_test::medianLuminance (screen, box);
        int crossing = 0;
        for (int y = box.getY(); y < box.getBottom(); ++y)
            for (int x = box.getX(); x < box.getRight(); ++x)
                crossing += editor_test::luminance (screen.getPixelAt (x, y)) > panel + panelMargin && ! nearGlyph (x, y) ? 1 : 0;
        EXPECT_EQ (crossing, 0) << what << ": \"" << c.text << "\" at " << c.box.toString();
    }
}

// The ink of light text inside an area: its bounds, and the runs of ink on one row.
struct ReadoutInk
{
    juce::Rectangle<int> bounds, sign;
    int middleRuns = 0;
};

ReadoutInk readoutInk (const juce::Image& screen, juce::Rectangle<int> area)
{
    area = area.getIntersection (screen.getBounds());
    const int ground = editor_test::medianLuminance (screen, area);
    const int text = editor_test::luminance (corvane::desk::colours::nearWhite);
    auto ink = [&] (int x, int y) { return editor_test::luminance (screen.getPixelAt (x, y)) >= ground + (text - ground) * 2 / 5; };

    ReadoutInk r;
    int lastGroupStart = -1, groupStart = -1;
    for (int x = area.getX(); x < area.getRight(); ++x)
    {
        bool column = false;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            if (ink (x, y))
            {
                column = true;
                r.bounds = r.bounds.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : r.bounds.getUnion ({ x, y, 1, 1 });
            }
        if (column && groupStart < 0)
            groupStart = x;
        if (! column && groupStart >= 0)
        {
            lastGroupStart = groupStart;
            groupStart = -1;
        }
    }

    // The last group of columns is the sign, after the minus.
    for (int x = std::max (lastGroupStart, area.getX()); x < area.getRight(); ++x)
        for (int y = area.getY(); y < area.getBottom(); ++y)
            if (ink (x, y))
                r.sign = r.sign.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : r.sign.getUnion ({ x, y, 1, 1 });

    bool inside = false;
    for (int x = r.sign.getX(); x < r.sign.getRight(); ++x)
    {
        const bool now = ink (x, r.sign.getCentreY());
        r.middleRuns += now && ! inside ? 1 : 0;
        inside = now;
    }
    return r;
}

// The desks' readouts use the 12 px regular face: the digits' height is that of its "0".
float digitHeight()
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (corvane::desk::deskFont (12.0f), "0", 0.0f, 0.0f);
    juce::Path zero;
    glyphs.createPath (zero);
    return zero.getBounds().getHeight();
}

void expectLegibleInfinity (const juce::Image& screen, juce::Rectangle<int> area, const juce::String& what)
{
    const auto r = readoutInk (screen, area);
    ASSERT_FALSE (r.sign.isEmpty()) << what << ": nothing drawn";
    EXPECT_NEAR ((float) r.sign.getHeight(), digitHeight(), 1.25f) << what << ": sign " << r.sign.toString();
    EXPECT_EQ (r.middleRuns, 3) << what << ": both loops open on the middle row";
}
} // namespace

TEST_F (DeskArtWindow, ChannelDeskCaptionsClearOfTicksAndASilentHoldReadsMinusInfinity)
{
    ASSERT_TRUE (startApp (channelRole)) << logFile().loadFileAsString();
    const auto screen = screenshot ("desk-art-channel");

    const editor_test::DeskTypefaces faces;
    editor_test::registerDeskArt();
    auto registry = makeRegistry();
    auto processor = makeProcessor (*registry);
    std::vector<editor_test::TextBox> captions;
    {
        const TempHome viewHome;
        corvane::desk::ChannelDeskView view (*processor);
        view.setBounds (0, 0, 540, 430);
        captions = editor_test::knobCaptions (view, 1.0f);
    }
    ASSERT_EQ (captions.size(), 3u);

    expectCaptionsClear (screen, captions, "Channel desk");
    expectLegibleInfinity (screen, editor_test::designBox (473.0f, 295.0f, 40.0f, 16.0f, 1.0f), "Channel hold");
}

TEST_F (DeskArtWindow, BusDeskCaptionsClearOfTicksAndSilentMetersReadMinusInfinity)
{
    seedRole (busRole);
    ASSERT_TRUE (startApp (busRole)) << logFile().loadFileAsString();
    const auto screen = screenshot ("desk-art-bus");

    const editor_test::DeskTypefaces faces;
    std::vector<editor_test::TextBox> captions;
    {
        const TempHome viewHome;
        editor_test::BusGroup group (0);
        corvane::desk::BusDeskView view (group.bus);
        view.setBounds (0, 0, 940, 700);
        captions = editor_test::knobCaptions (view, 1.0f);
    }
    const auto bands = editor_test::bandCaptions (1.0f);
    captions.insert (captions.end(), bands.begin(), bands.end());
    ASSERT_EQ (captions.size(), 6u + 8u);

    expectCaptionsClear (screen, captions, "Bus desk");
    expectLegibleInfinity (screen, editor_test::designBox (742.0f, 74.0f, 40.0f, 16.0f, 1.0f), "IN hold");
    expectLegibleInfinity (screen, editor_test::designBox (800.0f, 74.0f, 40.0f, 16.0f, 1.0f), "OUT hold");
}
