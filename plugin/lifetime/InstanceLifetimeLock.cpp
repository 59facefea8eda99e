#include "lifetime/InstanceLifetimeLock.h"

InstanceLifetimeLock::InstanceLifetimeLock()
{
    getMutex().lock();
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
