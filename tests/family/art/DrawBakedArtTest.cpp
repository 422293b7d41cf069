/*
 * Checks that drawImageCrisp copies art unchanged when the context's scale equals the art's own
 * and resamples it otherwise, and that displayScale takes a component's parents into account.
 * Random noise serves as art because any shift or smoothing alters nearly every pixel.
 */
#include "family/art/DrawBakedArt.h"
#include "family/art/Store.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
juce::Image noise (int w, int h)
{
    juce::Image image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    std::mt19937 rng (5);
    // The fixed seed gives the same image in each run. Full alpha keeps the colours exact, since
    // premultiplying would round them.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixelAt (x, y, juce::Colour (static_cast<juce::uint32> (rng()) | 0xff000000u));
    return image;
}

int differingPixels (const juce::Image& canvas, const juce::Image& art, int ox, int oy)
{
    int n = 0;
    for (int y = 0; y < art.getHeight(); ++y)
        for (int x = 0; x < art.getWidth(); ++x)
            n += canvas.getPixelAt (ox + x, oy + y) != art.getPixelAt (x, y);
    return n;
}
} // namespace

TEST (DrawBakedArt, ArtAtTheContextsScaleIsCopiedPixelForPixel)
{
    const auto art = noise (40, 30);

    juce::Image canvas (juce::Image::ARGB, 120, 100, true, juce::SoftwareImageType());
    {
        juce::Graphics g (canvas);
        g.addTransform (juce::AffineTransform::scale (2.0f));
        ostrel::family::drawImageCrisp (g, art, 2.0f, 10.0f, 14.0f);
    }
    // The position counts in art pixels: at scale 2 the art still lands at 10, 14 and not at 20,
    // 28.
    EXPECT_EQ (differingPixels (canvas, art, 10, 14), 0);

    // At a scale that does not match, the art is resampled instead.
    juce::Image blurred (juce::Image::ARGB, 120, 100, true, juce::SoftwareImageType());
    {
        juce::Graphics g (blurred);
        g.addTransform (juce::AffineTransform::scale (2.5f));
        ostrel::family::drawImageCrisp (g, art, 2.0f, 10.0f, 14.0f);
    }
    // At 2.5 the position becomes 10 x 2.5 / 2 = 12.5 and 17.5, so the comparison starts at 12,
    // 17.
    EXPECT_GT (differingPixels (blurred, art, 12, 17), 100);

    EXPECT_EQ (ostrel::family::art::Store::TestAccess (ostrel::family::art::Store::get()).nativeCacheCount(), 0);
}

TEST (DrawBakedArt, DisplayScaleIsAtLeastOne)
{
    EXPECT_FLOAT_EQ (ostrel::family::displayScale (nullptr), 1.0f);
    juce::Component c;
    c.setTransform (juce::AffineTransform::scale (0.5f));
    EXPECT_FLOAT_EQ (ostrel::family::displayScale (&c), 1.0f);

    juce::Component parent, child;
    parent.setTransform (juce::AffineTransform::scale (1.5f));
    parent.addAndMakeVisible (child);
    EXPECT_FLOAT_EQ (ostrel::family::displayScale (&child), 1.5f);
}
