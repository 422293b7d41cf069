#include "updates/BackgroundThread.h"

#include <pthread.h>

#include <cstring>
#include <system_error>

namespace ostrel::updates
{
namespace
{
// Linux keeps 16 bytes of a thread's name, the terminating zero included.
constexpr size_t maxThreadNameBytes = 15;
} // namespace

void nameCurrentThread (const char* label) noexcept
{
    if (label == nullptr)
        return;

    char name[maxThreadNameBytes + 1] = {};
    size_t length = std::strlen (label);

    if (length > maxThreadNameBytes)
    {
        length = maxThreadNameBytes;

        // Never cut inside a UTF-8 sequence: step back over continuation bytes.
        while (length > 0 && (static_cast<unsigned char> (label[length]) & 0xc0) == 0x80)
            --length;
    }

    std::memcpy (name, label, length);
    pthread_setname_np (pthread_self(), name);
}

BackgroundThread::BackgroundThread (const char* jobLabel) noexcept : label (jobLabel) {}

BackgroundThread::~BackgroundThread()
{
    // The owner never destroys the holder from the job itself, so this cannot throw here.
    join();
}

bool BackgroundThread::start (std::function<void()> job)
{
    if (started)
        return false;

    started = true;
    thread = std::thread ([jobLabel = label, work = std::move (job)] {
        nameCurrentThread (jobLabel);

        if (work)
            work();
    });
    return true;
}

void BackgroundThread::join()
{
    if (! thread.joinable())
        return;

    if (thread.get_id() == std::this_thread::get_id())
        throw std::system_error (std::make_error_code (std::errc::resource_deadlock_would_occur));

    thread.join();
}
} // namespace ostrel::updates
