#pragma once

#include "updates/Checker.h"

#include "LocalHttpServer.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace corvane::test
{
constexpr const char* testProduct = "Qd4t";
constexpr const char* testVersion = "1.3.19";
// How long a test waits for a check thread before it calls it a fault.
constexpr int checkPatienceMs = 30000;

// A checker on a settings file of its own in a fresh folder, with clocks the test sets and
// a record of every check that ended. Proxies and the switch-off variable are cleared
// before any thread of the test starts.
class CheckerFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        clearProxyEnvironment();
        ::unsetenv ("OSTREL_NO_UPDATE_CHECK");
        folder = juce::File::createTempFile ("corvane-updates");
        ASSERT_TRUE (folder.createDirectory());
        settingsFile = folder.getChildFile ("OstrelUI.settings");
        settings = std::make_shared<moskin7::ui::detail::SharedSettingsFile> (settingsFile);
    }

    void TearDown() override
    {
        checker.reset();
        settings.reset();
        folder.deleteRecursively();
    }

    // Writes values into the settings file before the checker reads them.
    void seed (const juce::StringPairArray& values)
    {
        juce::NamedValueSet set;

        for (int i = 0; i < values.size(); ++i)
            set.set (values.getAllKeys()[i], values.getAllValues()[i]);

        ASSERT_TRUE (settings->setValues (set));
    }

    // A remembered answer that is due for a new check.
    void seedEarlierAnswer()
    {
        juce::StringPairArray values;
        values.set ("updates.Qd4t.latest", "1.3.18");
        values.set ("updates.Qd4t.page", "https://ostrel.audio/corvane-1.3.18");
        values.set ("updates.Qd4t.download", "https://ostrel.audio/corvane-1.3.18.deb");
        values.set ("updates.Qd4t.checkedAt", juce::String (wallMs.load() - 2 * 86400000LL));
        seed (values);
    }

    std::shared_ptr<ostrel::updates::Checker> makeChecker (const std::string& endpoint)
    {
        ostrel::updates::Checker::Services services;
        services.wallClockMs = [this] {
            return useRealWallClock.load() ? juce::Time::currentTimeMillis() : wallMs.load();
        };
        services.steadyClockMs = [this] { return steadyMs.load(); };
        services.onCheckEnded = [this] (bool succeeded) {
            {
                const std::lock_guard<std::mutex> guard (endMutex);
                results.push_back (succeeded);
            }

            endChanged.notify_all();
        };

        checker = std::make_shared<ostrel::updates::Checker> (settings, services);
        checker->configure (testProduct, testVersion, juce::String (endpoint));
        return checker;
    }

    // True once `count` checks have ended.
    bool waitForChecks (size_t count, int timeoutMs = checkPatienceMs)
    {
        std::unique_lock<std::mutex> guard (endMutex);
        return endChanged.wait_for (guard, std::chrono::milliseconds (timeoutMs), [&] { return results.size() >= count; });
    }

    std::vector<bool> checkResults()
    {
        const std::lock_guard<std::mutex> guard (endMutex);
        return results;
    }

    // Starts a check and waits for it; its outcome.
    bool runCheck()
    {
        const auto before = checkResults().size();

        if (! checker->startCheckIfDue())
        {
            ADD_FAILURE() << "no check started";
            return false;
        }

        if (! waitForChecks (before + 1))
        {
            ADD_FAILURE() << "the check did not end";
            return false;
        }

        return checkResults().back();
    }

    // The values in the file on disk, read without the settings object.
    juce::StringPairArray storedValues() const
    {
        juce::StringPairArray values;

        if (auto xml = juce::parseXML (settingsFile))
            for (auto* e : xml->getChildWithTagNameIterator ("VALUE"))
                values.set (e->getStringAttribute ("name"), e->getStringAttribute ("val"));

        return values;
    }

    juce::String fileBytes() const { return settingsFile.loadFileAsString(); }

    // Runs the message loop until `done` or `timeoutMs`.
    static bool pumpUntil (const std::function<bool()>& done, int timeoutMs)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);

        while (! done())
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;

            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        }

        return true;
    }

    juce::File folder;
    juce::File settingsFile;
    std::shared_ptr<moskin7::ui::detail::SharedSettingsFile> settings;

    std::atomic<juce::int64> wallMs { 1800000000000LL };
    std::atomic<bool> useRealWallClock { false };
    std::atomic<juce::int64> steadyMs { 5000000LL };

    std::mutex endMutex;
    std::condition_variable endChanged;
    std::vector<bool> results;

    std::shared_ptr<ostrel::updates::Checker> checker;
};

// Counts change messages on the message thread.
struct ChangeCounter : public juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    std::atomic<int> count { 0 };
};

// The path of a recorded request line ("GET /path HTTP/1.1").
inline std::string requestPath (const RecordedRequest& request)
{
    const auto start = request.requestLine.find (' ');
    const auto end = request.requestLine.rfind (' ');
    return start == std::string::npos || end <= start ? std::string() : request.requestLine.substr (start + 1, end - start - 1);
}

inline std::string pathWithoutQuery (const RecordedRequest& request)
{
    const auto path = requestPath (request);
    return path.substr (0, path.find ('?'));
}
} // namespace corvane::test

namespace corvane::test
{
// The argument list the download action hands its launcher for `url`.
inline juce::StringArray openerCommand (const juce::String& url)
{
    juce::StringArray command;
    command.add ("xdg-open");
    command.add (url);
    return command;
}
} // namespace corvane::test
