#pragma once

#include <juce_graphics/juce_graphics.h>

#include <list>
#include <map>
#include <string>

namespace ostrel::family::art
{
// Least-recently-used images by key within a byte budget. Not locked: the store's lock
// guards every call.
class ImageCache
{
public:
    explicit ImageCache (juce::int64 budgetBytes) : budget (budgetBytes) {}

    juce::Image get (const juce::String& key);
    void put (const juce::String& key, const juce::Image& image);
    void erase (const juce::String& key);
    void clear();

    juce::int64 totalBytes() const noexcept { return total; }
    juce::int64 budgetBytes() const noexcept { return budget; }
    size_t size() const noexcept { return entries.size(); }
    bool contains (const juce::String& key) const { return index.count (key.toStdString()) != 0; }

    static juce::int64 bytesOf (const juce::Image& image);

private:
    struct Entry
    {
        std::string key;
        juce::Image image;
        juce::int64 bytes;
    };

    std::list<Entry> entries; // most recent first
    std::map<std::string, std::list<Entry>::iterator> index;
    juce::int64 total = 0;
    juce::int64 budget;
};
} // namespace ostrel::family::art
