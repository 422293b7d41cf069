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
constexpr int processLockTimeoutMs = 150;

void reportWriteFailure (const juce::File& file, const juce::String& reason)
{
    reportSettingsProblem ("The settings file \"" + file.getFullPathName() + "\" could not be saved (" + reason
                           + "); it was left as it was.");
}

bool isGuardedKey (const juce::String& key)
{
    return key.startsWith ("editor.") || key.startsWith ("controller.");
}
} // namespace

SharedSettingsFile::SharedSettingsFile() : SharedSettingsFile (defaultSettingsFile()) {}

SharedSettingsFile::SharedSettingsFile (const juce::File& settingsFile)
    : file (settingsFile),
      processLock (std::make_unique<SettingsFileLock> (
          settingsFile.getSiblingFile (SettingsFileLock::lockNameFor (settingsFile.getFullPathName()) + ".lock")))
{
}

SharedSettingsFile::~SharedSettingsFile()
{
    const juce::ScopedLock sl (lock);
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

SharedSettingsFile::ReadResult SharedSettingsFile::readInto (std::map<juce::String, juce::String>& target) const
{
    auto read = readSettingsFile (file);
    target = std::move (read.values);

    switch (read.status)
    {
        case SettingsRead::Kind::absent: return ReadResult::absent;
        case SettingsRead::Kind::ok: return ReadResult::ok;
        case SettingsRead::Kind::unreadable: return ReadResult::ioError;
        case SettingsRead::Kind::damaged: break;
    }

    lastProblem = read.problem;
    return ReadResult::damaged;
}

bool SharedSettingsFile::rereadLocked()
{
    std::map<juce::String, juce::String> loaded;

    switch (readInto (loaded))
    {
        case ReadResult::ioError:
            return false;

        case ReadResult::damaged:
        {
            // Kept for the user to recover, out of the way of the next save, which then
            // holds what could be read of it.
            juce::String reason;
            const auto kept = keepAside (file, reason);

            if (kept == juce::File())
            {
                reportSettingsProblem ("The settings file \"" + file.getFullPathName() + "\" is damaged (" + lastProblem
                                       + ") and could not be kept aside (" + reason + "); it was left as it was.");
                return false;
            }

            reportSettingsProblem ("The settings file \"" + file.getFullPathName() + "\" was damaged (" + lastProblem
                                   + "); it was kept as \"" + kept.getFullPathName() + "\" and what could be read of it is used.");
            break;
        }

        case ReadResult::absent:
            return true;

        case ReadResult::ok:
            break;
    }

    // Keys are merged through an ordered map: adding them one by one is quadratic.
    properties->getAllProperties().addMap (loaded);
    return true;
}

juce::PropertiesFile* SharedSettingsFile::getUserSettings()
{
    const juce::ScopedLock sl (lock);

    if (properties == nullptr)
    {
        // The framework's object holds the values but never sees the file: its reader
        // blocks on a FIFO, recurses through nested XML and inserts keys in quadratic time.
        auto options = makeOptions();
        options.doNotSave = true;
        properties = std::make_unique<juce::PropertiesFile> (juce::File(), options);

        const bool locked = processLock->enter (processLockTimeoutMs);
        std::map<juce::String, juce::String> loaded;
        const auto result = readInto (loaded);

        // A damaged file gives what could be read of it; the next write moves it aside.
        if (result == ReadResult::ok || result == ReadResult::damaged)
            properties->getAllProperties().addMap (loaded);

        if (locked)
            processLock->exit();

        properties->setNeedsToBeSaved (false);
    }

    return properties.get();
}

bool SharedSettingsFile::onMessageThread()
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm != nullptr && mm->isThisTheMessageThread();
}

bool SharedSettingsFile::reload()
{
    if (! onMessageThread())
        return false;

    const juce::ScopedLock sl (lock);
    auto* user = getUserSettings();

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

bool SharedSettingsFile::setValues (const juce::NamedValueSet& values)
{
    for (auto& v : values)
        if (isGuardedKey (v.name.toString()) && ! onMessageThread())
            return false;

    return writeLocked ([&values] (juce::PropertiesFile& user) {
        for (auto& v : values)
            if (v.name.isValid())
                user.setValue (v.name.toString(), v.value);
    });
}

bool SharedSettingsFile::countTooltipsOffHint (int maximum)
{
    // Read, increment and save inside one hold of the lock, so two editors or processes
    // counting at once never lose a hint.
    return writeLocked ([maximum] (juce::PropertiesFile& user) {
        const int shown = juce::jlimit (0, maximum, leadingInteger (user.getValue ("tooltipsOffHintShown")));
        user.setValue ("tooltipsOffHintShown", juce::jlimit (0, maximum, shown + 1));
    });
}

bool SharedSettingsFile::writeLocked (const std::function<void (juce::PropertiesFile&)>& change)
{
    const juce::ScopedLock sl (lock);
    auto* user = getUserSettings();

    if (user == nullptr || ! processLock->enter (processLockTimeoutMs))
        return false;

    bool result = false;
    {
        const juce::ScopedLock fileLock (user->getLock());

        if (rereadLocked())
        {
            const auto backup = user->getAllProperties();
            change (*user);
            juce::String reason;
            result = ! user->needsToBeSaved() || writeSettingsText (file, propertiesXmlText (user->getAllProperties()), reason);

            if (! result)
                reportWriteFailure (file, reason);

            if (! result)
                user->getAllProperties() = backup;

            user->setNeedsToBeSaved (false);
        }
    }

    processLock->exit();
    return result;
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
