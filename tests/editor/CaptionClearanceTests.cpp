// The desks' captions and value readouts sit over the baked deck art; the knobs' scale
// ticks in that art must stop short of every text's line box, at every desk scale.

#include "BusTestSupport.h"
#include "DeskTypefaces.h"

#include "editor/PixelRounding.h"
#include "editor/desk/BusDeskView.h"
#include "editor/desk/ChannelDeskView.h"
#include "editor/desk/DeskText.h"
#include "family/Face.h"
#include "family/art/Store.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

namespace
{
using corvane::desk::DeskView;

// A deck pixel brighter than the panel around it by this much (a tick at about an eighth
// of its full cover) is art that is not panel; the brushed panel varies by a few levels.
constexpr int panelMargin = 10;

const float deskScales[] = { 1.0f, 1.25f, 1.5f, 2.0f };

struct TextBox
{
    juce::String text;
    juce::Rectangle<int> box;
};

// Where one line of text lands when drawn into `box` with `justification`: the glyphs'
// line box (ascent to descent), as the framework's text drawing places it.
juce::Rectangle<int> lineBox (const juce::String& text, const juce::Font& font, juce::Rectangle<int> box,
                              juce::Justification justification)
{
    juce::GlyphArrangement glyphs;
    glyphs.addCurtailedLineOfText (font, text, 0.0f, 0.0f, (float) box.getWidth(), false);
    glyphs.justifyGlyphs (0, glyphs.getNumGlyphs(), (float) box.getX(), (float) box.getY(), (float) box.getWidth(),
                          (float) box.getHeight(), justification);
    return glyphs.getBoundingBox (0, -1, false).getSmallestIntegerContainer();
}

juce::Rectangle<int> designBox (float x, float y, float w, float h, float s)
{
    return { corvane::roundHalfEven (s * x), corvane::roundHalfEven (s * y), corvane::roundHalfEven (s * w), corvane::roundHalfEven (s * h) };
}

// Every knob's caption and value readout of a desk, in its pixels.
std::vector<TextBox> controlTexts (const DeskView& view, float s)
{
    std::vector<TextBox> boxes;
    for (const auto& c : view.controls)
    {
        if (c.caption.isNotEmpty())
        {
            const auto font = corvane::desk::deskFont (c.captionSize * s, false, 0.08f);
            const float cy = c.centre.y + c.captionOffset;
            boxes.push_back ({ c.caption, lineBox (c.caption, font, designBox (c.centre.x - 80.0f, cy - 10.0f, 160.0f, 20.0f, s),
                                                   juce::Justification::centred) });
        }

        // The readout is centred on its line; its text is at most 30 design pixels either side.
        const float vy = c.centre.y + c.valueOffset;
        boxes.push_back ({ c.id + " value", designBox (c.centre.x - 30.0f, vy - c.valueSize / 2.0f, 60.0f, c.valueSize, s) });
    }
    return boxes;
}

// The Bus desk's EQ band captions: each caption and frequency pair centred over its band.
std::vector<TextBox> bandCaptions (float s)
{
    const auto font = corvane::desk::deskFont (10.5f * s, false, 0.08f);
    const char* captions[] = { "LOW", "LO MID", "HI MID", "AIR" };
    const char* frequencies[] = { "45", "550", "3k", "22k" };
    std::vector<TextBox> boxes;
    for (int i = 0; i < 4; ++i)
    {
        const float width = ostrel::family::textWidth (font, captions[i]) + 5.0f * s + ostrel::family::textWidth (font, frequencies[i]);
        const float left = ((225.0f + 90.0f * (float) i) * s - width / 2.0f) / s;
        const auto line = lineBox (captions[i], font, designBox (left, 520.0f, width / s, 20.0f, s), juce::Justification::centredLeft);
        boxes.push_back ({ juce::String (captions[i]) + " " + frequencies[i], line.withWidth (juce::roundToInt (std::ceil (width))) });
    }
    return boxes;
}

int luminance (juce::Colour c) { return (c.getRed() * 3 + c.getGreen() * 6 + c.getBlue()) / 10; }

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

        auto boxes = controlTexts (view, s);
        for (auto& b : bandCaptions (s))
            boxes.push_back (b);
        ASSERT_EQ (boxes.size(), 10u + 6u + 4u) << "ten readouts, six knob captions, four band captions";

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

        const auto boxes = controlTexts (view, s);
        ASSERT_EQ (boxes.size(), 6u) << "three captions and three readouts";

        expectClearBoxes (view, boxes, "channel desk at " + juce::String (s));
        writeReviewImage (view, boxes, "caption-clearance-channel-x" + juce::String (s));
    }
}
