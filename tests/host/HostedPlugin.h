#pragma once

#include "PluginHost.h"

#include <gtest/gtest.h>

/** The built bundle, loaded through JUCE's VST3 hosting as a host would. */
inline juce::File builtBundle()
{
    return juce::File (VESPERLINE_BUNDLE_PATH);
}

class HostedPlugin : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto loaded = host.load (builtBundle(), sampleRate, blockSize);
        ASSERT_TRUE (loaded.wasOk()) << loaded.getErrorMessage();
    }

    juce::AudioPluginInstance& instance() { return *host; }

    juce::AudioProcessorParameter& parameter (int index) { return *instance().getParameters()[index]; }

    /** Stereo in and out, prepared, and past the plug-in's own deferred
        recomputation (which clears its states), so that renders start alike. */
    void prepareStereoAndSettle()
    {
        ASSERT_TRUE (instance().setBusesLayout ({ { juce::AudioChannelSet::stereo() }, { juce::AudioChannelSet::stereo() } }));
        instance().prepareToPlay (sampleRate, blockSize);
        host.waitForDeferredStartupWork();
    }

    /** Sets one of the first five parameters (FilterGain, Dry/Wet, FilterQ,
        Gain, Reverb) to a plain value, as a host does: normalised. */
    void setPlainValue (int index, float plain)
    {
        const std::pair<float, float> ranges[] = { { 3.0f, 30.0f }, { 0.0f, 100.0f }, { 4.0f, 20.0f }, { -18.0f, 18.0f }, { 0.0f, 1.0f } };
        const auto [low, high] = ranges[index];
        parameter (index).setValueNotifyingHost ((plain - low) / (high - low));
    }

    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 512;

    PluginHost host;
};
