#include "lifetime/InstanceLifetimeLock.h"

#include <juce_events/juce_events.h>

#include <chrono>
#include <thread>

namespace juce
{
    // JUCE's Linux message loop delivers one waiting message (juce_linux_Messaging.cpp).
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

InstanceLifetimeLock::InstanceLifetimeLock()
{
    auto& mutex = getMutex();

    if (! juce::MessageManager::existsAndIsCurrentThread())
    {
        mutex.lock();
        return;
    }

    while (! mutex.try_lock())
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
}

InstanceLifetimeLock::~InstanceLifetimeLock()
{
    getMutex().unlock();
}

std::recursive_mutex& InstanceLifetimeLock::getMutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}
