/*
 * Lets one object at a time hold the lock, using a flag between the objects of this process and an
 * fcntl lock against other processes. Objects for the same path find one Shared through a registry
 * of weak pointers; enter opens its descriptor on first use and then polls, and exit gives back
 * both flag and lock. The registry mutex guards lookup and release of a Shared, its own mutex the
 * descriptor and flag.
 */
#include "ui-toolkit/services/SettingsFileLock.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace moskin7::ui::detail
{
struct SettingsFileLock::Shared
{
    std::string path;
    std::mutex mutex;
    int fd = -1;
    bool heldInProcess = false;

    ~Shared()
    {
        // Only reached when no object of this process uses the file any more, so no
        // lock of ours can be dropped by this close.
        if (fd >= 0)
            ::close (fd);
    }
};

namespace
{
std::mutex registryMutex;

std::map<std::string, std::weak_ptr<SettingsFileLock::Shared>>& registry()
{
    static std::map<std::string, std::weak_ptr<SettingsFileLock::Shared>> entries;
    return entries;
}
} // namespace

SettingsFileLock::SettingsFileLock (juce::File lockFile) : file (std::move (lockFile))
{
    const auto path = file.getFullPathName().toStdString();
    const std::lock_guard<std::mutex> guard (registryMutex);
    auto& entries = registry();

    // Clears entries whose last object is gone, so the map does not grow with every path ever
    // used.
    for (auto it = entries.begin(); it != entries.end();)
        it = it->second.expired() ? entries.erase (it) : std::next (it);

    if (auto existing = entries[path].lock())
    {
        shared = std::move (existing);
    }
    else
    {
        shared = std::make_shared<Shared>();
        shared->path = path;
        entries[path] = shared;
    }
}

SettingsFileLock::~SettingsFileLock()
{
    exit();
    const std::lock_guard<std::mutex> guard (registryMutex);
    // The last reset closes the descriptor. Outside the mutex, a new object could open and lock
    // the same file just before that close, which would then drop its lock.
    shared.reset();
}

juce::String SettingsFileLock::lockNameFor (const juce::String& settingsFilePath)
{
    return "OstrelUI-" + juce::String::toHexString (settingsFilePath.hashCode64());
}

bool SettingsFileLock::enter (int timeoutMs)
{
    // Entries are not counted: one exit releases the lock however often enter was called.
    if (held)
        return true;

    using Clock = std::chrono::steady_clock;
    // A timeout of zero or less still gives one attempt, since the deadline is checked after it.
    const auto deadline = Clock::now() + std::chrono::milliseconds (juce::jmax (0, timeoutMs));

    for (;;)
    {
        {
            const std::lock_guard<std::mutex> guard (shared->mutex);

            if (shared->fd < 0)
            {
                file.getParentDirectory().createDirectory();
                shared->fd = ::open (shared->path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);

                if (shared->fd < 0)
                    return false;
            }

            // fcntl would grant the lock again to the same process, so the flag has to be tested
            // first.
            if (! shared->heldInProcess)
            {
                struct flock request
                {};
                // Start and length stay zero, which covers the whole file.
                request.l_type = F_WRLCK;
                request.l_whence = SEEK_SET;

                if (::fcntl (shared->fd, F_SETLK, &request) == 0)
                {
                    shared->heldInProcess = true;
                    held = true;
                    return true;
                }

                // These three codes mean busy or interrupted; waiting would not cure others.
                if (errno != EACCES && errno != EAGAIN && errno != EINTR)
                    return false;
            }
        }

        if (Clock::now() >= deadline)
            return false;

        // Sleeps with the mutex released, so that the holder's exit can take it.
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
}

void SettingsFileLock::exit()
{
    // Without this test, an object that holds nothing would release the lock of another object in
    // the process.
    if (! held)
        return;

    const std::lock_guard<std::mutex> guard (shared->mutex);
    struct flock request
    {};
    request.l_type = F_UNLCK;
    request.l_whence = SEEK_SET;
    ::fcntl (shared->fd, F_SETLK, &request);
    shared->heldInProcess = false;
    held = false;
}
} // namespace moskin7::ui::detail
