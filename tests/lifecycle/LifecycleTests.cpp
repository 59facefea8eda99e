// Instances created, played for a few blocks with their parameters moving,
// saved and restored, and destroyed, hundreds of times, one after another
// and from two threads at once, through every way a host reaches the plug-in:
// lilv for the LV2 bundle, the raw VST3 interfaces and JUCE's VST3 hosting.
// Meanwhile the plug-in's own message thread is kept busy by the parameter
// state's timers of every live instance. No crash, no hang, and (in the
// sanitizer builds, which run these same bundles) no report.

#include "RawVst3Instance.h"

#include "Lv2Plugin.h"
#include "PluginHost.h"
#include "Vst3Module.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

namespace
{
    // Cycles for the one-thread tests; the two-thread tests run cyclesPerThread on each thread,
    // 200 in all.
    constexpr int cyclesInARow = 200;
    constexpr int cyclesPerThread = 100;
    // State is saved and restored half-way through a cycle, so this is split into two halves of 4
    // blocks.
    constexpr int blocksPerCycle = 8;

    juce::File builtVst3Bundle() { return juce::File (VESPERLINE_BUNDLE_PATH); }
    juce::File builtLv2Bundle() { return juce::File (VESPERLINE_LV2_BUNDLE_PATH); }

    /** What went wrong in any cycle on any thread, reported once at the end. */
    class FailureLog
    {
    public:
        // The lock lets both threads of runOnThreads add at once; past 20 entries failures are
        // dropped, so a fault repeated in every cycle keeps the report short.
        void add (const juce::String& what)
        {
            const std::lock_guard<std::mutex> lock (mutex);
            if (failures.size() < 20)
                failures.add (what);
        }

        // These read without the lock and are only called after all threads have been joined.
        juce::String describe() const { return failures.joinIntoString ("\n"); }
        bool isEmpty() const { return failures.isEmpty(); }

    private:
        std::mutex mutex;
        juce::StringArray failures;
    };

    /** Runs cycle (thread index, cycle index) on each of numThreads threads at once. */
    void runOnThreads (int numThreads, int cyclesEach, const std::function<void (int, int)>& cycle)
    {
        std::vector<std::thread> threads;

        // Each thread holds cycle by reference; it stays valid because every thread is joined
        // before this function returns.
        for (int t = 0; t < numThreads; ++t)
            threads.emplace_back ([t, cyclesEach, &cycle]
            {
                for (int i = 0; i < cyclesEach; ++i)
                    cycle (t, i);
            });

        for (auto& thread : threads)
            thread.join();
    }

    //==============================================================================
    const char* const lv2Parameters[] = { "topValue", "midValue", "lowValue", "gain", "reverb" };

    // Ranges match the plain ranges the plug-in declares; any id not named here is taken as the
    // reverb switch and gets 0 or 1.
    float randomPlainValue (const char* id, juce::Random& random)
    {
        const juce::String name (id);

        if (name == "topValue") return 3.0f + 27.0f * random.nextFloat();
        if (name == "midValue") return 100.0f * random.nextFloat();
        if (name == "lowValue") return 4.0f + 16.0f * random.nextFloat();
        if (name == "gain") return -18.0f + 36.0f * random.nextFloat();
        return random.nextBool() ? 1.0f : 0.0f;
    }

    void runLv2Cycle (juce::Random& random, FailureLog& failures, const juce::String& where)
    {
        constexpr int blockSize = 256;
        // Each cycle builds its own instance and destroys it at the end of this function.
        Lv2Plugin plugin (builtLv2Bundle(), Lv2Plugin::vesperlineUri, 48000.0, blockSize);

        // A failed load is logged and the cycle skipped, so the remaining cycles still run.
        if (! plugin.getLoadResult().wasOk())
        {
            failures.add (where + ": " + plugin.getLoadResult().getErrorMessage());
            return;
        }

        juce::AudioBuffer<float> audio (2, blockSize);

        for (int block = 0; block < blocksPerCycle; ++block)
        {
            for (const auto* id : lv2Parameters)
                plugin.setParameter (id, randomPlainValue (id, random));

            // Fresh noise in -0.25..0.25 every block, since process writes its output over the
            // buffer.
            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < blockSize; ++i)
                    audio.setSample (channel, i, random.nextFloat() * 0.5f - 0.25f);

            plugin.process (audio, blockSize);

            // At block 4 of 8 the state is saved and read straight back, then playing continues
            // with new random values.
            if (block == blocksPerCycle / 2 && ! plugin.restoreState (plugin.saveState()))
                failures.add (where + ": the saved state does not read back");
        }

        // Only the last block's output is checked, and the first non-finite sample ends the check,
        // so each cycle adds at most one such failure.
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < blockSize; ++i)
                if (! std::isfinite (audio.getSample (channel, i)))
                    return failures.add (where + ": output is not finite");
    }

    //==============================================================================
    void runRawVst3Cycle (Steinberg::IPluginFactory& factory, juce::Random& random, FailureLog& failures,
                          const juce::String& where)
    {
        // Every instance comes from the one factory passed in, so the module stays loaded while
        // instances come and go.
        RawVst3Instance instance (factory);

        if (! instance.getCreateResult().wasOk())
            return failures.add (where + ": " + instance.getCreateResult().getErrorMessage());

        // A non-finite output is logged but the cycle goes on, so the state round-trip is still
        // exercised.
        if (! instance.playWithMovingParameters (blocksPerCycle / 2, random))
            failures.add (where + ": output is not finite");

        if (! instance.roundTripState())
            failures.add (where + ": the state does not round-trip");

        if (! instance.playWithMovingParameters (blocksPerCycle / 2, random))
            failures.add (where + ": output is not finite after the state was restored");
    }
}

//==============================================================================
TEST (Lv2Lifecycle, InstancesComeAndGoOneAfterAnother)
{
    // A fixed seed makes the parameter values and input repeat from run to run.
    FailureLog failures;
    juce::Random random (1);

    for (int i = 0; i < cyclesInARow; ++i)
        runLv2Cycle (random, failures, "cycle " + juce::String (i));

    EXPECT_TRUE (failures.isEmpty()) << failures.describe();
}

TEST (Lv2Lifecycle, InstancesComeAndGoOnTwoThreadsAtOnce)
{
    FailureLog failures;

    runOnThreads (2, cyclesPerThread, [&] (int thread, int cycle)
    {
        // Seeds 0..99 on thread 0 and 100..199 on thread 1, so no two cycles share one.
        juce::Random random (100 * thread + cycle);
        runLv2Cycle (random, failures, "thread " + juce::String (thread) + ", cycle " + juce::String (cycle));
    });

    EXPECT_TRUE (failures.isEmpty()) << failures.describe();
}

//==============================================================================
TEST (Vst3Lifecycle, RawInstancesComeAndGoOneAfterAnother)
{
    // The module is opened once for all 200 cycles; if it cannot be opened no cycle can run.
    Vst3Module module (builtVst3Bundle());
    ASSERT_TRUE (module.getOpenResult().wasOk()) << module.getOpenResult().getErrorMessage();

    FailureLog failures;
    juce::Random random (2);

    for (int i = 0; i < cyclesInARow; ++i)
        runRawVst3Cycle (*module.getFactory(), random, failures, "cycle " + juce::String (i));

    EXPECT_TRUE (failures.isEmpty()) << failures.describe();
}

TEST (Vst3Lifecycle, RawInstancesComeAndGoOnTwoThreadsAtOnce)
{
    Vst3Module module (builtVst3Bundle());
    ASSERT_TRUE (module.getOpenResult().wasOk()) << module.getOpenResult().getErrorMessage();

    FailureLog failures;

    runOnThreads (2, cyclesPerThread, [&] (int thread, int cycle)
    {
        // Seeds 0..99 and 200..299, distinct per cycle as in the LV2 test.
        juce::Random random (200 * thread + cycle);
        runRawVst3Cycle (*module.getFactory(), random, failures,
                         "thread " + juce::String (thread) + ", cycle " + juce::String (cycle));
    });

    EXPECT_TRUE (failures.isEmpty()) << failures.describe();
}

// JUCE's hosting creates and deletes instances on the host's message thread,
// which keeps dispatching its own messages in between, while an audio thread
// plays each instance.
TEST (Vst3Lifecycle, HostedInstancesComeAndGoWhileTheyPlay)
{
    FailureLog failures;
    juce::Random random (3);
    constexpr int blockSize = 256;

    for (int cycle = 0; cycle < cyclesPerThread; ++cycle)
    {
        const auto where = "cycle " + juce::String (cycle);
        // A new host per cycle, destroyed at the end of the iteration, after the audio thread has
        // been joined and resources released.
        PluginHost host;
        const auto loaded = host.load (builtVst3Bundle(), 48000.0, blockSize);

        if (! loaded.wasOk())
        {
            failures.add (where + ": " + loaded.getErrorMessage());
            continue;
        }

        auto& instance = *host;
        // Stereo in and out is set before preparing, so the buffers below match the layout.
        instance.setPlayConfigDetails (2, 2, 48000.0, blockSize);
        instance.prepareToPlay (48000.0, blockSize);

        std::atomic<bool> finite { true };
        // The seed is drawn here, before the thread starts, so the two threads never use the same
        // Random.
        std::thread audio ([&instance, &finite, seed = random.nextInt64()]
        {
            juce::Random noise (seed);
            juce::AudioBuffer<float> block (2, blockSize);
            juce::MidiBuffer midi;

            for (int i = 0; i < blocksPerCycle; ++i)
            {
                for (int channel = 0; channel < 2; ++channel)
                    for (int s = 0; s < blockSize; ++s)
                        block.setSample (channel, s, noise.nextFloat() * 0.5f - 0.25f);

                instance.processBlock (block, midi);

                for (int channel = 0; channel < 2; ++channel)
                    if (! std::isfinite (block.getMagnitude (channel, 0, blockSize)))
                        finite = false;
            }
        });

        // These changes run on this thread while the audio thread is still processing, which is
        // what the test exercises.
        for (auto* parameter : instance.getParameters())
            parameter->setValueNotifyingHost (random.nextFloat());

        juce::MemoryBlock state;
        instance.getStateInformation (state);
        // Runs the message loop for about 1 ms between saving and restoring, so pending messages
        // such as timer callbacks are dispatched while the instance plays.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        instance.setStateInformation (state.getData(), (int) state.getSize());

        // Joined before releaseResources, so processBlock never overlaps the release.
        audio.join();
        instance.releaseResources();

        if (! finite)
            failures.add (where + ": output is not finite");
    }

    EXPECT_TRUE (failures.isEmpty()) << failures.describe();
}
