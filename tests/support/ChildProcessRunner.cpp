#include "support/ChildProcessRunner.h"

#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <thread>
#include <vector>

namespace corvane::test
{
ChildProcessRunner::~ChildProcessRunner()
{
    kill();
}

namespace
{
// libjack keeps a Berkeley DB environment for its metadata in /dev/shm/jack_db-<uid>,
// shared by every client of the user. A client killed between creating a region file and
// sizing it (a test that fails while its application is still starting, and whose runner
// then kills it) leaves an empty region file, and every later jack_client_open spins in
// the database's attach for good: every application test after it would hang at start.
// An empty region file older than a few seconds can only be such a leftover (a live
// client sizes it at once), so it is removed before a child starts.
void removeStaleJackMetadataRegions()
{
    const auto folder = "/dev/shm/jack_db-" + std::to_string (::getuid());
    const auto now = std::chrono::system_clock::now();

    for (const auto& region : juce::RangedDirectoryIterator (juce::File (folder), false, "__db.*", juce::File::findFiles))
    {
        const auto age = now - std::chrono::system_clock::from_time_t (region.getModificationTime().toMilliseconds() / 1000);

        if (region.getFileSize() == 0 && age > std::chrono::seconds (5))
            region.getFile().deleteFile();
    }
}
} // namespace

bool ChildProcessRunner::start (const juce::StringArray& arguments, const juce::StringPairArray& environment,
                                const juce::File& logFile, int parentDeathSignal)
{
    if (arguments.isEmpty())
        return false;

    removeStaleJackMetadataRegions();

    std::vector<std::string> args;
    for (auto& a : arguments)
        args.push_back (a.toStdString());

    std::vector<std::pair<std::string, std::string>> env;
    for (auto& key : environment.getAllKeys())
        env.emplace_back (key.toStdString(), environment[key].toStdString());

    const auto logPath = logFile == juce::File() ? std::string ("/dev/null") : logFile.getFullPathName().toStdString();

    const pid_t parent = getpid();
    pid = fork();

    if (pid < 0)
        return false;

    if (pid == 0)
    {
        setpgid (0, 0);

        // A child starts as it would from a terminal, even when the suite itself runs
        // under nohup (which leaves SIGHUP ignored across exec): SIGHUP at its default and
        // not blocked. A test that wants it ignored starts the child through nohup.
        signal (SIGHUP, SIG_DFL);
        sigset_t hangup;
        sigemptyset (&hangup);
        sigaddset (&hangup, SIGHUP);
        sigprocmask (SIG_UNBLOCK, &hangup, nullptr);

        if (parentDeathSignal != 0)
        {
            prctl (PR_SET_PDEATHSIG, parentDeathSignal);

            if (getppid() != parent)
                _exit (127);
        }

        for (auto& [key, value] : env)
        {
            if (value.empty() && key.rfind ("-", 0) == 0)
                unsetenv (key.c_str() + 1);
            else
                setenv (key.c_str(), value.c_str(), 1);
        }

        const int fd = open (logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0)
        {
            dup2 (fd, 1);
            dup2 (fd, 2);
            close (fd);
        }

        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back (a.data());
        argv.push_back (nullptr);

        execvp (argv[0], argv.data());
        _exit (127);
    }

    exitStatus = -1;
    peakResidentKb = 0;
    return true;
}

bool ChildProcessRunner::isRunning()
{
    if (pid <= 0)
        return false;

    int status = 0;
    struct rusage usage
    {};
    const auto r = wait4 (pid, &status, WNOHANG, &usage);

    if (r == 0)
        return true;

    if (r == pid)
    {
        exitStatus = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
        peakResidentKb = usage.ru_maxrss;
    }

    pid = -1;
    return false;
}

void ChildProcessRunner::sendSignal (int sig)
{
    if (pid > 0)
        ::kill (pid, sig);
}

int ChildProcessRunner::waitForExit (int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

    while (isRunning())
    {
        if (juce::Time::getMillisecondCounterHiRes() > deadline)
            return -1;

        juce::Thread::sleep (10);
    }

    return exitStatus;
}

void ChildProcessRunner::kill()
{
    if (pid > 0 && isRunning())
    {
        ::kill (-pid, SIGKILL);
        ::kill (pid, SIGKILL);
        int status = 0;
        waitpid (pid, &status, 0);
        pid = -1;
    }
}
bool waitForFile (const juce::File& f, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);

    while (! f.existsAsFile())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }

    return true;
}
bool waitUntilReaped (int pid, int timeoutMs)
{
    const auto entry = juce::File ("/proc/" + juce::String (pid));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);

    while (entry.exists())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }

    return true;
}
} // namespace corvane::test
