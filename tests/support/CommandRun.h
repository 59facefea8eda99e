#pragma once

#include <juce_core/juce_core.h>

/** What a finished child process left behind. */
struct CommandRun
{
    int exitCode = -1;
    juce::String output; // stdout and stderr together
};

/** Runs a command to its end (at most two minutes) and collects its output;
    a command that cannot start leaves exit code -1. */
inline CommandRun runCommand (const juce::StringArray& command)
{
    CommandRun run;
    juce::ChildProcess process;

    if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return run;

    run.output = process.readAllProcessOutput();
    process.waitForProcessToFinish (120000);
    run.exitCode = (int) process.getExitCode();
    return run;
}
