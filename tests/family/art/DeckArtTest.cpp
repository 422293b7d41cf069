/*
 * Renders decks, patches and lamps through the Store and checks their size, position, pixels,
 * cache keys and threading. The fixture replaces the Store around each test and registers the
 * shipped "corvanebus" art along with "flat", a made grey desk whose results can be computed by
 * hand. A render looks up the contract, takes a decoded master of the matching scale and caches
 * the finished image. TestAccess exposes the caches and counters that tell which of these steps
 * ran. Masters are decoded on the message thread only, so the outcome of a request depends on the
 * thread it comes from.
 */
#include "MessagePump.h"
#include "TestBundles.h"

#include "family/art/Store.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

using namespace ostrel::family::art;

namespace
{
using FlatBundle = testbundles::TestBundle<7>;

std::string pngBytes (const juce::Image& image)
{
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    // PNG data contains zero bytes, so the string is built from a pointer and a length; built from
    // the pointer alone it would end at the first zero.
    return std::string (static_cast<const char*> (out.getData()), out.getDataSize());
}

std::string flatPng (int w, int h, juce::Colour colour)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    image.clear (image.getBounds(), colour);
    return pngBytes (image);
}

using art_test::pumpUntil;

// The sRGB curve from a byte to linear light in 0..1. Together with linearToSrgb it gives the lift
// tests an expected value that does not come from the Store. Byte 100 gives about 0.127.
double srgbToLinear (int byte)
{
    const double c = byte / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow ((c + 0.055) / 1.055, 2.4);
}

int linearToSrgb (double v)
{
    const double c = v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow (v, 1.0 / 2.4) - 0.055;
    // The clamp comes before the scaling, so light lifted above 1 ends at 255 and does not run
    // past the byte range.
    return static_cast<int> (std::lround (juce::jlimit (0.0, 1.0, c) * 255.0));
}

struct ChannelMeans
{
    double r = 0, g = 0, b = 0;
};

// Averages the stored sRGB bytes, not linear light. The area must not be empty, since n would stay
// 0 and the means would be 0 / 0, and it must lie within the image, since pixels outside read as
// transparent black and pull the means down.
ChannelMeans meansOf (const juce::Image& image, juce::Rectangle<int> area)
{
    ChannelMeans m;
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            m.r += c.getRed();
            m.g += c.getGreen();
            m.b += c.getBlue();
            ++n;
        }
    m.r /= n;
    m.g /= n;
    m.b /= n;
    return m;
}

constexpr juce::uint32 deckGrey = 0xff646464; // sRGB 100 on every channel

class DeckArt : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Destroying first makes the get() below build a new Store, so caches start empty and
        // render counters at 0. Tests that compare with absolute counts depend on this.
        Store::TestAccess::destroy();
        auto& s = Store::get();
        s.registerBundle ("corvanebus", busArtBundle::bundle());

        // A 20 x 20 desk of flat grey, with one light crop "glow" at 5, 5, 5 x 5 design pixels.
        juce::Image glow (juce::Image::ARGB, 10, 10, true);
        glow.clear (glow.getBounds(), juce::Colours::white);
        // The crop is 5 x 2 = 10 at x2 and 5 x 3.6 = 18 at x36, but only x2 images are supplied
        // and the contract gives no mean. The tests for prewarming and for the measured mean rely
        // on these two gaps.
        s.registerBundle ("flat", FlatBundle::make ({ { "contract.json", R"({"frame":[20,20],"deck":"deck",
                                   "crops":{"glow":{"x2":[10,10,10,10],"x36":[18,18,18,18]}}})" },
                                                      { "deck_x2.png", flatPng (40, 40, juce::Colour (deckGrey)) },
                                                      { "glow_x2.png", pngBytes (glow) } }));
    }

    void TearDown() override { Store::TestAccess::destroy(); }

    Store& store() { return Store::get(); }
    Store::TestAccess access() { return Store::TestAccess (store()); }
};

TEST_F (DeckArt, DeckRendersAtTheAskedSizeFromTheMatchingMaster)
{
    const auto small = store().renderDeck ("corvanebus", 940, 700);
    ASSERT_TRUE (small.isValid());
    EXPECT_EQ (small.getWidth(), 940);
    EXPECT_EQ (small.getHeight(), 700);
    EXPECT_TRUE (access().masterCache().contains ("corvanebus|deck_x2"));
    EXPECT_FALSE (access().masterCache().contains ("corvanebus|deck_x36"));
    EXPECT_TRUE (access().deckCache().contains ("corvanebus|deck|940x700"));

    // 1881 / 940 is just above 2.001: the x36 master.
    const auto large = store().renderDeck ("corvanebus", 1882, 1401);
    ASSERT_TRUE (large.isValid());
    EXPECT_EQ (large.getWidth(), 1882);
    EXPECT_TRUE (access().masterCache().contains ("corvanebus|deck_x36"));

    // A side of 1 pixel is refused in either direction, and an unregistered set gives a null image
    // too.
    EXPECT_TRUE (store().renderDeck ("corvanebus", 1, 700).isNull());
    EXPECT_TRUE (store().renderDeck ("corvanebus", 940, 1).isNull());
    EXPECT_TRUE (store().renderDeck ("nosuchset", 940, 700).isNull());
}

TEST_F (DeckArt, AtMostThreeDeckSizesStayPerSetMostRecentFirst)
{
    auto& s = store();
    for (int w : { 100, 200, 300 })
        ASSERT_TRUE (s.renderDeck ("corvanebus", w, w).isValid());

    // The counter is read after the first three renders, so an unchanged value shows that the next
    // request came from the cache.
    const int rendersBefore = Store::TestAccess (s).deckRenderCount();
    ASSERT_TRUE (s.renderDeck ("corvanebus", 100, 100).isValid()); // cached: now the most recent
    EXPECT_EQ (Store::TestAccess (s).deckRenderCount(), rendersBefore);

    ASSERT_TRUE (s.renderDeck ("corvanebus", 400, 400).isValid()); // evicts 200, the least recent
    EXPECT_TRUE (Store::TestAccess (s).deckCache().contains ("corvanebus|deck|100x100"));
    EXPECT_FALSE (Store::TestAccess (s).deckCache().contains ("corvanebus|deck|200x200"));
    EXPECT_TRUE (Store::TestAccess (s).deckCache().contains ("corvanebus|deck|300x300"));
    EXPECT_TRUE (Store::TestAccess (s).deckCache().contains ("corvanebus|deck|400x400"));

    // The order is that of last use, not of rendering. After 100, 200, 300 and the repeated 100
    // the list reads 100, 300, 200; adding 400 at the front pushes 200 off the end.
    const std::vector<juce::String> expected { "corvanebus|deck|400x400", "corvanebus|deck|100x100", "corvanebus|deck|300x300" };
    EXPECT_EQ (Store::TestAccess (s).recentDecks ("corvanebus"), expected);

    // Another set keeps its own list.
    ASSERT_TRUE (s.renderDeck ("flat", 40, 40).isValid());
    EXPECT_EQ (Store::TestAccess (s).recentDecks ("corvanebus").size(), 3u);
}

TEST_F (DeckArt, DeckMeanIsMeasuredOnlyWhenTheContractHasNone)
{
    auto& s = store();
    // A mean of all zero bits stands for "not given". Rendering the deck then writes the measured
    // colour into the stored contract, so a later findContract sees it.
    ASSERT_EQ (s.findContract ("flat")->contract.mean.getARGB(), 0u);
    ASSERT_TRUE (s.renderDeck ("flat", 20, 20).isValid());
    EXPECT_EQ (s.findContract ("flat")->contract.mean.getARGB(), deckGrey);

    const auto busMean = s.findContract ("corvanebus")->contract.mean;
    // This contract brings its own mean, which a deck render must leave as it is.
    ASSERT_EQ (busMean.getARGB(), 0xff1c1f22u); // 28, 31, 34
    ASSERT_TRUE (s.renderDeck ("corvanebus", 94, 70).isValid());
    EXPECT_EQ (s.findContract ("corvanebus")->contract.mean, busMean);
}

TEST_F (DeckArt, ConcurrentRequestsForOneDeckRenderItOnce)
{
    auto& s = store();
    // The master decodes on the message thread only; the racing threads then find it cached.
    ASSERT_TRUE (s.loadImage (s.findContract ("corvanebus"), "deck", 0).isValid());

    // The vector has its full size before the threads start, so each thread writes only its own
    // element and nothing is reallocated under them. The results are read after all joins.
    std::vector<juce::Image> results (4);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < results.size(); ++i)
        threads.emplace_back ([&, i] { results[i] = s.renderDeck ("corvanebus", 470, 350); });
    for (auto& t : threads)
        t.join();

    EXPECT_EQ (Store::TestAccess (s).deckRenderCount(), 1);
    // Equal pixel data pointers mean that the four images share one buffer, so every thread
    // received the one cached render and not an equal copy.
    for (const auto& r : results)
        EXPECT_EQ (r.getPixelData(), results[0].getPixelData());
}

TEST_F (DeckArt, DeckAskedInsideARequestScopeIsRecordedNotRendered)
{
    // While the scope is open, a deck that is not cached is noted under its cache key and a null
    // image is returned at once.
    RequestScope scope;
    EXPECT_TRUE (store().renderDeck ("corvanebus", 940, 700).isNull());
    EXPECT_EQ (scope.missingKey, "corvanebus|deck|940x700");
    EXPECT_EQ (access().deckRenderCount(), 0);
}

TEST_F (DeckArt, StatePatchTakesItsCropPlacedOnTheDeck)
{
    auto& s = store();
    const auto patch = s.renderPatch ("corvanebus", "push_m1", {}, 940, 700, {});
    ASSERT_TRUE (patch.image.isValid());
    // The bay's crop at x2 is 1130, 1290, 250 x 90: half of it on a deck of design size.
    EXPECT_EQ (juce::Rectangle<int> (patch.x, patch.y, patch.w, patch.h), juce::Rectangle<int> (565, 645, 125, 45));
    EXPECT_EQ (patch.image.getWidth(), 125);
    EXPECT_EQ (patch.image.getHeight(), 45);
    EXPECT_TRUE (Store::TestAccess (s).renderCache().contains ("corvanebus|patch|push_m1|940x700"));

    // At 1.5 times the design size the x2 art is still used (1410 / 940 < 2.001).
    const auto wide = s.renderPatch ("corvanebus", "push_m1", {}, 1410, 1050, {});
    // From x2 art the factor is 1410 / 1880 = 0.75. Left 1130 gives 847.5, rounded down to 847,
    // and right 1380 gives exactly 1035, so the width is 188. Top 1290 gives 967.5, so 967, and
    // the height is 1035 - 967 = 68.
    EXPECT_EQ (juce::Rectangle<int> (wide.x, wide.y, wide.w, wide.h), juce::Rectangle<int> (847, 967, 188, 68));
    EXPECT_FALSE (Store::TestAccess (s).masterCache().contains ("corvanebus|push_m1_x36"));

    // At 2.5 times the x36 crop (2034, 2322, 450 x 162) is used.
    const auto big = s.renderPatch ("corvanebus", "push_m1", {}, 2350, 1750, {});
    EXPECT_TRUE (Store::TestAccess (s).masterCache().contains ("corvanebus|push_m1_x36"));
    EXPECT_EQ (big.x, 1412);
    EXPECT_EQ (big.y, 1612);
    // The right and bottom edges, 2484 in the x36 master, land on 1725 exactly. A tiny
    // floating-point error could push the outward rounding one pixel further, hence the tolerance
    // of 1.
    EXPECT_NEAR (big.w, 313, 1);
    EXPECT_NEAR (big.h, 113, 1);
}

TEST_F (DeckArt, PatchWithoutAnythingOrWithUnknownPartsIsEmpty)
{
    auto& s = store();
    EXPECT_TRUE (s.renderPatch ("corvanebus", {}, {}, 940, 700, {}).image.isNull());
    EXPECT_TRUE (s.renderPatch ("corvanebus", "nosuchstate", {}, 940, 700, {}).image.isNull());
    EXPECT_TRUE (s.renderPatch ("corvanebus", {}, { { "nosuchlight", { 0xffff0000, 1.0f, 0.0f, 1.0f } } }, 940, 700, {}).image.isNull());
    EXPECT_TRUE (s.renderPatch ("nosuchset", "push_m1", {}, 940, 700, {}).image.isNull());
    // An empty result is not stored, so none of these requests leaves an entry behind.
    EXPECT_EQ (Store::TestAccess (s).renderCache().size(), 0u);
}

TEST_F (DeckArt, LitPatchIsBrighterInTheLightsHue)
{
    auto& s = store();
    const LightStyle red { 0xffff2010, 1.0f, 0.0f, 1.0f };
    const auto lit = s.renderPatch ("corvanebus", {}, { { "eqin_l", red } }, 940, 700, {});
    ASSERT_TRUE (lit.image.isValid());
    // The light's crop at x2: 692, 1338, 56 x 22.
    EXPECT_EQ (juce::Rectangle<int> (lit.x, lit.y, lit.w, lit.h), juce::Rectangle<int> (346, 669, 28, 11));
    // The style's colour is written in hex and its three numbers in thousandths, so 1.0 becomes
    // 1000. With no state its field stays empty between the two bars.
    EXPECT_TRUE (Store::TestAccess (s).renderCache().contains ("corvanebus|patch||940x700|eqin_l|ffff2010:1000:0:1000"));

    const auto deck = s.renderDeck ("corvanebus", 940, 700);
    // The unlit deck under the same rectangle is the baseline. The checks compare the rise of each
    // channel over it, so the deck's own tone does not count.
    const auto before = meansOf (deck, { lit.x, lit.y, lit.w, lit.h });
    const auto after = meansOf (lit.image, lit.image.getBounds());
    EXPECT_GT (after.r - before.r, 20.0);
    EXPECT_GT (after.r - before.r, 2.0 * (after.g - before.g));
    EXPECT_GT (after.r - before.r, 2.0 * (after.b - before.b));

    // The same light in blue lifts blue most; a different style is a different entry.
    const auto blue = s.renderPatch ("corvanebus", {}, { { "eqin_l", { 0xff1020ff, 1.0f, 0.0f, 1.0f } } }, 940, 700, {});
    const auto blueMeans = meansOf (blue.image, blue.image.getBounds());
    EXPECT_GT (blueMeans.b - before.b, 2.0 * (blueMeans.r - before.r));
    // The two entries are the red and the blue patch. The deck rendered in between goes to the
    // separate deck cache.
    EXPECT_EQ (Store::TestAccess (s).renderCache().size(), 2u);
}

TEST_F (DeckArt, LiftMultipliesLinearLightInsideItsRoundedRectangle)
{
    auto& s = store();
    // At 40 x 40 device pixels the patch is resampled at exactly 1: the lifted bytes show as made.
    const Lift lift { 5.0f, 5.0f, 5.0f, 5.0f, 0.0f, 2.0f, 0.0f };
    const auto patch = s.renderPatch ("flat", {}, {}, 40, 40, { lift });
    ASSERT_TRUE (patch.image.isValid());
    // Master rectangle 10..20 grown by one pixel of soft edge.
    EXPECT_EQ (juce::Rectangle<int> (patch.x, patch.y, patch.w, patch.h), juce::Rectangle<int> (9, 9, 12, 12));

    // Takes deck coordinates and subtracts the patch origin, so deck pixel 10, 10 is patch pixel
    // 1, 1.
    auto at = [&] (int deckX, int deckY) { return patch.image.getPixelAt (deckX - patch.x, deckY - patch.y); };
    // Byte 100 is about 0.127 in linear light; doubled to 0.255 it comes back as about 138.
    // Doubling the byte itself would give 200.
    const int doubled = linearToSrgb (2.0 * srgbToLinear (100));
    for (const auto& p : { juce::Point<int> (10, 10), juce::Point<int> (15, 15), juce::Point<int> (19, 19) })
    {
        const auto c = at (p.x, p.y);
        EXPECT_NEAR (c.getRed(), doubled, 1) << p.toString();
        EXPECT_EQ (c.getRed(), c.getGreen());
        EXPECT_EQ (c.getRed(), c.getBlue());
    }
    // The one-pixel margin belongs to the patch but keeps the deck's value, so the patch joins the
    // deck without a seam.
    EXPECT_EQ (at (9, 15).getRed(), 100);
    EXPECT_EQ (at (20, 15).getRed(), 100);

    // Shading: strength 0.5 halves the linear light.
    const auto shaded = s.renderPatch ("flat", {}, {}, 40, 40, { { 5.0f, 5.0f, 5.0f, 5.0f, 0.0f, 0.5f, 0.0f } });
    // Patch pixel 6, 6 is deck pixel 15, 15, in the middle of the lift. Half of 0.127 comes back
    // as about 71.
    EXPECT_NEAR (shaded.image.getPixelAt (6, 6).getRed(), linearToSrgb (0.5 * srgbToLinear (100)), 1);
}

TEST_F (DeckArt, RoundedLiftLeavesItsCornersAndFeatherSoftensItsEdge)
{
    auto& s = store();
    // A 10 x 10 design lift with radius 4 (8 master pixels): the corner pixel lies outside the arc.
    const auto rounded = s.renderPatch ("flat", {}, {}, 40, 40, { { 2.0f, 2.0f, 10.0f, 10.0f, 4.0f, 2.0f, 0.0f } });
    auto at = [&] (const Patch& p, int x, int y) { return p.image.getPixelAt (x - p.x, y - p.y).getRed(); };
    // The arc's centre is at 12, 12 in master pixels. The middle of pixel 4, 4 lies about 10.6
    // away, more than the radius of 8, so it stays unlifted. At x = 14 the top edge is already
    // straight and the lift shows.
    EXPECT_EQ (at (rounded, 4, 4), 100);
    EXPECT_GT (at (rounded, 14, 4), 130);

    // A feather of 2 design pixels (4 master pixels) ramps over about four pixels.
    const auto soft = s.renderPatch ("flat", {}, {}, 40, 40, { { 5.0f, 5.0f, 10.0f, 10.0f, 0.0f, 2.0f, 2.0f } });
    // The master rectangle 10..30 grows by 3 on each side, which is half of the 4 pixel feather
    // plus the one pixel of margin: 20 + 6 = 26.
    EXPECT_EQ (juce::Rectangle<int> (soft.x, soft.y, soft.w, soft.h), juce::Rectangle<int> (7, 7, 26, 26));
    const int edge = at (soft, 10, 20), inside = at (soft, 13, 20), outside = at (soft, 7, 20);
    EXPECT_GT (edge, 100);
    EXPECT_LT (edge, inside);
    EXPECT_EQ (outside, 100);
}

TEST_F (DeckArt, NeutralLiftShapesTheKeyAndBoundsButNoPixel)
{
    auto& s = store();
    const Lift neutral { 5.0f, 5.0f, 5.0f, 5.0f, 1.5f, 1.0f, 0.0f };
    const auto patch = s.renderPatch ("flat", {}, {}, 40, 40, { neutral });
    ASSERT_TRUE (patch.image.isValid());
    EXPECT_EQ (juce::Rectangle<int> (patch.x, patch.y, patch.w, patch.h), juce::Rectangle<int> (9, 9, 12, 12));
    // A strength of 1 must give back each byte exactly, with no rounding error from the way
    // through linear light.
    for (int y = 0; y < patch.h; ++y)
        for (int x = 0; x < patch.w; ++x)
            ASSERT_EQ (patch.image.getPixelAt (x, y).getARGB(), deckGrey);

    // Feather 0 writes no feather part; a positive feather does.
    EXPECT_TRUE (Store::TestAccess (s).renderCache().contains ("flat|patch||40x40|lift5 5 5 5:1.5:1000"));
    s.renderPatch ("flat", {}, {}, 40, 40, { { 5.0f, 5.0f, 5.0f, 5.0f, 1.5f, 1.0f, 2.5f } });
    EXPECT_TRUE (Store::TestAccess (s).renderCache().contains ("flat|patch||40x40|lift5 5 5 5:1.5:1000:2.5"));
}

TEST_F (DeckArt, PatchKeyListsLightsThenLiftsInOrder)
{
    const PatchRequest request { "corvanebus", "eqin_down", { { "eqin_l", { 0xff7ed4e6, 0.92f, 0.0f, 1.0f } } }, 940, 700, { { 334.8f, 656.8f, 50.4f, 22.4f, 2.2f, 0.35f, 0.0f }, { 337.2f, 659.2f, 45.6f, 17.6f, 0.5f, 1.85f, 0.0f } } };
    // Only the strength of a lift is written in thousandths, so 0.35 becomes 350 and 1.85 becomes
    // 1850. Its rectangle and radius stay plain numbers in design pixels.
    EXPECT_EQ (patchCacheKey (request),
               "corvanebus|patch|eqin_down|940x700|eqin_l|ff7ed4e6:920:0:1000"
               "|lift334.8 656.8 50.4 22.4:2.2:350|lift337.2 659.2 45.6 17.6:0.5:1850");
    EXPECT_EQ (deckCacheKey ("corvanebus", 940, 700), "corvanebus|deck|940x700");
    EXPECT_EQ (lampCacheKey ("family", { 0xff7ed4e6, 1.0f, 0.25f, 1.0f }, 40), "family|lamp|40|ff7ed4e6:1000:250:1000");
}

TEST_F (DeckArt, LightAndLiftComposeOverAState)
{
    auto& s = store();
    const std::vector<PatchLight> lights { { "push_l1", { 0xff7ed4e6, 0.92f, 0.0f, 1.0f } } };
    const std::vector<Lift> press { { 625.8f, 656.8f, 54.4f, 22.4f, 2.2f, 0.35f, 0.0f } };
    const auto plain = s.renderPatch ("corvanebus", "push_m2", {}, 940, 700, {});
    const auto lit = s.renderPatch ("corvanebus", "push_m2", lights, 940, 700, {});
    const auto pressed = s.renderPatch ("corvanebus", "push_m2", lights, 940, 700, press);
    ASSERT_TRUE (plain.image.isValid() && lit.image.isValid() && pressed.image.isValid());
    // The light, 639..667 by 669..680, lies within the bay's crop, 565..690 by 645..690, so adding
    // it does not enlarge the patch.
    EXPECT_EQ (juce::Rectangle<int> (lit.x, lit.y, lit.w, lit.h), juce::Rectangle<int> (plain.x, plain.y, plain.w, plain.h));

    // Light "push_l1" sits at 639, 669, 28 x 11 on the deck.
    const juce::Rectangle<int> light (639 - plain.x, 669 - plain.y, 28, 11);
    const auto p = meansOf (plain.image, light), l = meansOf (lit.image, light), d = meansOf (pressed.image, light);
    // The light's colour is strongest in green and blue, so the sum of these two shows the rise
    // best.
    EXPECT_GT (l.b + l.g, p.b + p.g + 40.0);
    EXPECT_LT (d.g, l.g); // the press shades what the light brightened
    // Outside the press and the light nothing changes.
    EXPECT_EQ (pressed.image.getPixelAt (1, 1), plain.image.getPixelAt (1, 1));
}

TEST_F (DeckArt, RepeatedPatchRequestIsServedFromTheCache)
{
    auto& s = store();
    const std::vector<PatchLight> lights { { "push_l0", { 0xff7ed4e6, 0.92f, 0.0f, 1.0f } } };
    const auto first = s.renderPatch ("corvanebus", "push_m1", lights, 940, 700, {});
    const int renders = Store::TestAccess (s).patchRenderCount();
    const auto second = s.renderPatch ("corvanebus", "push_m1", lights, 940, 700, {});
    EXPECT_EQ (Store::TestAccess (s).patchRenderCount(), renders);
    // The cached patch shares its pixel buffer with the first result, so writing into one of them
    // would change the other.
    EXPECT_EQ (second.image.getPixelData(), first.image.getPixelData());
    EXPECT_EQ (second.x, first.x);
    EXPECT_EQ (second.w, first.w);
}

TEST_F (DeckArt, PatchOffTheMessageThreadWaitsForTheDrainThenBakes)
{
    auto& s = store();
    Patch offThread;
    // This thread may not decode, so the missing master is queued under its key and the patch
    // comes back empty.
    std::thread t ([&] { offThread = s.renderPatch ("corvanebus", "eqin_down", {}, 940, 700, {}); });
    t.join();
    EXPECT_TRUE (offThread.image.isNull());
    EXPECT_TRUE (Store::TestAccess (s).isDecodeQueued ("corvanebus|eqin_down_x2"));

    const PatchRequest request { "corvanebus", "eqin_down", {}, 940, 700, {} };
    // The job is tied to the key of the missing master, not to that of the patch. Pumping messages
    // below lets the queued decode run on this thread, after which the patch can be baked.
    s.bake ("corvanebus|eqin_down_x2", patchJob (request), false);
    // Waiting for the job count to reach 0 as well keeps TearDown from destroying the Store while
    // the job is still in flight.
    ASSERT_TRUE (pumpUntil ([&] { return Store::TestAccess (s).renderCache().contains (patchCacheKey (request)) && Store::TestAccess (s).jobsInFlightCount() == 0; }));
}

TEST_F (DeckArt, WithNoBakeThreadAPaintsPatchIsBakedWhereItWasAsked)
{
    auto& s = store();
    // Every attempt to start the bake thread now fails, which leaves the calling thread to do the
    // work.
    Store::TestAccess (s).setBakeThreadStart ([] (juce::Thread&) { return false; });
    const PatchRequest request { "corvanebus", "push_m1", {}, 940, 700, {} };
    {
        RequestScope scope;
        EXPECT_TRUE (s.renderPatch (request.set, request.state, request.lights, request.deckWidth, request.deckHeight, request.lifts).image.isNull());
        ASSERT_TRUE (scope.missingKey.isNotEmpty());
        // The scope is still open here, yet the job has to render and not merely record another
        // miss. No messages are pumped before the checks below, so the bake must be complete when
        // this call returns.
        s.bake (scope.missingKey, patchJob (request), false);
    }
    EXPECT_TRUE (Store::TestAccess (s).renderCache().contains (patchCacheKey (request)));
    EXPECT_EQ (Store::TestAccess (s).jobsInFlightCount(), 0);
    EXPECT_TRUE (s.renderPatch (request.set, request.state, request.lights, request.deckWidth, request.deckHeight, request.lifts).image.isValid());
}

TEST_F (DeckArt, LampIsLitAndSizedFromItsContract)
{
    auto& s = store();
    const LightStyle off { 0xffe8323c, 0.0f, 0.0f, 1.0f };
    const LightStyle on { 0xffe8323c, 1.0f, 0.0f, 1.0f };
    const auto dark = s.renderLamp ("corvanebus", off, 40); // no lamp of its own: the family's
    const auto lit = s.renderLamp ("corvanebus", on, 40);
    ASSERT_TRUE (dark.isValid() && lit.isValid());
    EXPECT_EQ (dark.getWidth(), 40);
    EXPECT_EQ (dark.getHeight(), 40);
    EXPECT_TRUE (Store::TestAccess (s).masterCache().contains ("family|lamp_body_x2"));
    EXPECT_FALSE (Store::TestAccess (s).masterCache().contains ("family|lamp_body_x36"));
    // The entry is filed under "family", the set that owns the lamp, and not under the set that
    // asked.
    EXPECT_TRUE (Store::TestAccess (s).renderCache().contains ("family|lamp|40|ffe8323c:1000:0:1000"));

    const juce::Rectangle<int> centre (16, 16, 8, 8);
    const auto d = meansOf (dark, centre), l = meansOf (lit, centre);
    // The two styles differ only in their first number, 0 against 1, so the rise in red comes from
    // the light alone.
    EXPECT_GT (l.r - d.r, 30.0);
    EXPECT_GT (l.r - d.r, l.b - d.b);

    const auto large = s.renderLamp ("family", on, 73);
    ASSERT_TRUE (large.isValid());
    EXPECT_EQ (large.getHeight(), 73);
    EXPECT_TRUE (Store::TestAccess (s).masterCache().contains ("family|lamp_body_x36"));

    EXPECT_TRUE (s.renderLamp ("family", on, 1).isNull());
    const int renders = Store::TestAccess (s).lampRenderCount();
    s.renderLamp ("family", on, 73);
    EXPECT_EQ (Store::TestAccess (s).lampRenderCount(), renders);
}

TEST_F (DeckArt, PrewarmCropsDecodesEveryCropAtTheDecksScale)
{
    auto& s = store();
    std::thread t ([&] { s.prewarmCrops ("corvanebus", 940); });
    t.join();
    // Off the message thread prewarming only queues the decodes.
    EXPECT_TRUE (Store::TestAccess (s).isDecodeQueued ("corvanebus|push_m1_x2"));
    EXPECT_TRUE (Store::TestAccess (s).isDecodeQueued ("corvanebus|s11_l_x2"));
    // Only images named by crops are prewarmed. The deck master is not among them.
    EXPECT_FALSE (Store::TestAccess (s).isDecodeQueued ("corvanebus|deck_x2"));

    s.prewarmCrops ("flat", 100); // 100 / 20 > 2.001, but "flat" has no x36 art
    // This call runs on the message thread, so the decode is done by the time it returns. Without
    // x36 art it falls back to x2.
    EXPECT_TRUE (Store::TestAccess (s).masterCache().contains ("flat|glow_x2"));
    // An unknown set must be ignored quietly; this passes if the call returns.
    s.prewarmCrops ("nosuchset", 940);
}
} // namespace
