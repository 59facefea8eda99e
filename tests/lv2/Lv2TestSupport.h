#pragma once

#include "CommandRun.h"
#include "Lv2Plugin.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

/** The built LV2 bundle. */
inline juce::File builtLv2Bundle()
{
    return juce::File (VESPERLINE_LV2_BUNDLE_PATH);
}

/** Runs a command with LV2_PATH set to the folder holding the built bundle
    only, so that lilv's tools see it as an installed plug-in. */
inline CommandRun runWithLv2Path (juce::StringArray command)
{
    command.insert (0, "LV2_PATH=" + builtLv2Bundle().getParentDirectory().getFullPathName());
    command.insert (0, "env");
    return runCommand (command);
}

/** A parameter of the plug-in as it is set: its id and its plain value. */
struct Setting
{
    const char* id;
    float value;
};

/** A loaded instance, ready to run once its start-up work is done. */
inline std::unique_ptr<Lv2Plugin> loadLv2 (double sampleRate = 48000.0, int blockSize = 512)
{
    auto plugin = std::make_unique<Lv2Plugin> (builtLv2Bundle(), Lv2Plugin::vesperlineUri, sampleRate, blockSize);
    EXPECT_TRUE (plugin->getLoadResult().wasOk()) << plugin->getLoadResult().getErrorMessage();
    return plugin;
}
