/*
 * Keeps one set of text settings in memory and merges it with a file that other processes may
 * write too. Reads are answered from a PropertiesFile object filled on first use. Writes all pass
 * through writeLocked, which takes the in-process lock, then the cross-process one, re-reads the
 * file, applies changes and saves. A change that cannot get the cross-process lock is queued and
 * replayed by a later write, a reload or the destructor. Each read leaves its verdict in
 * lastProblem and damagedOnDisk, which the save after it relies on.
 */
#include "ui-toolkit/services/SharedSettingsFile.h"

#include "ui-toolkit/services/LocaleText.h"
#include "ui-toolkit/services/PropertiesFileIO.h"
#include "ui-toolkit/services/SpinLock.h"

#include <juce_events/juce_events.h>

#include <limits>
#include <mutex>

namespace moskin7::ui::detail
{
namespace
{
// Bounds the wait of a first read, a reload or an ordinary write, since the caller may be the
// message thread.
constexpr int processLockTimeoutMs = 150;
// The last try of writes still waiting for the lock, when the object ends (at quit).
constexpr int finalLockTimeoutMs = 2000;

void reportWriteFailure (const juce::File& file, const juce::String& reason)
{
    reportSettingsProblem ("The settings file \"" + file.getFullPathName() + "\" could not be saved (" + reason
                           + "); it was left as it was.");
}

// The match heeds case, as the store's own key lookup does (ignoreCaseOfKeyNames is false).
bool isGuardedKey (const juce::String& key)
{
    return key.startsWith ("editor.") || key.startsWith ("controller.");
}
} // namespace

SharedSettingsFile::SharedSettingsFile() : SharedSettingsFile (defaultSettingsFile()) {}

// The lock's name is made from the full path, so objects given the same path meet at the same lock
// file. The settings themselves are not read until getUserSettings is first called.
SharedSettingsFile::SharedSettingsFile (const juce::File& settingsFile)
    : file (settingsFile),
      processLock (std::make_unique<SettingsFileLock> (
          settingsFile.getSiblingFile (SettingsFileLock::lockNameFor (settingsFile.getFullPathName()) + ".lock")))
{
}

SharedSettingsFile::~SharedSettingsFile()
{
    const juce::ScopedLock sl (lock);

    // The empty change adds nothing of its own: writeLocked then only replays the queue. With an
    // empty queue the file is not touched at all.
    if (! waitingChanges.empty() && ! writeLocked ({}, finalLockTimeoutMs))
        reportSettingsProblem ("The settings file \"" + file.getFullPathName()
                               + "\" could not be saved before the end; the changes that waited for it are lost.");

    processLock.reset();

    // Only explicit grouped writes save; a save here would bypass the lock and the re-read.
    if (properties != nullptr)
        properties->setNeedsToBeSaved (false);

    properties.reset();
}

juce::PropertiesFile::Options SharedSettingsFile::makeOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "OstrelUI";
    options.filenameSuffix = ".settings";
    options.folderName = "Ostrel Audio";
    options.osxLibrarySubFolder = "Application Support";
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    // A negative delay means neither a timed save nor one at each setValue; 0 would save at every
    // change.
    options.millisecondsBeforeSaving = -1;
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.processLock = nullptr;
    return options;
}

juce::File SharedSettingsFile::defaultSettingsFile()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Ostrel Audio")
        .getChildFile ("OstrelUI.settings");
}

juce::File SharedSettingsFile::getCorruptFile() const
{
    return keepAsideName (file);
}

// Replaces the target's contents and refreshes both mutable fields, whatever the outcome, so they
// describe the latest read.
SharedSettingsFile::ReadResult SharedSettingsFile::readInto (std::map<juce::String, juce::String>& target) const
{
    auto read = readSettingsFile (file);
    target = std::move (read.values);

    lastProblem = read.problem;
    damagedOnDisk = read.status == SettingsRead::Kind::damaged;

    switch (read.status)
    {
        case SettingsRead::Kind::absent: return ReadResult::absent;
        case SettingsRead::Kind::ok: return ReadResult::ok;
        case SettingsRead::Kind::unreadable: return ReadResult::ioError;
        case SettingsRead::Kind::damaged: break;
    }

    return ReadResult::damaged;
}

// Needs the object's lock, the cross-process lock and an existing store. Values in the file win
// over those in memory, while keys the file lacks keep their value in memory. An absent file
// counts as success and merges nothing.
bool SharedSettingsFile::rereadLocked()
{
    std::map<juce::String, juce::String> loaded;

    // A damaged file gives what could be read of it; the next save keeps it aside.
    if (readInto (loaded) == ReadResult::ioError)
        return false;

    // Keys are merged through an ordered map: adding them one by one is quadratic.
    properties->getAllProperties().addMap (loaded);
    return true;
}

// The lock is re-entrant, so writeLocked and reload can call this while they already hold it.
juce::PropertiesFile* SharedSettingsFile::getUserSettings()
{
    const juce::ScopedLock sl (lock);

    if (properties == nullptr)
    {
        // The framework's object holds the values but never sees the file: its reader
        // blocks on a FIFO, recurses through nested XML and inserts keys in quadratic time.
        auto options = makeOptions();
        // Makes the framework's own save refuse, which leaves saveLocked as the way to disk.
        options.doNotSave = true;
        properties = std::make_unique<juce::PropertiesFile> (juce::File(), options);

        // The read goes ahead even when the lock is not obtained: the first caller gets its
        // settings after a short wait, and any later write reads again under the lock.
        const bool locked = processLock->enter (processLockTimeoutMs);
        std::map<juce::String, juce::String> loaded;
        const auto result = readInto (loaded);

        // A damaged file gives what could be read of it; the next write keeps it aside.
        if (result == ReadResult::ok || result == ReadResult::damaged)
            properties->getAllProperties().addMap (loaded);
        else if (result == ReadResult::ioError)
            reportSettingsProblem ("The settings file \"" + file.getFullPathName() + "\" cannot be read (" + lastProblem
                                   + "); the defaults are used and the file is left as it is.");

        if (locked)
            processLock->exit();

        properties->setNeedsToBeSaved (false);
    }

    return properties.get();
}

bool SharedSettingsFile::onMessageThread()
{
    // Asks without creating a message manager. Until one exists the answer is false, so reloads
    // and guarded keys are refused.
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm != nullptr && mm->isThisTheMessageThread();
}

bool SharedSettingsFile::reload()
{
    if (! onMessageThread())
        return false;

    const juce::ScopedLock sl (lock);
    auto* user = getUserSettings();

    // A write re-reads the file anyway, so it serves as the reload and clears the queue as well.
    // The result then also tells whether the save worked.
    if (user != nullptr && ! waitingChanges.empty())
        return writeLocked ({}, processLockTimeoutMs);

    if (user == nullptr || ! processLock->enter (processLockTimeoutMs))
        return false;

    bool result;
    {
        const juce::ScopedLock fileLock (user->getLock());
        result = rereadLocked();
    }

    processLock->exit();
    return result;
}

// One guarded key off the message thread refuses the whole group before anything is set or queued.
bool SharedSettingsFile::setValues (const juce::NamedValueSet& values)
{
    for (auto& v : values)
        if (isGuardedKey (v.name.toString()) && ! onMessageThread())
            return false;

    // The change keeps its own copy: it may wait for the lock.
    return writeLocked (
        [values] (juce::PropertiesFile& user) {
            for (auto& v : values)
                if (v.name.isValid())
                    user.setValue (v.name.toString(), v.value);
        },
        processLockTimeoutMs);
}

bool SharedSettingsFile::countTooltipsOffHint (int maximum)
{
    // Read, increment and save inside one hold of the lock, so two editors or processes
    // counting at once never lose a hint.
    return writeLocked (
        [maximum] (juce::PropertiesFile& user) {
            // Clamped before and after adding: with a maximum of 3, a stored "-5" becomes 0 and is
            // saved as 1, while "7" becomes 3 and stays 3.
            const int shown = juce::jlimit (0, maximum, leadingInteger (user.getValue ("tooltipsOffHintShown")));
            user.setValue ("tooltipsOffHintShown", juce::jlimit (0, maximum, shown + 1));
        },
        processLockTimeoutMs);
}

bool SharedSettingsFile::writeLocked (const Change& change, int lockTimeoutMs)
{
    const juce::ScopedLock sl (lock);
    auto* user = getUserSettings();

    if (user == nullptr)
        return false;

    if (! processLock->enter (lockTimeoutMs))
    {
        if (change)
        {
            // One note while the lock stays taken: callers such as the size keeper retry
            // every second.
            if (waitingChanges.empty())
                reportWriteFailure (file, "another program holds its lock \"" + processLock->getLockFile().getFullPathName()
                                              + "\"; the change is saved with the next one, at the latest at quit");

            // The change is not applied in memory either, so getBool and getInt give the old value
            // until it is replayed.
            waitingChanges.push_back (change);
        }

        return false;
    }

    bool result = false;
    {
        // Readers take this same lock, so they see neither a half-applied group nor values that
        // are about to be rolled back.
        const juce::ScopedLock fileLock (user->getLock());

        if (rereadLocked())
        {
            // Taken after the re-read, so a failed save falls back to the values just merged from
            // disk, not to older ones.
            const auto backup = user->getAllProperties();

            // Oldest first and before the new change, so the latest write to a key wins.
            for (const auto& waiting : waitingChanges)
                waiting (*user);

            if (change)
                change (*user);

            result = saveLocked (*user);

            // After a failed save the queue stays for the next attempt, but the current change is
            // not added to it: the caller must repeat it.
            if (result)
                waitingChanges.clear();
            else
                user->getAllProperties() = backup;

            // Restoring the backup does not lower this flag; left raised, it would make the next
            // write save even when it changes nothing.
            user->setNeedsToBeSaved (false);
        }
        else
        {
            reportWriteFailure (file, lastProblem);
        }
    }

    processLock->exit();
    return result;
}

bool SharedSettingsFile::saveLocked (juce::PropertiesFile& user)
{
    juce::String reason;

    if (! damagedOnDisk)
    {
        // setValue raises the flag only when a text differs, so storing values already held
        // succeeds without touching the disk. The damaged case below does not ask this: that file
        // is replaced even if nothing changed.
        if (! user.needsToBeSaved())
            return true;

        if (writeSettingsText (file, propertiesXmlText (user.getAllProperties()), reason))
            return true;

        reportWriteFailure (file, reason);
        return false;
    }

    // The damaged file is kept for the user to recover; what could be read of it, with
    // this change, takes its place.
    juce::File kept;

    if (! replaceKeepingAside (file, propertiesXmlText (user.getAllProperties()), kept, reason))
    {
        reportSettingsProblem ("The settings file \"" + file.getFullPathName() + "\" is damaged (" + lastProblem
                               + ") and could not be kept aside (" + reason + "); it was left as it was.");
        return false;
    }

    damagedOnDisk = false;
    reportSettingsProblem ("The settings file \"" + file.getFullPathName() + "\" was damaged (" + lastProblem + "); it was kept as \""
                           + kept.getFullPathName() + "\" and what could be read of it is used.");
    return true;
}

bool SharedSettingsFile::setValue (const juce::String& key, const juce::var& value)
{
    if (key.isEmpty())
        return false;

    juce::NamedValueSet values;
    values.set (key, value);
    return setValues (values);
}

bool SharedSettingsFile::getBool (const juce::String& key)
{
    auto* user = getUserSettings();

    if (user == nullptr)
        return true;

    const juce::ScopedLock fileLock (user->getLock());
    // A missing key reads true. Stored "0" gives false and "1" true; a word such as "true" has no
    // leading number, so it gives false.
    return ! user->containsKey (key) || leadingInteger (user->getValue (key)) != 0;
}

int SharedSettingsFile::getInt (const juce::String& key, int defaultValue)
{
    auto* user = getUserSettings();

    if (user == nullptr)
        return defaultValue;

    const juce::ScopedLock fileLock (user->getLock());
    return user->containsKey (key) ? leadingInteger (user->getValue (key)) : defaultValue;
}

int SharedSettingsFile::getTooltipsOffHintShown()
{
    return getInt ("tooltipsOffHintShown", 0);
}

int leadingInteger (const juce::String& text) noexcept
{
    return (int) leadingDecimalInteger (text, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
}

SpinLock& serviceGetterLock() noexcept
{
    static SpinLock spin;
    return spin;
}

// The weak pointer does not keep the object alive: when the last holder lets go, its destructor
// writes the queue, and the next call builds a new object that reads the file afresh. The guard
// keeps two threads from each creating one.
std::shared_ptr<SharedSettingsFile> getSharedSettingsFile()
{
    static std::weak_ptr<SharedSettingsFile> instance;

    const std::lock_guard<SpinLock> guard (serviceGetterLock());

    if (auto existing = instance.lock())
        return existing;

    auto created = std::make_shared<SharedSettingsFile>();
    instance = created;
    return created;
}
} // namespace moskin7::ui::detail
