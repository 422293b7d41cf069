/*
 * Checks the images the art store renders for knobs and the cache entries it leaves behind. Each
 * test asks renderKnob for a knob size, frame, light and device-pixel size, then looks at the
 * returned image and, through Store::TestAccess, at the keys in the render and master caches. The
 * store behind Store::get() outlives a single test, so entries can carry over from one to the
 * next. The last test destroys it first because it needs a store with nothing decoded.
 */
#include "family/art/KnobArt.h"
#include "family/art/Store.h"

#include <gtest/gtest.h>

#include <thread>

using namespace ostrel::family::art;

namespace
{
// Cache keys hold the light in thousandths: this one reads ff7ed4e6:700:250:1000, and the 1.54 of
// pressed becomes 1540.
const LightStyle rest { 0xff7ed4e6, 0.7f, 0.25f, 1.0f };
const LightStyle pressed { 0xff7ed4e6, 1.54f, 0.25f, 1.0f };

// Two images with the same pixels.
bool samePixels (const juce::Image& a, const juce::Image& b)
{
    // Two null images are both 0 by 0 and compare equal, so a test that expects equality has to
    // check validity first.
    if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

class KnobArt : public ::testing::Test
{
protected:
    Store& store = Store::get();
};
} // namespace

TEST_F (KnobArt, FramesAreClampedAndCachedUnderTheirKeys)
{
    const auto* spec = store.knobSpec ("family", 60);
    ASSERT_NE (spec, nullptr);
    ASSERT_EQ (spec->frames, 61);

    // The 61 frames are numbered 0 to 60, so -5 is clamped to 0. The key below carries the clamped
    // number, after the set, the kind, the knob size and the pixel size.
    const auto low = store.renderKnob ("family", 60, -5, rest, 90, false);
    ASSERT_TRUE (low.isValid());
    EXPECT_EQ (low.getWidth(), 90);
    EXPECT_EQ (low.getHeight(), 90);
    EXPECT_TRUE (Store::TestAccess (store).renderCache().contains ("family|knob|60|90|0|ff7ed4e6:700:250:1000"));
    EXPECT_TRUE (Store::TestAccess (store).renderCache().contains ("family|body|60|90"));
    EXPECT_TRUE (samePixels (low, store.renderKnob ("family", 60, 0, rest, 90, false)));

    // 500 is clamped to 60, the last frame, and the later request for 60 finds this same entry.
    const auto high = store.renderKnob ("family", 60, 500, rest, 90, false);
    EXPECT_TRUE (Store::TestAccess (store).renderCache().contains ("family|knob|60|90|60|ff7ed4e6:700:250:1000"));
    EXPECT_FALSE (samePixels (low, high)) << "the cap turns between the ends";

    // A hit is the stored image itself.
    EXPECT_EQ (store.renderKnob ("family", 60, 60, rest, 90, false).getPixelData(), high.getPixelData());
}

TEST_F (KnobArt, StylesShareTheBodyButNotTheFrame)
{
    const auto a = store.renderKnob ("family", 48, 12, rest, 72, false);
    const auto b = store.renderKnob ("family", 48, 12, pressed, 72, false);
    ASSERT_TRUE (a.isValid() && b.isValid());
    // Different pixel memory shows two separate images; the pixel comparison after it shows that
    // the light really reached the drawing.
    EXPECT_NE (a.getPixelData(), b.getPixelData());
    EXPECT_FALSE (samePixels (a, b)) << "a brighter light changes the frame";
    // knobFrameKey takes the pixel size before the frame (72, 12), while renderKnob takes the
    // frame first (12, 72).
    EXPECT_TRUE (Store::TestAccess (store).renderCache().contains (knobFrameKey ("family", 48, 72, 12, rest, false)));
    EXPECT_TRUE (Store::TestAccess (store).renderCache().contains (knobFrameKey ("family", 48, 72, 12, pressed, false)));
    // The body's key has neither frame nor light in it, which is what lets both styles use one
    // entry.
    EXPECT_TRUE (Store::TestAccess (store).renderCache().contains ("family|body|48|72"));
}

TEST_F (KnobArt, ExactDevicePixelSizesAndMasterScale)
{
    // 60 px knobs have a 90 design-pixel frame: scales 1, 1.25 (112.5 rounds to even), 1.5 and 2, then sizes that need x36.
    for (const int pixelSize : { 90, 112, 135, 180, 181, 225 })
    {
        const auto frame = store.renderKnob ("family", 60, 30, rest, pixelSize, false);
        ASSERT_TRUE (frame.isValid()) << pixelSize;
        EXPECT_EQ (frame.getWidth(), pixelSize);
        EXPECT_EQ (frame.getHeight(), pixelSize);
        EXPECT_EQ (frame.getFormat(), juce::Image::ARGB);
        // The body fills the frame's middle.
        EXPECT_GT (frame.getPixelAt (pixelSize / 2, pixelSize / 2).getAlpha(), 200) << pixelSize;
    }

    const auto* spec = store.knobSpec ("family", 60);
    const auto* set = store.findKnobContract ("family", 60);
    // The check below only makes sense if the set has a body image at index 1, the x36 master.
    // Index 0 is the x2 one.
    ASSERT_TRUE (store.hasImage (set, spec->body, 1));
    // 181 / 90 is above 2.001: the x36 masters are decoded; 180 / 90 stays on x2.
    EXPECT_TRUE (Store::TestAccess (store).masterCache().contains (Store::masterKey ("family", spec->body, 1)));
    EXPECT_TRUE (Store::TestAccess (store).masterCache().contains (Store::masterKey ("family", spec->cap, 0)));
}

TEST_F (KnobArt, NothingIsMadeWithoutArtOrSize)
{
    // Three refusals: a frame of 1 pixel, a size the set lacks, and an unknown set whose fallback
    // "family" has no 61 either.
    EXPECT_TRUE (store.renderKnob ("family", 60, 0, rest, 1, false).isNull());
    EXPECT_TRUE (store.renderKnob ("family", 61, 0, rest, 90, false).isNull());
    EXPECT_TRUE (store.renderKnob ("no-such-set", 61, 0, rest, 90, false).isNull());
    // A refused request must not leave an entry behind that a later lookup would take for a frame.
    EXPECT_FALSE (Store::TestAccess (store).renderCache().contains ("family|knob|60|1|0|ff7ed4e6:700:250:1000"));

    // A set without that knob falls back to "family", whose name keys the cache.
    const auto fallback = store.renderKnob ("no-such-set", 60, 3, rest, 90, false);
    EXPECT_TRUE (fallback.isValid());
    EXPECT_TRUE (Store::TestAccess (store).renderCache().contains ("family|knob|60|90|3|ff7ed4e6:700:250:1000"));
}

TEST_F (KnobArt, DimArtOnlyWhereTheSetHasIt)
{
    store.registerBundle ("corvaneknobs", knobArtBundle::bundle());
    ASSERT_TRUE (store.knobSpec ("corvaneknobs", 92)->dimBody.isEmpty());

    // Dim art is asked for, but this knob has no dim body, so the lit frame is returned and cached
    // under the plain "knob" kind.
    EXPECT_TRUE (store.renderKnob ("corvaneknobs", 92, 10, rest, 138, true).isValid());
    EXPECT_TRUE (Store::TestAccess (store).renderCache().contains ("corvaneknobs|knob|92|138|10|ff7ed4e6:700:250:1000"));
    EXPECT_FALSE (Store::TestAccess (store).renderCache().contains ("corvaneknobs|knobdim|92|138|10|ff7ed4e6:700:250:1000"));

    ASSERT_TRUE (store.knobSpec ("family", 48)->dimBody.isNotEmpty());
    const auto dim = store.renderKnob ("family", 48, 10, rest, 72, true);
    const auto lit = store.renderKnob ("family", 48, 10, rest, 72, false);
    EXPECT_TRUE (Store::TestAccess (store).renderCache().contains ("family|knobdim|48|72|10|ff7ed4e6:700:250:1000"));
    EXPECT_TRUE (Store::TestAccess (store).renderCache().contains ("family|bodydim|48|72"));
    EXPECT_FALSE (samePixels (dim, lit));
}

TEST_F (KnobArt, OnAPoolThreadMissingMastersAreQueuedNotDecoded)
{
    // From here on only the reference fetched below may be used, since the fixture's own one was
    // taken from the store destroyed here.
    Store::TestAccess::destroy();
    auto& fresh = Store::get();

    juce::Image result;
    bool missed = false;
    std::thread worker ([&] {
        result = fresh.renderKnob ("family", 72, 5, rest, 108, false);
        // The miss flag is read and cleared inside the worker, on the thread that did the render.
        missed = detail::threadArtState().missed;
        detail::threadArtState().missed = false;
    });
    // Joining first makes the worker's writes to result and missed visible to the checks below.
    worker.join();

    EXPECT_TRUE (result.isNull());
    EXPECT_TRUE (missed);
    EXPECT_GT (Store::TestAccess (fresh).queuedDecodeCount(), 0u);
    EXPECT_FALSE (Store::TestAccess (fresh).renderCache().contains (knobFrameKey ("family", 72, 108, 5, rest, false)));

    // Once the message thread has decoded them the same render succeeds.
    while (fresh.drain())
    {}
    // Rendered off the test's thread again, so the success comes from the decoded masters and not
    // from a change of thread.
    std::thread again ([&] { result = fresh.renderKnob ("family", 72, 5, rest, 108, false); });
    again.join();
    EXPECT_TRUE (result.isValid());
}
