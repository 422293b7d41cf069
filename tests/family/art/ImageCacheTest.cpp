/*
 * Checks that ImageCache keeps its images within a byte budget by evicting the least recently
 * used, where both put and get count as use.
 */
#include "family/art/ImageCache.h"

#include <gtest/gtest.h>

using ostrel::family::art::ImageCache;

namespace
{
juce::Image argb (int w, int h) { return juce::Image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType()); }
} // namespace

TEST (ImageCache, EvictsLeastRecentlyUsedWithinBudget)
{
    // A 10 x 10 ARGB image takes 400 bytes, so exactly three fit.
    ImageCache cache (3 * 400);
    cache.put ("a", argb (10, 10));
    cache.put ("b", argb (10, 10));
    cache.put ("c", argb (10, 10));
    EXPECT_EQ (cache.totalBytes(), 1200);

    EXPECT_TRUE (cache.get ("a").isValid()); // a becomes most recent; b is now oldest
    cache.put ("d", argb (10, 10));
    EXPECT_FALSE (cache.contains ("b"));
    EXPECT_TRUE (cache.contains ("a"));
    EXPECT_TRUE (cache.contains ("c"));
    EXPECT_TRUE (cache.contains ("d"));
    EXPECT_EQ (cache.totalBytes(), 1200);

    cache.erase ("a");
    EXPECT_EQ (cache.totalBytes(), 800);
    cache.clear();
    EXPECT_EQ (cache.size(), 0u);
    EXPECT_EQ (cache.totalBytes(), 0);
}

TEST (ImageCache, KeepsTheNewestImageEvenOverBudgetAndTheOldImageOnRepeatedKeys)
{
    ImageCache cache (100);
    const auto first = argb (4, 4);
    cache.put ("k", first);
    cache.put ("k", argb (2, 2));
    EXPECT_EQ (cache.get ("k").getWidth(), 4);

    // This image takes 50 x 50 x 4 = 10000 bytes against a budget of 100. All older entries go,
    // but the newest stays.
    cache.put ("big", argb (50, 50));
    EXPECT_TRUE (cache.contains ("big"));
    EXPECT_FALSE (cache.contains ("k"));
    EXPECT_EQ (cache.size(), 1u);

    EXPECT_EQ (ImageCache::bytesOf (juce::Image (juce::Image::RGB, 10, 10, false)), 300);
    // A single-channel image is counted at four bytes a pixel, like ARGB, while RGB counts three.
    EXPECT_EQ (ImageCache::bytesOf (juce::Image (juce::Image::SingleChannel, 10, 10, false)), 400);
    EXPECT_EQ (ImageCache::bytesOf (juce::Image()), 0);
    EXPECT_TRUE (cache.get ("missing").isNull());
}
