/*
 * Binds a per-user abstract Unix socket as a mutex between processes, trying at least once and
 * then about every 10 ms until the timeout. Failure is not reported here, so callers must check
 * isHeld().
 */
#include "app/JackClientOpenLock.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace corvane::test
{
JackClientOpenLock::JackClientOpenLock (int timeoutMs)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const auto name = "corvane-jack-client-open-" + juce::String ((int) getuid());
    std::memcpy (address.sun_path + 1, name.toRawUTF8(), (size_t) name.getNumBytesAsUTF8());
    // The length counts the leading zero byte and the name without a terminator, because each
    // counted byte is part of an abstract name.
    const auto length = (socklen_t) (offsetof (sockaddr_un, sun_path) + 1 + name.getNumBytesAsUTF8());

    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

    do
    {
        fd = socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);

        if (fd < 0)
            return;

        if (bind (fd, reinterpret_cast<const sockaddr*> (&address), length) == 0)
            return;

        close (fd);
        fd = -1;
        juce::Thread::sleep (10);
    } while (juce::Time::getMillisecondCounterHiRes() < deadline);
}

JackClientOpenLock::~JackClientOpenLock()
{
    if (fd >= 0)
        close (fd);
}
} // namespace corvane::test
