/*
 * Keeps images in a list ordered by recency, with a map of list iterators for lookup; get moves a
 * hit to the front, put evicts from the back, and total follows each insertion and removal.
 */
#include "family/art/ImageCache.h"

namespace ostrel::family::art
{
juce::int64 ImageCache::bytesOf (const juce::Image& image)
{
    if (image.isNull())
        return 0;
    const juce::int64 pixels = static_cast<juce::int64> (image.getWidth()) * image.getHeight();
    return pixels * (image.getFormat() == juce::Image::RGB ? 3 : 4);
}

juce::Image ImageCache::get (const juce::String& key)
{
    const auto it = index.find (key.toStdString());
    if (it == index.end())
        return {};
    // Splicing relinks the node without copying it, so the iterator held in index stays valid.
    entries.splice (entries.begin(), entries, it->second);
    return it->second->image;
}

void ImageCache::put (const juce::String& key, const juce::Image& image)
{
    auto name = key.toStdString();
    // A known key keeps its first image and its place in the order.
    if (index.count (name) != 0)
        return;

    const auto bytes = bytesOf (image);
    entries.push_front ({ name, image, bytes });
    index[std::move (name)] = entries.begin();
    total += bytes;

    // The newest entry stays even when it alone exceeds the budget.
    while (total > budget && entries.size() > 1)
    {
        total -= entries.back().bytes;
        index.erase (entries.back().key);
        entries.pop_back();
    }
}

void ImageCache::erase (const juce::String& key)
{
    const auto it = index.find (key.toStdString());
    if (it == index.end())
        return;
    total -= it->second->bytes;
    entries.erase (it->second);
    index.erase (it);
}

void ImageCache::clear()
{
    entries.clear();
    index.clear();
    total = 0;
}
} // namespace ostrel::family::art
