// The quit signals on this process's own message loop: the handlers, and what one signal
// turns into on the message thread.
#include "app/QuitSignals.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <iterator>

namespace
{
constexpr int quitSignals[] { SIGINT, SIGTERM, SIGHUP };

// Puts back the dispositions the test process had, whatever the test installed.
struct SavedDispositions
{
    struct sigaction saved[std::size (quitSignals)] {};

    SavedDispositions()
    {
        for (size_t i = 0; i < std::size (quitSignals); ++i)
            sigaction (quitSignals[i], nullptr, &saved[i]);
    }

    ~SavedDispositions()
    {
        for (size_t i = 0; i < std::size (quitSignals); ++i)
            sigaction (quitSignals[i], &saved[i], nullptr);
    }

    bool wasIgnored (int signal) const
    {
        for (size_t i = 0; i < std::size (quitSignals); ++i)
            if (quitSignals[i] == signal)
                return saved[i].sa_handler == SIG_IGN;
        return false;
    }
};

// Turns of the message loop until `done` or about five seconds.
template <typename Done>
bool pumpUntil (Done&& done)
{
    for (int i = 0; i < 500 && ! done(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    return done();
}

void pumpTurns (int turns)
{
    for (int i = 0; i < turns; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
}
} // namespace

// A handler without SA_RESTART makes a blocking read, write or wait that the signal
// interrupts fail with EINTR: a preset save or the audio device's thread cut short by
// the very signal that asks for an orderly quit.
TEST (QuitSignals, HandlersAreInstalledWithRestart)
{
    const SavedDispositions saved;
    const corvane::app::QuitSignals signals ([] {});
    ASSERT_TRUE (signals.isWatching());

    for (int signal : quitSignals)
    {
        if (signal == SIGHUP && saved.wasIgnored (SIGHUP))
            continue; // started under nohup: left ignored on purpose

        struct sigaction installed = {};
        ASSERT_EQ (sigaction (signal, nullptr, &installed), 0);
        EXPECT_NE (installed.sa_handler, SIG_DFL) << strsignal (signal);
        EXPECT_NE (installed.sa_handler, SIG_IGN) << strsignal (signal);
        EXPECT_NE (installed.sa_flags & SA_RESTART, 0) << strsignal (signal);
    }
}

TEST (QuitSignals, OneSignalGivesExactlyOneQuitOverManyTurnsOfTheLoop)
{
    const SavedDispositions saved;
    int quits = 0;
    {
        const corvane::app::QuitSignals signals ([&quits] { ++quits; });
        ASSERT_TRUE (signals.isWatching());
        pumpTurns (3);
        EXPECT_EQ (quits, 0) << "no signal, no quit";

        ASSERT_EQ (raise (SIGTERM), 0);
        ASSERT_TRUE (pumpUntil ([&] { return quits > 0; }));
        pumpTurns (20);
        EXPECT_EQ (quits, 1);

        // A second signal is a second request.
        ASSERT_EQ (raise (SIGINT), 0);
        ASSERT_TRUE (pumpUntil ([&] { return quits > 1; }));
        pumpTurns (20);
        EXPECT_EQ (quits, 2);
    }

    // Once the watcher is gone (the application is shutting down), a signal neither ends
    // the process nor reaches the old callback.
    ASSERT_EQ (raise (SIGTERM), 0);
    pumpTurns (10);
    EXPECT_EQ (quits, 2);
}
