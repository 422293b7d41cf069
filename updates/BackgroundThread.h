#pragma once

#include <atomic>
#include <functional>
#include <thread>

namespace ostrel::updates
{
// Holds the one operating-system thread of a background job run. Started at most once;
// joined by whoever replaces or destroys the holder, so a finished job never leaves a
// joinable thread behind.
//
// Thread contract: start, join and destruction belong to the owner's thread (never the job
// itself); exitRequested is written by the owner under the owner's lock and polled by the
// job between its steps.
class BackgroundThread
{
public:
    // The label names the job and the OS thread (which may shorten it to 15 bytes).
    explicit BackgroundThread (const char* label) noexcept;
    ~BackgroundThread();

    // False when this holder was started before. Throws std::system_error when no thread
    // can be created.
    bool start (std::function<void()> job);

    // Waits for a started job to end and releases its thread. From the job's own thread it
    // throws std::system_error (a thread cannot wait for itself).
    void join();

    const char* getLabel() const noexcept { return label; }

    std::atomic<bool> exitRequested { false };

private:
    const char* const label;
    bool started = false;
    std::thread thread;

    BackgroundThread (const BackgroundThread&) = delete;
    BackgroundThread& operator= (const BackgroundThread&) = delete;
};

// Names the calling thread, shortened at a character boundary to what the OS allows.
void nameCurrentThread (const char* label) noexcept;
} // namespace ostrel::updates
