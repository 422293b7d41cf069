#include "app/QuitSignals.h"

#include <juce_events/juce_events.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace corvane::app
{
namespace
{
// The pipe lives until the process ends: a handler may run at any moment, and a closed
// descriptor number could by then name another file.
int signalPipe[2] = { -1, -1 };

extern "C" void onQuitSignal (int)
{
    const int saved = errno;
    const char byte = 1;
    // A full pipe already holds a wake-up; nothing is lost by a failed write.
    [[maybe_unused]] const auto written = ::write (signalPipe[1], &byte, 1);
    errno = saved;
}

bool makePipe()
{
    if (signalPipe[0] >= 0)
        return true;

    int fds[2];

    if (::pipe2 (fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;

    signalPipe[0] = fds[0];
    signalPipe[1] = fds[1];
    return true;
}

void drainPipe()
{
    char bytes[64];

    while (::read (signalPipe[0], bytes, sizeof (bytes)) > 0)
    {
    }
}
} // namespace

QuitSignals::QuitSignals (std::function<void()> onSignal) : callback (std::move (onSignal))
{
    if (! makePipe())
        return;

    drainPipe();
    juce::LinuxEventLoop::registerFdCallback (
        signalPipe[0],
        [this] (int) {
            drainPipe();

            if (callback)
                callback();
        },
        POLLIN);
    watching = true;

    struct sigaction action = {};
    action.sa_handler = onQuitSignal;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction (SIGINT, &action, nullptr);
    sigaction (SIGTERM, &action, nullptr);

    // Started with nohup, the user asked to outlive the terminal: leave SIGHUP ignored.
    struct sigaction hangup = {};
    if (sigaction (SIGHUP, nullptr, &hangup) == 0 && hangup.sa_handler != SIG_IGN)
        sigaction (SIGHUP, &action, nullptr);
}

QuitSignals::~QuitSignals()
{
    if (watching)
        juce::LinuxEventLoop::unregisterFdCallback (signalPipe[0]);
}
} // namespace corvane::app
