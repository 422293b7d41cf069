#pragma once

#include "updates/BackgroundThread.h"
#include "updates/UpdateInfo.h"
#include "updates/UpdateRequest.h"

#include "ui-toolkit/services/SharedSettingsFile.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>

namespace ostrel::updates
{
// Asks the update endpoint, at most once a day and on a thread of its own, for the newest
// version, remembers the answer in the shared settings file and tells its change listeners
// (on the message thread) after each successful check.
//
// Thread contract: configure, startCheckIfDue, the getters and the actions belong to the
// message thread; the check thread runs the request and writes the "updates." keys; the
// request's watchdog thread may call cancel; the destructor may run on whichever thread
// drops the last shared pointer, except the check thread (which holds none). stateLock
// guards the configuration, info, retryAtMs and failures and is never held during network
// work or settings writes; streamLock guards openStream, the thread holder and the writing
// of its exit request.
class Checker : public juce::ChangeBroadcaster
{
public:
    // The clocks and the end-of-check observer; empty members take the real clocks and no
    // observer. The observer runs on the check thread as its very last step.
    struct Services
    {
        std::function<juce::int64()> wallClockMs;   // ms since 1970-01-01 UTC
        std::function<juce::int64()> steadyClockMs; // monotonic ms
        std::function<void (bool succeeded)> onCheckEnded;
    };

    using ExitListener = updates::ExitListener;

    // On the process-wide settings file.
    Checker();
    Checker (std::shared_ptr<moskin7::ui::detail::SharedSettingsFile> settingsFile, Services services);
    ~Checker() override;

    // Stores the configuration and reloads the remembered answer (from the settings held in
    // memory).
    void configure (const juce::String& productId, const juce::String& runningVersion, const juce::String& endpointUrl);

    // Starts a check thread when a check is due; cheap enough for a 333 ms poll.
    bool startCheckIfDue();

    UpdateInfo getInfo() const;
    bool isNewerVersion() const;
    bool isDismissedVersion() const;
    juce::String settingsKey (const juce::String& name) const;

    // Cancels a running request; the check then fails.
    void cancel();

private:
    class StreamControl;
    class ChangeNotifier;
    friend void checkThreadMain (Checker&);
    friend std::function<void()> makeDismissAction (const std::shared_ptr<Checker>&);

    void loadUpdateState();
    bool runUpdateRequest();
    void scheduleRetry (bool succeeded);
    juce::String keyFor (const juce::String& productId, const juce::String& name) const;
    juce::String readSetting (const juce::String& key, const juce::String& defaultValue) const;
    juce::int64 wallClockMs() const;
    juce::int64 steadyClockMs() const;

    juce::CriticalSection stateLock;
    juce::CriticalSection streamLock;
    juce::WebInputStream* openStream = nullptr;

    juce::String product;
    juce::String currentVersion;
    juce::String endpoint;
    const juce::String keyPrefix { "updates." };
    juce::int64 retryAtMs = 0;
    int failures = 0;
    UpdateInfo info;

    const std::shared_ptr<moskin7::ui::detail::SharedSettingsFile> settings;
    const Services services;
    std::unique_ptr<ChangeNotifier> notifier;
    std::atomic<bool> inFlight { false };
    std::unique_ptr<BackgroundThread> thread;

    JUCE_DECLARE_NON_COPYABLE (Checker)
};

// The process's checker: shared while anyone holds it, made again on the next call after
// the last holder let go. Callable from any thread.
std::shared_ptr<Checker> sharedChecker();

// The check thread's job: lowest normal priority, the request, the retry schedule, then
// inFlight cleared.
void checkThreadMain (Checker& checker);

// "Later": stores the offered version as dismissed. Does nothing once the checker is gone.
std::function<void()> makeDismissAction (const std::shared_ptr<Checker>& checker);

// The retry delay before the jitter, after `previousFailures` consecutive failures.
juce::int64 retryDelayMs (int previousFailures) noexcept;

// Lowers the calling thread to the check thread's priority; a refusal is ignored.
void lowerCurrentThreadPriority() noexcept;

// A leading decimal 64-bit integer (white space and a sign allowed), saturated; 0 when the
// text has none.
juce::int64 parseDecimalInt64 (const juce::String& text) noexcept;
} // namespace ostrel::updates
