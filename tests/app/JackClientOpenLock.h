#pragma once

namespace corvane::test
{
// jackd2 names a client's notification socket after the client alone
// (/dev/shm/jack_<client>_<uid>_0), whatever the server, and unlinks the path before
// binding it: two clients of one name opening at the same moment on two servers take
// each other's socket. The application's client name and JUCE's device-scan client
// name are fixed, so runs in parallel take turns to open them while holding this lock,
// shared by every process of the user. It is an abstract socket, so it is released
// when its holder ends, however it ends.
class JackClientOpenLock
{
public:
    explicit JackClientOpenLock (int timeoutMs);
    ~JackClientOpenLock();

    bool isHeld() const noexcept { return fd >= 0; }

private:
    int fd = -1;
};
} // namespace corvane::test
