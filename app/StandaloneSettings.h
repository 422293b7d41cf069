#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <atomic>

namespace corvane::app
{
// The standalone wrapper's settings (the processor state, the audio set-up, the window
// position) in the framework's properties-file format, read and saved by our own code:
// the file is checked before anything reads it, a damaged one is kept aside with a note
// on standard error and what could be read of it is used, and a save that fails says so
// and leaves the old file as it was. A symbolic link is written through to its target; a
// read-only file is never replaced.
//
// The wrapper may set values from any thread (the set is locked); saves run on the
// message thread (the delayed save) or at shutdown.
class StandaloneSettings : public juce::PropertySet, private juce::Timer
{
public:
    explicit StandaloneSettings (const juce::File& settingsFile);
    ~StandaloneSettings() override;

    // Largest processor state accepted in "filterState".
    static constexpr size_t maxStateBytes = (size_t) 16 * 1024 * 1024;
    // A change is saved after this delay, as the framework's properties file does.
    static constexpr int saveDelayMs = 3000;

    // Saves when something changed; false (with a note) when the save failed.
    bool saveIfNeeded();
    bool needsToBeSaved() const noexcept { return needsWriting.load(); }
    juce::File getFile() const { return file; }

private:
    void load();
    bool save();
    // The file text; the caller holds the set's lock.
    juce::String textInFileOrder();
    void propertyChanged() override;
    void timerCallback() override;

    const juce::File file;
    // The keys in the file's order: values are held in sorted order (inserting them in
    // the file's order is quadratic), and a save writes them back in this order.
    juce::StringArray fileOrder;
    std::atomic<bool> needsWriting { false };
    // False when the file at start could not be read (or a damaged one not kept aside):
    // replacing it would lose what it holds. Why, for the note at each save.
    bool mayReplaceFile = true;
    juce::String notReplacedBecause;

    JUCE_DECLARE_NON_COPYABLE (StandaloneSettings)
};
} // namespace corvane::app
