#pragma once

#include <functional>

namespace corvane::app
{
// SIGINT, SIGTERM and SIGHUP (unless started with nohup) reach the message thread without
// a polling timer: the handler only
// writes a byte to a pipe that the message loop watches, and the loop calls onSignal on the
// message thread. While no signal comes, nothing wakes. Construct and destroy on the
// message thread; one object at a time. After destruction the handlers stay installed and
// a signal is ignored, so a signal during shutdown cannot cut the state save short.
class QuitSignals
{
public:
    explicit QuitSignals (std::function<void()> onSignal);
    ~QuitSignals();

    // False when the pipe could not be made; the signals then keep their old handling.
    bool isWatching() const noexcept { return watching; }

private:
    std::function<void()> callback;
    bool watching = false;
};
} // namespace corvane::app
