/*
 * Runs an update check in the background. The message thread polls startCheckIfDue, which starts a
 * BackgroundThread once a check is due, and that thread runs checkThreadMain. There
 * runUpdateRequest copies the configuration, fetches and parses the answer, stores it in the
 * settings and in info and triggers the notifier; scheduleRetry then sets or clears the back-off.
 * configure has to come first, since an empty product or version keeps a check from starting.
 * cancel, which the watchdog and the destructor also call, cuts a request short through the stream
 * that StreamControl registers.
 */
#include "updates/Checker.h"

#include "updates/UpdateResponse.h"
#include "updates/Watchdog.h"

#include "ui-toolkit/services/LocaleText.h"
#include "ui-toolkit/services/SpinLock.h"

#include <chrono>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace ostrel::updates
{
namespace
{
constexpr const char* checkThreadLabel = "Ostrel update check";
constexpr const char* switchOffVariable = "OSTREL_NO_UPDATE_CHECK";
constexpr const char* checkSwitchKey = "checkForUpdates";

constexpr juce::int64 checkIntervalMs = 86400000; // one successful check a day
constexpr int watchdogTimeoutMs = 12000;

constexpr int maxCountedFailures = 16;
constexpr juce::int64 firstRetryDelayMs = 60000;
// Bounds the shift in retryDelayMs. Nine doublings of 60000 give 30720000, already above the
// longest delay, so a higher bound would change nothing.
constexpr int maxRetryDoublings = 9;
constexpr juce::int64 longestRetryDelayMs = 21600000; // six hours

// The check thread's lowest normal priority: a per-thread nice value half way to the
// weakest, so the check never competes with the audio or the message thread.
constexpr int checkThreadNice = 10;

juce::int64 realWallClockMs()
{
    return juce::Time::currentTimeMillis();
}

// Counts from an arbitrary starting point, so values only make sense compared with each other in
// the same run. That is why the retry time stays in memory, while checkedAt uses the wall clock.
juce::int64 realSteadyClockMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now().time_since_epoch()).count();
}
} // namespace

// Delivers the check thread's news on the message thread. The framework's own
// asynchronous change message reads the listener list on the sending thread, which races
// with listeners being added on the message thread.
class Checker::ChangeNotifier : public juce::AsyncUpdater
{
public:
    explicit ChangeNotifier (Checker& checker) : owner (checker) {}
    ~ChangeNotifier() override { cancelPendingUpdate(); }

    void handleAsyncUpdate() override { owner.sendSynchronousChangeMessage(); }

private:
    Checker& owner;
};

// The request's side of cancel: the stream it may reach and the exit request of the check
// thread that runs it.
class Checker::StreamControl : public RequestControl
{
public:
    StreamControl (Checker& checker, const std::atomic<bool>& exitFlag) : owner (checker), exit (exitFlag) {}

    bool exitRequested() const noexcept override { return exit.load(); }

    bool attach (juce::WebInputStream& stream) override
    {
        const juce::ScopedLock sl (owner.streamLock);

        // The flag is read under the lock that cancel holds while setting it. Either cancel finds
        // the stream registered here, or this sees the flag and refuses; a cancel cannot slip
        // between the two.
        if (exit.load())
            return false;

        owner.openStream = &stream;
        return true;
    }

    // Waits for a cancel that is using the stream, so once this returns the caller may destroy the
    // stream.
    void detach() override
    {
        const juce::ScopedLock sl (owner.streamLock);
        owner.openStream = nullptr;
    }

private:
    Checker& owner;
    const std::atomic<bool>& exit;
};

Checker::Checker() : Checker (moskin7::ui::detail::getSharedSettingsFile(), {}) {}

Checker::Checker (std::shared_ptr<moskin7::ui::detail::SharedSettingsFile> settingsFile, Services checkerServices)
    : settings (std::move (settingsFile)),
      services (std::move (checkerServices)),
      notifier (std::make_unique<ChangeNotifier> (*this))
{
}

Checker::~Checker()
{
    // The order matters: cancel shortens the wait, the join ends the check thread's use of the
    // members, and only then may the notifier go, because runUpdateRequest triggers it. Resetting
    // it drops a pending update that would otherwise call into a destroyed owner.
    cancel();

    if (thread != nullptr)
        thread->join();

    notifier.reset();
}

juce::int64 Checker::wallClockMs() const
{
    return services.wallClockMs != nullptr ? services.wallClockMs() : realWallClockMs();
}

juce::int64 Checker::steadyClockMs() const
{
    return services.steadyClockMs != nullptr ? services.steadyClockMs() : realSteadyClockMs();
}

// For product "synth" and name "latest" this gives "updates.synth.latest". The product is a
// parameter so that the check thread can use its own copy without taking stateLock.
juce::String Checker::keyFor (const juce::String& productId, const juce::String& name) const
{
    return keyPrefix + productId + "." + name;
}

juce::String Checker::settingsKey (const juce::String& name) const
{
    const juce::ScopedLock sl (stateLock);
    return keyFor (product, name);
}

// Without a settings file or user settings the default comes back, so the state then reads as
// nothing remembered.
juce::String Checker::readSetting (const juce::String& key, const juce::String& defaultValue) const
{
    auto* user = settings != nullptr ? settings->getUserSettings() : nullptr;

    if (user == nullptr)
        return defaultValue;

    const juce::ScopedLock fileLock (user->getLock());
    return user->getValue (key, defaultValue);
}

void Checker::configure (const juce::String& productId, const juce::String& runningVersion, const juce::String& endpointUrl)
{
    const juce::ScopedLock sl (stateLock);
    product = productId;
    currentVersion = runningVersion;
    endpoint = endpointUrl;
    loadUpdateState();
}

// The caller holds stateLock, as configure does. A missing or non-numeric checkedAt becomes 0,
// which startCheckIfDue takes as never checked.
void Checker::loadUpdateState()
{
    info.product = product;
    info.currentVersion = currentVersion;
    info.latestVersion = readSetting (keyFor (product, "latest"), {});
    info.page = readSetting (keyFor (product, "page"), {});
    info.download = readSetting (keyFor (product, "download"), {});
    info.checkedAtMs = parseDecimalInt64 (readSetting (keyFor (product, "checkedAt"), "0"));
}

UpdateInfo Checker::getInfo() const
{
    const juce::ScopedLock sl (stateLock);
    return info;
}

bool Checker::isNewerVersion() const
{
    const auto copy = getInfo();
    return updates::isNewerVersion (copy.latestVersion, copy.currentVersion);
}

bool Checker::isDismissedVersion() const
{
    const auto copy = getInfo();

    if (copy.latestVersion.isEmpty())
        return false;

    // Compares the exact text, so dismissing "1.2.0" does not hide a later "1.3.0".
    return readSetting (keyFor (copy.product, "dismissed"), {}) == copy.latestVersion;
}

bool Checker::startCheckIfDue()
{
    // Present at all, even empty, switches the check off.
    if (std::getenv (switchOffVariable) != nullptr)
        return false;

    if (settings == nullptr || ! settings->getBool (checkSwitchKey))
        return false;

    if (inFlight.load())
        return false;

    {
        const juce::ScopedLock sl (stateLock);

        if (product.isEmpty() || currentVersion.isEmpty())
            return false;

        // Testing for a positive time first makes 0 or a negative stored value count as never
        // checked, and keeps the subtraction from overflowing on a large negative one.
        if (info.checkedAtMs > 0 && wallClockMs() - info.checkedAtMs < checkIntervalMs)
            return false;

        if (retryAtMs > 0 && steadyClockMs() < retryAtMs)
            return false;
    }

    // The previous check cleared inFlight as its last step, so this join is short.
    if (thread != nullptr)
        thread->join();

    auto next = std::make_unique<BackgroundThread> (checkThreadLabel);

    {
        // cancel reads the holder under streamLock, so the swap needs it too. The old holder,
        // already joined, is destroyed after the lock is released.
        const juce::ScopedLock sl (streamLock);
        std::swap (thread, next);
    }

    next.reset();
    // Set before the start, because the new thread clears it at its end. Set afterwards, it could
    // overwrite that clear and block later checks.
    inFlight = true;

    try
    {
        if (thread->start ([this] { checkThreadMain (*this); }))
            return true;
    }
    catch (...)
    {
    }

    // No thread runs after a failed start, so the flag is cleared here and the attempt counts as a
    // failure, which delays the next one.
    inFlight = false;
    scheduleRetry (false);
    return false;
}

void Checker::cancel()
{
    const juce::ScopedLock sl (streamLock);

    if (thread == nullptr || thread->exitRequested.load())
        return;

    // The stream is cancelled with the lock held, so detach cannot return and let it be destroyed
    // meanwhile. A second call returns early on the exit request.
    if (openStream != nullptr)
        openStream->cancel();

    thread->exitRequested = true;
}

bool Checker::runUpdateRequest()
{
    juce::String productId, runningVersion, endpointUrl;

    {
        const juce::ScopedLock sl (stateLock);
        productId = product;
        runningVersion = currentVersion;
        endpointUrl = endpoint;
    }

    // The holder is not replaced while this check is in flight.
    const auto& exitFlag = thread->exitRequested;
    StreamControl control (*this, exitFlag);
    const auto url = makeUpdateUrl (endpointUrl, productId, runningVersion);
    FetchedBody fetched;

    {
        // One time limit spans the whole fetch, redirects included; on expiry the request is
        // cancelled like any other.
        Watchdog watchdog (watchdogTimeoutMs, [this] { cancel(); });
        fetched = fetchUpdateBody (url, control);
        watchdog.finish();
    }

    if (exitFlag.load() || ! fetched.ok)
        return false;

    juce::String body;

    if (! decodeResponseBody (fetched.bytes, fetched.cutAtLimit, body))
        return false;

    auto parsed = parseUpdateResponse (body, productId, runningVersion);

    // An answer without a version counts as a failure: the remembered one stays and the retry
    // delay applies.
    if (parsed.latestVersion.isEmpty())
        return false;

    parsed.checkedAtMs = wallClockMs();

    // Each its own write; a refused write (the settings lock busy) leaves the answer known
    // in memory until the next run asks again.
    if (settings != nullptr)
    {
        settings->setValue (keyFor (productId, "latest"), parsed.latestVersion);
        settings->setValue (keyFor (productId, "page"), parsed.page);
        settings->setValue (keyFor (productId, "download"), parsed.download);
        settings->setValue (keyFor (productId, "checkedAt"), juce::String (parsed.checkedAtMs));
    }

    {
        const juce::ScopedLock sl (stateLock);
        info = parsed;
    }

    // Triggered after info is replaced, so a listener calling getInfo sees the new answer.
    notifier->triggerAsyncUpdate();
    return true;
}

// Counts of 0, 1 and 2 give 60000, 120000 and 240000 ms; 8 gives 15360000, and from 9 on the cap
// of 21600000 holds.
juce::int64 retryDelayMs (int previousFailures) noexcept
{
    const int doublings = juce::jlimit (0, maxRetryDoublings, previousFailures);
    return juce::jmin (firstRetryDelayMs << doublings, longestRetryDelayMs);
}

void Checker::scheduleRetry (bool succeeded)
{
    const juce::ScopedLock sl (stateLock);

    if (succeeded)
    {
        failures = 0;
        retryAtMs = 0;
        return;
    }

    const auto delay = retryDelayMs (failures);
    failures = juce::jmin (failures + 1, maxCountedFailures);
    // Adds up to a quarter of the delay, 0 to 15000 ms after a first failure. The largest bound,
    // 5400001, fits an int.
    const auto jitter = (juce::int64) juce::Random().nextInt ((int) (delay / 4 + 1));
    retryAtMs = steadyClockMs() + delay + jitter;
}

void lowerCurrentThreadPriority() noexcept
{
    const auto tid = (id_t)::syscall (SYS_gettid);
    // getpriority can return -1 as a real nice value, so only errno tells a failure. A thread
    // already at 10 or weaker is left alone, since setting 10 would strengthen it.
    errno = 0;
    const int current = ::getpriority (PRIO_PROCESS, tid);

    if (errno == 0 && current >= checkThreadNice)
        return;

    ::setpriority (PRIO_PROCESS, tid, checkThreadNice);
}

void checkThreadMain (Checker& checker)
{
    lowerCurrentThreadPriority();

    bool succeeded = false;

    // An exception leaving a thread's function would end the process, so one thrown here becomes a
    // failed check.
    try
    {
        succeeded = checker.runUpdateRequest();
    }
    catch (...)
    {
        succeeded = false;
    }

    try
    {
        checker.scheduleRetry (succeeded);
    }
    catch (...)
    {
    }

    // Cleared after the retry time is stored, so a poll that finds it false also sees the new
    // delay.
    checker.inFlight = false;

    if (checker.services.onCheckEnded != nullptr)
        checker.services.onCheckEnded (succeeded);
}

// Dismisses the version known when the action runs, not when it was made. The weak pointer keeps a
// stored action from prolonging the checker's life.
std::function<void()> makeDismissAction (const std::shared_ptr<Checker>& checker)
{
    std::weak_ptr<Checker> weak = checker;

    return [weak] {
        const auto target = weak.lock();

        if (target == nullptr)
            return;

        const auto copy = target->getInfo();

        if (copy.latestVersion.isNotEmpty() && target->settings != nullptr)
            target->settings->setValue (target->keyFor (copy.product, "dismissed"), copy.latestVersion);
    };
}

std::shared_ptr<Checker> sharedChecker()
{
    static std::weak_ptr<Checker> instance;

    // Taken before the getter lock, which the settings file's own getter takes as well.
    auto settingsFile = moskin7::ui::detail::getSharedSettingsFile();

    // Lookup and creation share one guard, so simultaneous first callers get the same checker.
    const std::lock_guard<moskin7::ui::detail::SpinLock> guard (moskin7::ui::detail::serviceGetterLock());

    if (auto existing = instance.lock())
        return existing;

    auto created = std::make_shared<Checker> (std::move (settingsFile), Checker::Services {});
    instance = created;
    return created;
}

juce::int64 parseDecimalInt64 (const juce::String& text) noexcept
{
    constexpr auto highest = std::numeric_limits<juce::int64>::max();
    return moskin7::ui::leadingDecimalInteger (text, -highest, highest);
}
} // namespace ostrel::updates
