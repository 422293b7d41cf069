#include "app/StandaloneSettings.h"

#include "ui-toolkit/services/PropertiesFileIO.h"

#include <unordered_map>
#include <vector>

namespace corvane::app
{
namespace io = moskin7::ui::detail;

StandaloneSettings::StandaloneSettings (const juce::File& settingsFile)
    : juce::PropertySet (false), file (settingsFile)
{
    load();
}

StandaloneSettings::~StandaloneSettings()
{
    stopTimer();
    saveIfNeeded();
}

void StandaloneSettings::load()
{
    auto read = io::readSettingsFile (file);
    const auto path = file.getFullPathName();

    if (read.status == io::SettingsRead::Kind::unreadable)
    {
        mayReplaceFile = false;
        notReplacedBecause = "the file found at start could not be read";
        io::reportSettingsProblem ("The settings file \"" + path + "\" cannot be read (" + read.problem
                                   + "); the application starts with its defaults and leaves the file as it is.");
        return;
    }

    // The wrapper decodes the state with the framework's base64 reader, which allocates
    // whatever size the text claims: only a state of the form it writes is kept.
    const auto state = read.values.find ("filterState");

    if (state != read.values.end() && state->second.isNotEmpty() && ! io::isFrameworkBase64 (state->second, maxStateBytes))
    {
        read.values.erase (state);

        if (read.status == io::SettingsRead::Kind::ok)
        {
            read.status = io::SettingsRead::Kind::damaged;
            read.problem = "the stored processor state is not valid";
        }
    }

    // An ordered map in one step: the framework's one-by-one insert is quadratic.
    getAllProperties().addMap (read.values);
    fileOrder = std::move (read.order);

    if (read.status != io::SettingsRead::Kind::damaged)
        return;

    // What could be read is the file from now on; the damaged one is kept beside it, and
    // a file stands at the path at every moment of the swap.
    juce::String text, reason;
    {
        const juce::ScopedLock sl (getLock());
        text = textInFileOrder();
    }

    juce::File kept;

    if (! io::replaceKeepingAside (file, text, kept, reason))
    {
        mayReplaceFile = false;
        notReplacedBecause = "the damaged file found at start could not be kept aside";
        io::reportSettingsProblem ("The settings file \"" + path + "\" is damaged (" + read.problem + ") and could not be kept aside ("
                                   + reason + "); the application starts with what could be read and leaves the file as it is.");
        return;
    }

    io::reportSettingsProblem ("The settings file \"" + path + "\" was damaged (" + read.problem + "); it was kept as \""
                               + kept.getFullPathName() + "\" and the application starts with what could be read of it.");
}

bool StandaloneSettings::saveIfNeeded()
{
    return ! needsWriting.load() || save();
}

bool StandaloneSettings::save()
{
    juce::String text;
    {
        const juce::ScopedLock sl (getLock());
        needsWriting = false;
        text = textInFileOrder();
    }

    juce::String reason;
    const bool written = mayReplaceFile ? io::writeSettingsText (file, text, reason) : false;

    if (! mayReplaceFile)
        reason = notReplacedBecause;

    if (! written)
    {
        needsWriting = true;
        io::reportSettingsProblem ("The settings file \"" + file.getFullPathName() + "\" could not be saved (" + reason
                                   + "); the old file was left as it was.");
    }

    return written;
}

juce::String StandaloneSettings::textInFileOrder()
{
    // The file's keys where the file had them, then the new ones as they were set, as the
    // framework's properties file keeps them.
    const auto& props = getAllProperties();
    const auto& keys = props.getAllKeys();
    const auto& values = props.getAllValues();

    std::unordered_map<juce::String, int> indexOfKey;
    indexOfKey.reserve ((size_t) keys.size());
    for (int i = 0; i < keys.size(); ++i)
        indexOfKey.emplace (keys[i], i);

    std::vector<bool> placed ((size_t) keys.size(), false);
    juce::StringArray orderedKeys, orderedValues;
    orderedKeys.ensureStorageAllocated (keys.size());
    orderedValues.ensureStorageAllocated (keys.size());

    const auto place = [&] (int i) {
        placed[(size_t) i] = true;
        orderedKeys.add (keys[i]);
        orderedValues.add (values[i]);
    };

    for (const auto& key : fileOrder)
        if (const auto found = indexOfKey.find (key); found != indexOfKey.end() && ! placed[(size_t) found->second])
            place (found->second);

    for (int i = 0; i < keys.size(); ++i)
        if (! placed[(size_t) i])
            place (i);

    return io::propertiesXmlText (orderedKeys, orderedValues);
}

void StandaloneSettings::propertyChanged()
{
    needsWriting = true;
    startTimer (saveDelayMs);
}

void StandaloneSettings::timerCallback()
{
    stopTimer();
    saveIfNeeded();
}
} // namespace corvane::app
