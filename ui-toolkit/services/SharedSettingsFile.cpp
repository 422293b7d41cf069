#include "ui-toolkit/services/SharedSettingsFile.h"

#include "ui-toolkit/services/LocaleText.h"
#include "ui-toolkit/services/SpinLock.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <limits>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace moskin7::ui::detail
{
namespace
{
constexpr int processLockTimeoutMs = 150;
constexpr int binaryMagic = (int) juce::ByteOrder::makeInt ('P', 'R', 'O', 'P');
constexpr int compressedBinaryMagic = (int) juce::ByteOrder::makeInt ('C', 'P', 'R', 'P');

// Reads a whole regular file without blocking on special files. False on any I/O error.
bool readRegularFile (const juce::File& file, juce::MemoryBlock& data, bool& exists)
{
    exists = false;
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);

    if (fd < 0)
        return errno == ENOENT;

    exists = true;
    struct stat info
    {};
    bool ok = ::fstat (fd, &info) == 0 && S_ISREG (info.st_mode);

    while (ok)
    {
        char buffer[8192];
        const auto n = ::read (fd, buffer, sizeof (buffer));

        if (n > 0)
            data.append (buffer, (size_t) n);
        else if (n == 0)
            break;
        else if (errno != EINTR)
            ok = false;
    }

    ::close (fd);
    return ok;
}

bool readBinaryValues (juce::InputStream& input, juce::StringPairArray& target)
{
    int numValues = input.readInt();

    if (numValues < 0)
        return false;

    juce::StringPairArray loaded;

    while (--numValues >= 0)
    {
        if (input.isExhausted())
            return false;

        auto key = input.readString();
        auto value = input.readString();

        if (key.isNotEmpty())
            loaded.set (key, value);
    }

    target.addArray (loaded);
    return true;
}

bool parseSettings (const juce::MemoryBlock& data, juce::StringPairArray& target)
{
    if (data.getSize() >= 4)
    {
        const auto magic = (int) juce::ByteOrder::littleEndianInt (data.getData());

        if (magic == binaryMagic)
        {
            juce::MemoryInputStream in (static_cast<const char*> (data.getData()) + 4, data.getSize() - 4, false);
            return readBinaryValues (in, target);
        }

        if (magic == compressedBinaryMagic)
        {
            juce::MemoryInputStream in (static_cast<const char*> (data.getData()) + 4, data.getSize() - 4, false);
            juce::GZIPDecompressorInputStream gzip (in);
            return readBinaryValues (gzip, target);
        }
    }

    const auto text = juce::String::createStringFromData (data.getData(), (int) data.getSize());
    auto doc = juce::parseXMLIfTagMatches (text, "PROPERTIES");

    if (doc == nullptr)
        return false;

    for (auto* e : doc->getChildWithTagNameIterator ("VALUE"))
    {
        const auto name = e->getStringAttribute ("name");

        if (name.isNotEmpty())
            target.set (name, e->getFirstChildElement() != nullptr
                                  ? e->getFirstChildElement()->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader())
                                  : e->getStringAttribute ("val"));
    }

    return true;
}

// The framework's properties XML, written in full to a fresh sibling, flushed and moved
// over the file. juce::PropertiesFile::save is not used: it reports a short write (a full
// disk, a size limit) as success and leaves the file cut off.
bool writeSettingsXml (const juce::File& file, const juce::StringPairArray& props)
{
    juce::XmlElement doc ("PROPERTIES");

    for (int i = 0; i < props.size(); ++i)
    {
        auto* e = doc.createNewChildElement ("VALUE");
        e->setAttribute ("name", props.getAllKeys()[i]);

        if (auto child = juce::parseXML (props.getAllValues()[i]))
            e->addChildElement (child.release());
        else
            e->setAttribute ("val", props.getAllValues()[i]);
    }

    const auto text = doc.toString();
    const char* bytes = text.toRawUTF8();
    size_t remaining = text.getNumBytesAsUTF8();

    const auto folder = file.getParentDirectory();
    if (! folder.createDirectory())
        return false;

    static std::atomic<unsigned> counter { 0 };
    const auto temp = folder.getChildFile (file.getFileName() + "." + juce::String ((int) ::getpid()) + "."
                                           + juce::String (counter.fetch_add (1)) + ".tmp");
    const auto tempPath = temp.getFullPathName();
    const int fd = ::open (tempPath.toRawUTF8(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW, 0644);

    if (fd < 0)
        return false;

    bool ok = true;

    while (ok && remaining > 0)
    {
        const auto n = ::write (fd, bytes, remaining);

        if (n > 0)
        {
            bytes += n;
            remaining -= (size_t) n;
        }
        else if (n < 0 && errno == EINTR)
        {
            continue;
        }
        else
        {
            ok = false;
        }
    }

    ok = ok && ::fsync (fd) == 0;
    ok = (::close (fd) == 0) && ok;
    ok = ok && std::rename (tempPath.toRawUTF8(), file.getFullPathName().toRawUTF8()) == 0;

    if (! ok)
    {
        ::unlink (tempPath.toRawUTF8());
        return false;
    }

    const int dirFd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0)
    {
        ::fsync (dirFd);
        ::close (dirFd);
    }

    return true;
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
    return file.getSiblingFile (file.getFileName() + ".corrupt");
}

SharedSettingsFile::ReadResult SharedSettingsFile::readInto (juce::StringPairArray& target) const
{
    juce::MemoryBlock data;
    bool exists = false;

    if (! readRegularFile (file, data, exists))
        return ReadResult::ioError;

    if (! exists)
        return ReadResult::absent;

    return parseSettings (data, target) ? ReadResult::ok : ReadResult::damaged;
}

bool SharedSettingsFile::rereadLocked()
{
    juce::StringPairArray loaded;

    switch (readInto (loaded))
    {
        case ReadResult::ioError:
            return false;

        case ReadResult::damaged:
            // Kept for the user to recover, out of the way of the next save.
            if (std::rename (file.getFullPathName().toRawUTF8(), getCorruptFile().getFullPathName().toRawUTF8()) != 0)
                return false;
            return true;

        case ReadResult::absent:
            return true;

        case ReadResult::ok:
            break;
    }

    properties->getAllProperties().addArray (loaded);
    return true;
}

juce::PropertiesFile* SharedSettingsFile::getUserSettings()
{
    const juce::ScopedLock sl (lock);

    if (properties == nullptr)
    {
        // The framework's constructor reads the file with its own rules; the contents are
        // then replaced by this class's reading, which tells damage from I/O errors.
        properties = std::make_unique<juce::PropertiesFile> (file, makeOptions());
        properties->getAllProperties().clear();

        const bool locked = processLock->enter (processLockTimeoutMs);
        juce::StringPairArray loaded;

        if (readInto (loaded) == ReadResult::ok)
            properties->getAllProperties().addArray (loaded);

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
            result = ! user->needsToBeSaved() || writeSettingsXml (file, user->getAllProperties());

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
