#pragma once

#include <juce_core/juce_core.h>

#include <sys/types.h>

/**
    A child process started with extra environment variables and its output
    sent to a log file; juce::ChildProcess can do neither. Ends the child
    (SIGTERM, then SIGKILL) if it is still running on destruction.
*/
class Subprocess
{
public:
    Subprocess (const juce::StringArray& command, const juce::StringPairArray& environment, const juce::File& log);
    ~Subprocess();

    bool wasStarted() const noexcept { return pid > 0; }
    bool isRunning();

    /** Waits up to timeoutMs for the child to exit by itself; its exit code,
        or -1 if it is still running or did not exit normally. */
    int waitForExit (int timeoutMs);

    /** SIGTERM, a grace period, then SIGKILL; the exit code as waitForExit. */
    int terminate (int graceMs = 5000);

    pid_t getPid() const noexcept { return pid; }

private:
    pid_t pid = -1;
    int status = 0;
    bool reaped = false;

    JUCE_DECLARE_NON_COPYABLE (Subprocess)
};
