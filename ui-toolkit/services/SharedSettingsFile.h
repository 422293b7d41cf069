#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "ui-toolkit/services/SettingsFileLock.h"

namespace moskin7::ui::detail
{
// The per-user settings file shared by every instance of the process and, through the
// cross-process lock, by every process that uses it. It is never saved on a timer:
// every grouped write re-reads the file under the lock, sets its values and saves.
class SharedSettingsFile
{
public:
    // The process-wide file: <user application data>/Ostrel Audio/OstrelUI.settings.
    SharedSettingsFile();
    // The same behaviour on another file (its lock file lives beside it).
    explicit SharedSettingsFile (const juce::File& settingsFile);
    ~SharedSettingsFile();

    static juce::File defaultSettingsFile();
    static juce::PropertiesFile::Options makeOptions();

    // The user file, opened on first use; null when it cannot be made.
    juce::PropertiesFile* getUserSettings();

    // Re-reads the file under the cross-process lock. Message thread only.
    bool reload();

    // One grouped write, saved at once. "editor." and "controller." keys only on the
    // message thread; a failed save restores the previous values in memory. A write that
    // cannot take the cross-process lock gives false with a note on standard error and is
    // saved by the next write or reload, at the latest when the object ends.
    bool setValues (const juce::NamedValueSet& values);
    bool setValue (const juce::String& key, const juce::var& value);

    // The stored text as a leading decimal integer; missing keys read true / the default.
    bool getBool (const juce::String& key);
    int getInt (const juce::String& key, int defaultValue);
    int getTooltipsOffHintShown();
    // Adds one to "tooltipsOffHintShown" (kept in 0..maximum) in one locked write.
    bool countTooltipsOffHint (int maximum);

    juce::File getFile() const { return file; }
    juce::File getLockFile() const { return processLock->getLockFile(); }

    // Where a settings file that was read but could not be understood is moved aside.
    juce::File getCorruptFile() const;

private:
    enum class ReadResult
    {
        ok,
        absent,
        ioError,
        damaged
    };

    using Change = std::function<void (juce::PropertiesFile&)>;

    ReadResult readInto (std::map<juce::String, juce::String>& target) const;
    bool rereadLocked();
    // One locked re-read, the changes still waiting for the lock, this change (may be
    // empty) and the save. A change that cannot take the lock waits for the next write,
    // reload or the object's end.
    bool writeLocked (const Change& change, int lockTimeoutMs);
    bool saveLocked (juce::PropertiesFile& user);
    static bool onMessageThread();

    const juce::File file;
    juce::CriticalSection lock;
    std::unique_ptr<juce::PropertiesFile> properties;
    std::unique_ptr<SettingsFileLock> processLock;
    // Why the last read found the file damaged or unreadable, for the note when it is
    // kept aside or a save is refused.
    mutable juce::String lastProblem;
    // The file last read is damaged: the next save keeps it aside.
    mutable bool damagedOnDisk = false;
    // Writes refused for the cross-process lock, in order, replayed by the next write.
    std::vector<Change> waitingChanges;

    JUCE_DECLARE_NON_COPYABLE (SharedSettingsFile)
};

// Callable from any thread; the object lives while a holder keeps the pointer.
std::shared_ptr<SharedSettingsFile> getSharedSettingsFile();

// The leading decimal integer of a text (white space, sign, digits), 0 when there is none.
int leadingInteger (const juce::String& text) noexcept;
} // namespace moskin7::ui::detail

namespace moskin7::ui
{
// The process-wide settings file as the toolkit's users reach it: callable from any
// thread; the object lives while a holder keeps the pointer.
using SharedSettingsFile = detail::SharedSettingsFile;
inline std::shared_ptr<SharedSettingsFile> sharedSettingsFile() { return detail::getSharedSettingsFile(); }
} // namespace moskin7::ui
