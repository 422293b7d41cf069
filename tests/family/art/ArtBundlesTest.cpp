/*
 * Checks the embedded art bundles and the Store that serves them. productBundles lists each bundle
 * with its set name and entry count; registered puts one into the store and returns its entry,
 * which load then uses to decode images. The later tests compare decoded sizes, formats and pixels
 * with the contract held in each entry. Store::get() hands out one shared store, so what a test
 * registers stays there for the tests after it.
 */
#include "family/art/Store.h"

#include <gtest/gtest.h>

#include <set>

using namespace ostrel::family::art;

namespace
{
struct NamedBundle
{
    const char* set;
    ArtBundle bundle;
    // Pinned by hand, so adding or removing an embedded file fails until the number is updated.
    int entries;
};

std::vector<NamedBundle> productBundles()
{
    // Tests pick bundles by position: 0 family, 1 bus, 2 channel, 3 knobs. Keep the order.
    return { { "family", familyArtBundle::bundle(), 51 },
             { "corvanebus", busArtBundle::bundle(), 76 },
             { "corvanechannel", channelArtBundle::bundle(), 11 },
             { "corvaneknobs", knobArtBundle::bundle(), 19 } };
}

const Store::SetEntry* registered (const NamedBundle& b)
{
    auto& store = Store::get();
    // Registering a name again keeps the first bundle, so several tests may call this for the same
    // set.
    store.registerBundle (b.set, b.bundle);
    return store.findContract (b.set);
}

juce::Image load (const Store::SetEntry* set, const juce::String& stem, int scale)
{
    // scale is an index, 0 for x2 and 1 for x36, not a factor.
    return Store::get().loadImage (set, stem, scale);
}
} // namespace

TEST (ArtBundles, LookupFindsResourcesByResourceNameOnly)
{
    for (const auto& b : productBundles())
    {
        SCOPED_TRACE (b.set);
        EXPECT_EQ (b.bundle.count, b.entries);

        int size = -1;
        const char* contract = b.bundle.lookup ("contract_json", size);
        ASSERT_NE (contract, nullptr);
        EXPECT_TRUE (juce::String::fromUTF8 (contract, size).trimStart().startsWith ("{"));

        // The table is keyed by resource name, so the file name misses. A miss also writes 0 to
        // the size, clearing the value left by the hit above.
        EXPECT_EQ (b.bundle.lookup ("contract.json", size), nullptr);
        EXPECT_EQ (size, 0);
        EXPECT_EQ (b.bundle.lookup ("", size), nullptr);
        EXPECT_EQ (b.bundle.lookup (nullptr, size), nullptr);
        EXPECT_EQ (size, 0);

        std::set<std::string> files;
        for (int i = 0; i < b.bundle.count; ++i)
        {
            files.insert (b.bundle.fileNames[i]);
            EXPECT_NE (b.bundle.lookup (b.bundle.resourceNames[i], size), nullptr) << b.bundle.fileNames[i];
            EXPECT_GT (size, 0);
        }
        // A set drops repeats, so equal sizes mean no file name occurs twice.
        EXPECT_EQ (files.size(), static_cast<size_t> (b.entries));
    }

    int size = 0;
    EXPECT_NE (familyArtBundle::findNamedResource ("Archivo400_ttf", size), nullptr);
    EXPECT_NE (familyArtBundle::findNamedResource ("knob48_body_x2_png", size), nullptr);
    EXPECT_NE (busArtBundle::findNamedResource ("fader_lit_x2_png", size), nullptr);
    // The maker's logo is embedded on its own, in no bundle.
    EXPECT_EQ (busArtBundle::findNamedResource ("maker_logo_png", size), nullptr);
}

TEST (ArtBundles, FindFileGoesThroughTheFileList)
{
    auto& store = Store::get();
    const auto* family = store.findContract ("family");
    ASSERT_NE (family, nullptr);

    int size = -1;
    // findFile wants the file name as listed, hyphen and dot included; the underscore spelling
    // used for resources misses here.
    EXPECT_NE (store.findFile (family, "Archivo-600.ttf", size), nullptr);
    EXPECT_GT (size, 100000);
    EXPECT_EQ (store.findFile (family, "Archivo600_ttf", size), nullptr);
    EXPECT_EQ (size, 0);
    EXPECT_EQ (store.findFile (nullptr, "contract.json", size), nullptr);
}

TEST (ArtBundles, RegistrationKeepsTheFirstBundleAndIgnoresNullLookups)
{
    auto& store = Store::get();
    const auto* family = store.findContract ("family");
    // Copied before the second registration; read afterwards from the entry, it would only be
    // compared with itself.
    const auto firstLookup = family->bundle.lookup;

    store.registerBundle ("family", busArtBundle::bundle());
    EXPECT_EQ (store.findContract ("family")->bundle.lookup, firstLookup);

    store.registerBundle ("corvanechannel", channelArtBundle::bundle());
    store.registerBundle ("corvanechannel", knobArtBundle::bundle());
    EXPECT_EQ (store.findContract ("corvanechannel")->bundle.count, 11);

    // Left without a lookup function, this bundle is ignored and does not take up the name: the
    // real bundle registered after it under that name is accepted.
    ArtBundle empty;
    store.registerBundle ("never-registered", empty);
    EXPECT_EQ (store.findContract ("never-registered"), nullptr);
    store.registerBundle ("never-registered", knobArtBundle::bundle());
    EXPECT_NE (store.findContract ("never-registered"), nullptr);
}

TEST (ArtBundles, ImageExistenceAndScaleChoice)
{
    auto& store = Store::get();
    const auto* bus = registered (productBundles()[1]);
    EXPECT_TRUE (store.hasImage (bus, "deck", 0));
    EXPECT_TRUE (store.hasImage (bus, "deck", 1));
    EXPECT_TRUE (store.hasImage (bus, "s0_down", 1));
    // knob48_body belongs to the family set; the bus set does not answer for another set's images.
    EXPECT_FALSE (store.hasImage (bus, "knob48_body", 0));

    const auto* family = store.findContract ("family");
    // x36 is chosen only above 2.001, a small margin that keeps a scale of 2 with rounding noise
    // on the x2 image. A missing stem gives false even at 3.6.
    EXPECT_FALSE (store.prefersX36 (family, "knob48_body", 2.001));
    EXPECT_TRUE (store.prefersX36 (family, "knob48_body", 2.0011));
    EXPECT_FALSE (store.prefersX36 (family, "no_such_stem", 3.6));
}

TEST (ArtBundles, FamilyFontUsesTheEmbeddedTypeface)
{
    auto& store = Store::get();
    const auto regular = store.font (14.0f, false);
    const auto semibold = store.font (14.0f, true, 0.08f);
    EXPECT_TRUE (regular.getTypefaceName().containsIgnoreCase ("Archivo"));
    EXPECT_TRUE (semibold.getTypefaceName().containsIgnoreCase ("Archivo"));
    // Both weights carry the family name, so comparing typefaces is what shows they are different
    // faces.
    EXPECT_NE (regular.getTypefacePtr().get(), semibold.getTypefacePtr().get());
    EXPECT_FLOAT_EQ (regular.getHeight(), 14.0f);
    EXPECT_FLOAT_EQ (semibold.getExtraKerningFactor(), 0.08f);
}

// Every image the contracts and desks name exists at the size they expect, decodes with
// alpha where it is a PNG, and stems exist at both scales.
TEST (ArtBundles, ShippedImagesHaveTheirContractSizes)
{
    const auto bundles = productBundles();
    const auto* family = registered (bundles[0]);
    const auto* bus = registered (bundles[1]);
    const auto* channel = registered (bundles[2]);
    const auto* knobs = registered (bundles[3]);

    struct Expected
    {
        const Store::SetEntry* set;
        const char* stem;
        // Pixel sizes at 2.0 and 3.6. The deck scales exactly, 1880 / 2 * 3.6 = 3384, but the
        // lamp's 40 would give 72 and is 73, so both sizes are spelled out.
        int w2, h2, w36, h36;
    };
    const Expected table[] = {
        { family, "headkey_body", 408, 54, 736, 98 },
        { family, "headkey_hover", 408, 54, 736, 98 },
        { family, "lamp_body", 40, 40, 73, 73 },
        { family, "lamp_light", 40, 40, 73, 73 },
        { family, "knob48_cap", 392, 392, 672, 680 },
        { bus, "deck", 1880, 1400, 3384, 2520 },
        { bus, "fader_idle", 96, 128, 173, 230 },
        { bus, "fader_lit", 96, 128, 173, 230 },
        { channel, "deck", 1080, 860, 1944, 1548 },
    };
    for (const auto& e : table)
        for (int s = 0; s < 2; ++s)
        {
            SCOPED_TRACE (juce::String (e.stem) + (s ? " x36" : " x2"));
            const auto image = load (e.set, e.stem, s);
            ASSERT_TRUE (image.isValid());
            EXPECT_EQ (image.getWidth(), s ? e.w36 : e.w2);
            EXPECT_EQ (image.getHeight(), s ? e.h36 : e.h2);
            // The deck is opaque and decodes without alpha, the other stems in the table keep
            // theirs.
            EXPECT_EQ (image.getFormat(), juce::String (e.stem) == "deck" ? juce::Image::RGB : juce::Image::ARGB);
        }

    for (const auto* set : { family, knobs })
        for (const auto& [px, spec] : set->contract.knobs)
            for (int s = 0; s < 2; ++s)
            {
                SCOPED_TRACE (juce::String (px) + (s ? " x36" : " x2"));
                const auto& m = spec.masters[s];
                const auto body = load (set, spec.body, s);
                ASSERT_TRUE (body.isValid());
                EXPECT_EQ (body.getWidth(), m.size);
                EXPECT_EQ (body.getHeight(), m.size);
                EXPECT_EQ (m.size, static_cast<int> (std::lround (spec.frame * (s ? 3.6 : 2.0))));
                // Rounds up: 65 frames in 8 columns give (65 + 7) / 8 = 9 rows, the last one
                // partly filled.
                const int rows = (spec.frames + m.columns - 1) / m.columns;
                for (const auto& sheet : { spec.cap, spec.light })
                {
                    const auto image = load (set, sheet, s);
                    ASSERT_TRUE (image.isValid());
                    EXPECT_EQ (image.getWidth(), m.columns * m.cellWidth);
                    EXPECT_EQ (image.getHeight(), rows * m.cellHeight);
                }
                // One position per frame, and the cell placed there must lie wholly inside the
                // body image.
                ASSERT_EQ (static_cast<int> (m.positions.size()), spec.frames);
                for (const auto& p : m.positions)
                {
                    EXPECT_GE (p.x, 0);
                    EXPECT_GE (p.y, 0);
                    EXPECT_LE (p.x + m.cellWidth, m.size);
                    EXPECT_LE (p.y + m.cellHeight, m.size);
                }
                if (spec.dimBody.isNotEmpty())
                {
                    EXPECT_EQ (load (set, spec.dimBody, s).getWidth(), m.size);
                }
            }

    for (const auto* set : { bus, channel })
        for (const auto& [name, rects] : set->contract.crops)
            for (int s = 0; s < 2; ++s)
            {
                SCOPED_TRACE (name);
                const auto image = load (set, name, s);
                ASSERT_TRUE (image.isValid());
                // Each crop holds a pair of rectangles, the x2 one first.
                const auto r = s ? rects.second : rects.first;
                EXPECT_EQ (image.getWidth(), r.getWidth());
                EXPECT_EQ (image.getHeight(), r.getHeight());
                EXPECT_EQ (image.getFormat(), juce::Image::ARGB);
            }
}

// A pressed crop matches the deck around the key it presses (same scene, second render).
TEST (ArtBundles, PressedCropsLineUpWithTheDeck)
{
    const auto* bus = registered (productBundles()[1]);
    const auto deck = load (bus, "deck", 0);
    const auto down = load (bus, "s3_down", 0);
    const auto crop = bus->contract.crop ("s3_down", 0);
    // Also keeps n above zero for the division below, as an invalid image has no rows.
    ASSERT_TRUE (deck.isValid() && down.isValid());

    double diff = 0;
    int n = 0;
    // Only the two outermost columns on each side are compared, since the middle holds the pressed
    // key and may differ.
    for (int y = 0; y < down.getHeight(); ++y)
        for (int x : { 0, 1, down.getWidth() - 2, down.getWidth() - 1 })
        {
            const auto a = deck.getPixelAt (crop.getX() + x, crop.getY() + y);
            const auto b = down.getPixelAt (x, y);
            diff += std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue());
            ++n;
        }
    // diff sums three channels, so the limit of 6 is an average of 2 per channel.
    EXPECT_LT (diff / n, 6.0);
}
