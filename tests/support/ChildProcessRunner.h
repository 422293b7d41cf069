#pragma once

#include <juce_core/juce_core.h>

#include <sys/types.h>

namespace corvane::test
{
// A child process started with its own environment additions, whose output goes to a
// log file, and which can be signalled and waited for with a time limit. The
// destructor kills what is still running.
class ChildProcessRunner
{
public:
    ChildProcessRunner() = default;
    ~ChildProcessRunner();

    // A parentDeathSignal other than 0 is sent to the child when the calling thread ends
    // without stopping it (a crash, a test run killed on timeout).
    bool start (const juce::StringArray& arguments, const juce::StringPairArray& environment = {},
                const juce::File& logFile = {}, int parentDeathSignal = 0);
    bool isRunning();
    void sendSignal (int signal);
    // The exit code, or -1 when it did not exit within the time, or 128 + signal when a
    // signal ended it.
    int waitForExit (int timeoutMs);
    void kill();
    pid_t getPid() const noexcept { return pid; }
    // Once the child has ended and been reaped: the most memory it held resident at any
    // time (with the children it waited for), in kB; 0 before.
    long getPeakResidentKb() const noexcept { return peakResidentKb; }

private:
    pid_t pid = -1;
    int exitStatus = -1;
    long peakResidentKb = 0;
};

// Waits for a marker file that another process writes; false when none came in time.
bool waitForFile (const juce::File& f, int timeoutMs = 20000);

// True once process pid is gone from the process table (ended and reaped by its parent)
// within the time.
bool waitUntilReaped (int pid, int timeoutMs = 10000);
} // namespace corvane::test
