#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace moskin7::ui::detail
{
// The settings file's cross-process lock: an fcntl write lock on a small file of its own.
// juce::InterProcessLock is not used: on Linux it lets two objects of one process in at
// once and reports success when it cannot open its file. An fcntl lock belongs to the
// process and drops when any descriptor of the file is closed, so every object for one
// lock file shares one descriptor that stays open while any of them lives, and objects
// of one process exclude each other with a flag of their own.
class SettingsFileLock
{
public:
    explicit SettingsFileLock (juce::File lockFile);
    ~SettingsFileLock();

    // "OstrelUI-" and the lower-case hex of the path's 64-bit string hash.
    static juce::String lockNameFor (const juce::String& settingsFilePath);

    // Polls for the lock for up to timeoutMs; false when it cannot be opened or taken.
    bool enter (int timeoutMs);
    void exit();
    bool isHeld() const noexcept { return held; }

    juce::File getLockFile() const { return file; }

    struct Shared;

private:
    juce::File file;
    std::shared_ptr<Shared> shared;
    bool held = false;

    JUCE_DECLARE_NON_COPYABLE (SettingsFileLock)
};
} // namespace moskin7::ui::detail
