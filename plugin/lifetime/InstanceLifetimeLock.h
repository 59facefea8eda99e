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
    what it made). On the message thread, waiting for it keeps delivering
    messages, so that a thread holding it can still gain the message manager's
    lock it may need meanwhile.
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
