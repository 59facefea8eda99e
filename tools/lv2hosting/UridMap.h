#pragma once

#include <lv2/urid/urid.h>

#include <map>
#include <mutex>
#include <string>
#include <deque>

/** The host's URI-to-number table, handed to plug-ins and to lilv as the
    urid:map and urid:unmap features. Safe to call from any thread. */
class UridMap
{
public:
    UridMap();

    LV2_URID map (const char* uri);
    const char* unmap (LV2_URID urid);

    LV2_URID_Map* getMapFeatureData() noexcept { return &mapData; }
    LV2_URID_Unmap* getUnmapFeatureData() noexcept { return &unmapData; }

private:
    std::mutex lock;
    std::map<std::string, LV2_URID> numbers;
    std::deque<std::string> uris; // uris[n - 1] has the number n; a deque never moves its strings
    LV2_URID_Map mapData;
    LV2_URID_Unmap unmapData;

    UridMap (const UridMap&) = delete;
    UridMap& operator= (const UridMap&) = delete;
};
