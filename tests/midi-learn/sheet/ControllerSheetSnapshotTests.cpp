/*
 * Draws the controller sheet over its host in several states and saves each picture as a PNG in
 * the midi-learn folder of the test output directory. One test first fills the fixture with
 * devices and mappings, then takes the sheet through an editing, a listening and an enlarged state
 * at two editor sizes; the other draws it with nothing set up. The order of steps matters, since
 * each picture shows what the steps before it left behind.
 */
#include "ControllerSheetFixture.h"

namespace
{
using namespace corvane::test;

// Pictures of the sheet for a person to review; the test checks only that the sheet
// drew over its host.
class ControllerSheetSnapshot : public ControllerSheetTest
{
protected:
    void prepare()
    {
        devices->plug ("Studio Desk MIDI 1", "desk");
        devices->plug ("Pad Controller", "pad");
        chooseDevice ("desk");
        store (pairMapping ("tone", 1));
        store (mapping ("mix", 20));
        auto trim = mapping ("trim", 21, 3);
        trim.min = 0.125f;
        trim.max = 0.5f;
        store (trim);
        store (toggleMapping ("mute", 64));
        engine.rescanDevices();
        tick();
    }

    void write (const juce::String& name)
    {
        auto& editor = host();
        const auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);

        // The scrim darkens the host's grey at the corner.
        const auto corner = image.getPixelAt (2, 2);
        EXPECT_LT (corner.getBrightness(), juce::Colours::darkslategrey.getBrightness() * 0.5f) << name;

        const auto dir = juce::File (CORVANE_TEST_OUTPUT_DIR).getChildFile ("midi-learn");
        // A failed ASSERT leaves just this method, so the calling test still goes on to its next
        // picture.
        ASSERT_TRUE (dir.createDirectory());
        const auto file = dir.getChildFile (name + ".png");
        // JUCE opens an existing file for output at its end, so a picture left from an earlier run
        // would have the new one appended to it.
        file.deleteFile();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
    }
};

TEST_F (ControllerSheetSnapshot, WideAndNarrowWithMappingsAndAListeningRow)
{
    prepare();

    for (const auto& [w, h, name] : { std::tuple { busWidth, busHeight, "controller_sheet_wide" },
                                      std::tuple { channelWidth, channelHeight, "controller_sheet_narrow" } })
    {
        auto& s = openOnEditor (w, h);
        s.selectControl ("trim");
        write (juce::String (name) + "_editing");

        // Learning starts and stops in the engine, not in the sheet, so a refresh follows both
        // changes.
        engine.beginLearn ("comp");
        s.refresh (false);
        write (juce::String (name) + "_listening");
        engine.cancelLearn();
        s.refresh (false);

        // Bigger, with the toggle mapping's Button row.
        s.chooseWindowSize (150);
        s.selectControl ("mute");
        write (juce::String (name) + "_150_toggle");
    }
}
} // namespace

namespace
{
TEST_F (ControllerSheetSnapshot, WideWithNothingMappedAndNoDevice)
{
    openOnEditor (busWidth, busHeight);
    write ("controller_sheet_wide_empty");
}
} // namespace
