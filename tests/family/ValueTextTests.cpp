/*
 * Checks ValueText by painting it into an image and searching for its pixels, then by driving its
 * editor. columnsOf finds the number and the unit by their different reds, and the columns found
 * are compared with positions worked out from text widths. The editing test walks one editor
 * through opening, a refused text and an accepted one.
 */
#include "KnobFixture.h"

#include "family/ValueText.h"

#include <gtest/gtest.h>

using namespace family_test;
using ostrel::family::Shown;
using ostrel::family::ValueText;

namespace
{
struct Columns
{
    // Start values for a min and max search: with no match last stays -1, which the tests take as
    // nothing found.
    int first = 1 << 20, last = -1, brightest = 0;
};

// Columns of the pixels whose own colour is near `red` (unpremultiplied), and their brightest alpha.
Columns columnsOf (const juce::Image& image, int red)
{
    Columns c;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto p = image.getPixelAt (x, y);
            // Faint edge pixels are left out at alpha 60, low enough to keep the disabled text at
            // about 102.
            if (p.getAlpha() > 60 && std::abs ((int) p.getRed() - red) < 12)
            {
                c.first = std::min (c.first, x);
                c.last = std::max (c.last, x);
                c.brightest = std::max (c.brightest, (int) p.getAlpha());
            }
        }
    return c;
}

class ValueTextPaint : public ::testing::Test
{
protected:
    ValueTextPaint()
    {
        auto& trim = processor.parameter ("trim");
        trim.setValueNotifyingHost (trim.convertTo0to1 (-3.0f));
        text.setConverters ({}, {});
        text.setBounds (0, 0, 104, 24);
        text.textCentre = { 52.0f, 12.0f };
        // textCentre was set after setBounds, so resized is called again by hand to take it in.
        text.resized();
    }

    // Comes before text, which is built on its parameter and has to be destroyed first.
    TreeProcessor processor;
    ValueText text { processor.parameter ("trim") };
};
} // namespace

TEST_F (ValueTextPaint, NumberAndUnitAreCentredTogether)
{
    EXPECT_EQ (text.getValueText(), "-3.0 dB");
    const auto image = paintAtScale (text, 1.0f);

    const auto number = columnsOf (image, text.face.nearWhite.getRed());
    const auto unit = columnsOf (image, ostrel::family::softLabel.getRed());
    ASSERT_GE (number.last, 0);
    ASSERT_GE (unit.last, 0);

    auto& store = ostrel::family::art::Store::get();
    const float tw = ostrel::family::textWidth (store.font (15.0f, true), "-3.0");
    const float uw = ostrel::family::textWidth (store.font (10.8f, false), "dB");
    // The pair is centred as one block with a gap of 4. With widths of 28 and 14 the block is 46,
    // so the number would start at 52 - 23 = 29 and the unit at 61.
    const int x = (int) std::lround (52.0f - (tw + 4.0f + uw) / 2.0f);

    EXPECT_NEAR (number.first, x, 2);
    EXPECT_NEAR (unit.first, x + tw + 4.0f, 2);
    EXPECT_GT (unit.first, number.last + 2) << "a gap between number and unit";
    EXPECT_EQ (number.brightest, 255);

    // Without a unit the number is centred alone.
    text.setConverters ([] (float) { return Shown { "OFF", {} }; }, {});
    const auto alone = columnsOf (paintAtScale (text, 1.0f), text.face.nearWhite.getRed());
    const float aloneWidth = ostrel::family::textWidth (store.font (15.0f, true), "OFF");
    EXPECT_NEAR (alone.first, std::lround (52.0f - aloneWidth / 2.0f), 2);
    EXPECT_EQ (text.getValueText(), "OFF");
}

TEST_F (ValueTextPaint, DisabledDrawsAtFortyPercent)
{
    text.setEnabled (false);
    const auto number = columnsOf (paintAtScale (text, 1.0f), text.face.nearWhite.getRed());
    EXPECT_NEAR (number.brightest, 0.4 * 255, 2.0);
}

TEST_F (ValueTextPaint, EditingAndErrorPanels)
{
    text.beginEditing();
    ASSERT_TRUE (text.isEditing());
    EXPECT_EQ (text.getEditor().getText(), "-3.0 dB");
    // Inset by one pixel on each side of 104 x 24, which leaves column 0 to the outline sampled
    // below.
    EXPECT_EQ (text.getEditor().getBounds(), juce::Rectangle<int> (1, 1, 102, 22));

    const auto editing = paintAtScale (text, 1.0f);
    EXPECT_EQ (editing.getPixelAt (4, 12), juce::Colour (0xff0b0d11));
    const auto outline = editing.getPixelAt (0, 12);
    EXPECT_GT (outline.getRed(), 0x40) << "a grey outline over the dark panel";
    EXPECT_NEAR (outline.getRed(), outline.getBlue(), 30);

    // A text the parameter cannot mean: the red outline and "!" while the editor stays open.
    text.getEditor().setText ("loud", false);
    EXPECT_FALSE (text.commitEditing());
    ASSERT_TRUE (text.isErrorShown());
    EXPECT_TRUE (text.getEditor().isVisible());
    EXPECT_EQ (text.getDescription(), "Invalid value. Enter -12.0 dB to 12.0 dB");
    const auto error = paintAtScale (text, 1.0f);
    EXPECT_GT (error.getPixelAt (0, 12).getRed(), 110);
    EXPECT_LT (error.getPixelAt (0, 12).getGreen(), 60);

    // A typed value with its unit is one host gesture.
    processor.events.clear();
    text.getEditor().setText ("6 dB", false);
    EXPECT_TRUE (text.commitEditing());
    EXPECT_NEAR (processor.parameter ("trim").convertFrom0to1 (processor.parameter ("trim").getValue()), 6.0f, 1.0e-4f);
    EXPECT_EQ (processor.count (TreeProcessor::Event::begin), 1);
    EXPECT_EQ (processor.count (TreeProcessor::Event::end), 1);
}
