/*
 * Draws a sheet of twelve knobs, three sizes by four parameters, saves it as a PNG at scales 1 and
 * 2, and checks what each knob painted. KnobPanel builds the knobs row by row and places them by
 * that same order. The art bundle is registered and the values set before the first paint, so each
 * knob can find its frame at once. The knobs are not on screen, so a paint waits for its frame and
 * the last image can be read straight afterwards.
 */
#include "KnobFixture.h"

#include <gtest/gtest.h>

using namespace family_test;
using ostrel::family::Face;
using ostrel::family::Knob;

namespace
{
// A desk-like panel of knobs: one row per desk size, each knob on its own parameter value.
class KnobPanel : public juce::Component
{
public:
    // Knobs are stored row by row, so index row * 4 + column finds them again in resized(), and 0
    // to 3 are the 58 px row. Knobs in one column share a parameter.
    explicit KnobPanel (TreeProcessor& processor)
    {
        Face face;
        face.artSet = "corvaneknobs";
        const char* ids[] = { "trim", "allsat", "mix", "freq" };
        const char* titles[] = { "TRIM", "DRIVE", "MIX", "AIR" };

        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 4; ++column)
            {
                auto spec = knobSpec (sizes[row], titles[column]);
                auto knob = std::make_unique<Knob> (face, spec, processor.tree, ids[column]);
                addAndMakeVisible (*knob);
                knobs.push_back (std::move (knob));
            }
    }

    void paint (juce::Graphics& g) override
    {
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff1d2026), 0, 0, juce::Colour (0xff121418), 0,
                                                 (float) getHeight(), false));
        g.fillAll();
    }

    void resized() override
    {
        float y = 0.0f;
        for (int row = 0; row < 3; ++row)
        {
            // A cell is the size times 1.5 plus room for the texts: a 58 px knob gets 127 by 167,
            // a 92 px knob 178 by 218.
            const float cellWidth = (float) sizes[row] * 1.5f + 40.0f;
            const float rowHeight = (float) sizes[row] * 1.5f + 80.0f;
            for (int column = 0; column < 4; ++column)
            {
                auto& knob = *knobs[(size_t) (row * 4 + column)];
                knob.setBounds (juce::Rectangle<float> (column * cellWidth, y, cellWidth, rowHeight).toNearestInt());
            }
            y += rowHeight;
        }
    }

    static constexpr int sizes[3] = { 58, 76, 92 };
    std::vector<std::unique_ptr<Knob>> knobs;
};

void setValue (TreeProcessor& processor, const juce::String& id, float value)
{
    auto& p = processor.parameter (id);
    p.setValueNotifyingHost (p.convertTo0to1 (value));
}

juce::File outputFile (const juce::String& name)
{
    const juce::File dir (CORVANE_TEST_OUTPUT_DIR);
    dir.createDirectory();
    return dir.getChildFile (name);
}
} // namespace

TEST (KnobSheet, DeskSizesWithValuesAtScalesOneAndTwo)
{
    ostrel::family::art::Store::get().registerBundle ("corvaneknobs", ostrel::family::art::knobArtBundle::bundle());

    TreeProcessor processor;
    setValue (processor, "trim", -4.5f);
    setValue (processor, "allsat", 140.0f);
    setValue (processor, "mix", 100.0f);
    setValue (processor, "freq", 16500.0f);

    KnobPanel panel (processor);
    // Wide enough for the 92 px row, 4 x 178 = 712, and as high as the three rows together, 167 +
    // 194 + 218 = 579. It has to match the sums in resized(), which this call triggers once the
    // knobs exist.
    panel.setSize (4 * (92 * 3 / 2 + 40), 3 * 80 + (58 + 76 + 92) * 3 / 2);

    for (const float scale : { 1.0f, 2.0f })
    {
        const auto image = paintAtScale (panel, scale);
        const auto file = outputFile ("knob-sheet-x" + juce::String ((int) scale) + ".png");
        // FileOutputStream appends to an existing file, so an old sheet has to go first.
        file.deleteFile();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));

        for (size_t i = 0; i < panel.knobs.size(); ++i)
        {
            auto& knob = *panel.knobs[i];
            const auto* spec = ostrel::family::art::Store::get().knobSpec ("corvaneknobs", knob.spec.px);
            ASSERT_NE (spec, nullptr) << knob.spec.px;
            ASSERT_TRUE (knob.getLastImage().isValid()) << i;
            EXPECT_EQ (knob.getLastImage().getWidth(), (int) std::nearbyint (spec->frame * scale)) << i;
            // The key must name this set, as a knob size missing from it would be taken from
            // "family".
            EXPECT_TRUE (knob.getLastKey().startsWith ("corvaneknobs|" + juce::String (knob.spec.px) + "|"));
        }
    }

    // The ends of the ranges pick the ends of the frame strip.
    EXPECT_EQ (panel.knobs[2]->frameIndex(), ostrel::family::art::Store::get().knobSpec ("corvaneknobs", 58)->frames - 1);
    // The frame index follows the parameter without another paint.
    setValue (processor, "mix", 0.0f);
    EXPECT_EQ (panel.knobs[2]->frameIndex(), 0);

    // The value readouts show the parameter's value and unit.
    EXPECT_EQ (panel.knobs[0]->valueText.getValueText(), "-4.5 dB");
    // 16500 is at or above 10000, so the parameter's text function divides by 1000 and keeps one
    // decimal.
    EXPECT_EQ (panel.knobs[3]->valueText.getValueText(), "16.5 kHz");
}
