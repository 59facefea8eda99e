#pragma once

#include <mutex>

/**
    Lets one plug-in instance of this module at a time be created or
    destroyed, by whichever thread the host uses.

    JUCE's start-up and shut-down, which every instance's construction and
    destruction may run (the count of ScopedJuceInitialiser_GUI, the list of
    DeletedAtShutdown objects, the shared message thread that the last
    instance stops and tells to quit), are not safe from several threads at
    once: two hosts' threads making and freeing instances together corrupt
    them or leave the next instances with a message loop that delivers
    nothing. The plug-in clients hold this lock around those steps.

    A thread that already holds it may take it again (a failed creation frees
    what it made). Whoever holds it may wait for the message thread (the
    processor's MessageThreadExclusion, JUCE's own locked release of the
    VST3 component), so the message thread must not wait for it in turn: the
    plug-in's own message thread never creates or frees instances, and a host
    whose GUI thread runs the plug-in's messages does its creating and freeing
    there, not on a second thread at the same time.
*/
class InstanceLifetimeLock
{
public:
    InstanceLifetimeLock();
    ~InstanceLifetimeLock();

private:
    static std::recursive_mutex& getMutex();

    InstanceLifetimeLock (const InstanceLifetimeLock&) = delete;
    InstanceLifetimeLock& operator= (const InstanceLifetimeLock&) = delete;
};
