/*
 * Paints keys and bays in fixed looks on the bus and channel desks, measures some of their lights
 * and writes the picture to a PNG. Each sheet struct builds a panel with its children, and the
 * tests then only take snapshots of it. The sheets are locals of the test bodies because DeckPanel
 * looks up its contract while it is constructed, so the fixture must have registered the art
 * first. One test checks sizes and light levels at scales 1 and 2, the other that painting again
 * adds nothing to the store's render counts.
 */
#include "DeckTestSupport.h"

#include "family/Key.h"
#include "family/KeyBay.h"

using namespace ostrel::family;
using namespace deck_test;

namespace
{
// The bus desk's keys and push bay in every look, and the channel desk's mute/solo bay.
struct BusSheet
{
    BusSheet()
    {
        panel.setVisible (true);
        auto addKey = [this] (const juce::String& name, const juce::String& region) {
            auto* k = keys.add (new Key (name, face, "corvanebus", region, true));
            panel.addAndMakeVisible (k);
            // The key works out its bounds from its region and the panel's size, which the
            // DeckPanel constructor has already set.
            k->setBounds (k->regionBounds (panel.getLocalBounds()));
            return k;
        };
        addKey ("In", "eqin")->setToggleState (true, juce::dontSendNotification);
        addKey ("In", "widthin")->setState (juce::Button::buttonOver);
        addKey ("In", "spacein")->setState (juce::Button::buttonDown);
        // Even keys are lit. Press, hover and focus fall on the unlit keys 5, 7 and 9, while key
        // 10 is both lit and disabled.
        for (int i = 0; i < 12; ++i)
        {
            auto* k = addKey ("S", "s" + juce::String (i));
            k->setToggleState (i % 2 == 0, juce::dontSendNotification);
            if (i == 5)
                k->setState (juce::Button::buttonDown);
            if (i == 7)
                k->setState (juce::Button::buttonOver);
            if (i == 9)
                k->getProperties().set ("m7ForceFocus", true);
            if (i == 10)
                k->setEnabled (false);
        }
        panel.addAndMakeVisible (push);
        push.placeOnDeck (panel.getLocalBounds());
        // Bits 0 and 1, so both keys are lit.
        push.setLitMask (3);
        push.setKeyColour (1, face.warmLightColour (false));
        push.cap (0)->setState (juce::Button::buttonOver);
    }

    // Declared before the bay because the bay's initialiser reads it, and members are constructed
    // in declaration order.
    Face face;
    DeckPanel panel { "corvanebus" };
    juce::OwnedArray<Key> keys;
    KeyBay push { face, "corvanebus", "push", { "In", "Flood" }, KeyBay::independent };
};

struct ChannelSheet
{
    ChannelSheet()
    {
        panel.setVisible (true);
        panel.addAndMakeVisible (ms);
        ms.placeOnDeck (panel.getLocalBounds());
        ms.setLitMask (3);
        ms.setKeyColour (1, face.warmLightColour (false));
        ms.cap (1)->getProperties().set ("m7ForceFocus", true);
    }

    Face face;
    DeckPanel panel { "corvanechannel" };
    KeyBay ms { face, "corvanechannel", "ms", { "Mute", "Solo" }, KeyBay::independent };
};

using DeckWidgetSheet = DeckFixture;

TEST_F (DeckWidgetSheet, KeysAndBaysOnTheirDecksAtScalesOneAndTwo)
{
    BusSheet bus;
    ChannelSheet channel;

    // Two rows: 940 + 540 wide and 700 high at scale 1, then 1880 + 1080 wide and 1400 high at
    // scale 2, which sets the full width.
    juce::Image sheet (juce::Image::ARGB, 1880 + 1080, 700 + 1400, true);
    juce::Graphics g (sheet);
    int y = 0;
    for (float scale : { 1.0f, 2.0f })
    {
        const auto b = snapshot (bus.panel, scale), c = snapshot (channel.panel, scale);
        ASSERT_EQ (b.getWidth(), juce::roundToInt (940 * scale));
        ASSERT_EQ (b.getHeight(), juce::roundToInt (700 * scale));
        ASSERT_EQ (c.getWidth(), juce::roundToInt (540 * scale));
        g.drawImageAt (b, 0, y);
        g.drawImageAt (c, b.getWidth(), y);

        // Turns deck coordinates into snapshot pixels: at scale 2 the area 730, 669, 28 x 11
        // becomes 1460, 1338, 56 x 22. The cast loses nothing because both scales are whole
        // numbers.
        auto area = [scale] (int x, int yy, int w, int h) { return juce::Rectangle<int> (x, yy, w, h) * static_cast<int> (scale); };
        // Lit lights ("eqin", the push bay, both channel keys) outshine unlit ones ("widthin", "s1").
        const double unlit = meanBrightness (b, area (730, 669, 28, 11));
        EXPECT_GT (meanBrightness (b, area (346, 669, 28, 11)), unlit + 20.0) << scale;
        EXPECT_GT (meanBrightness (b, area (581, 669, 28, 11)), unlit + 20.0) << scale;
        EXPECT_GT (meanBrightness (b, area (58, 304, 24, 11)), meanBrightness (b, area (114, 304, 24, 11)) + 20.0) << scale;
        EXPECT_GT (meanBrightness (c, area (362, 334, 28, 11)), unlit + 20.0) << scale;
        EXPECT_GT (meanBrightness (c, area (362, 374, 28, 11)), unlit + 20.0) << scale;
        y += b.getHeight();
    }

    const auto dir = juce::File (CORVANE_TEST_OUTPUT_DIR).getChildFile ("family");
    ASSERT_TRUE (dir.createDirectory());
    const auto file = dir.getChildFile ("deck_widget_sheet.png");
    // FileOutputStream appends to an existing file, so a picture from an earlier run has to go
    // first.
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (sheet, out));
}

TEST_F (DeckWidgetSheet, SecondPaintOfTheSheetRendersNothing)
{
    BusSheet bus;
    ChannelSheet channel;
    auto& store = art::Store::get();
    for (float scale : { 1.0f, 2.0f })
    {
        snapshot (bus.panel, scale);
        snapshot (channel.panel, scale);
    }
    // Both scales have been painted once by now, so the counts already include what these looks
    // need; a look that is not reused in the second round would raise them.
    const int patches = art::Store::TestAccess (store).patchRenderCount(), decks = art::Store::TestAccess (store).deckRenderCount();
    for (float scale : { 1.0f, 2.0f })
    {
        snapshot (bus.panel, scale);
        snapshot (channel.panel, scale);
    }
    EXPECT_EQ (art::Store::TestAccess (store).patchRenderCount(), patches);
    EXPECT_EQ (art::Store::TestAccess (store).deckRenderCount(), decks);
}
} // namespace
