#include "BenchSignal.h"
#include "SpeedupReporter.h"

#include "PluginProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
    constexpr int sampleRates[] = { 44100, 48000, 96000 };
    constexpr int smallestBlock = 16;
    constexpr int largestBlock = 2048;

    int sectionsFor (bool reverb) { return BandFilterBank::numBands - BandFilterBank::firstBandFor (reverb); }

    struct Configuration
    {
        int numChannels, sampleRate, blockSize;
        bool reverb;

        explicit Configuration (const benchmark::State& state)
            : numChannels ((int) state.range (0)), sampleRate ((int) state.range (1)),
              blockSize ((int) state.range (2)), reverb (state.range (3) != 0) {}
    };

    // The bank at the default settings, designed for this configuration.
    void prepareDefaultBank (BandFilterBank& bank, const Configuration& config)
    {
        BandFilterBank::CoefficientSet coefficients;
        BandFilterBank::design ({ 15.0f, 10.0f, config.reverb, config.sampleRate },
                                BandFilterBank::makeBandFrequencies(), coefficients);
        bank.prepare (config.numChannels);
        bank.setCoefficients (coefficients);
    }

    /** Seconds of audio per second of CPU, and CPU time per band per channel per sample. */
    void reportThroughput (benchmark::State& state, const Configuration& config)
    {
        const double frames = (double) state.iterations() * config.blockSize;
        const double sectionSamples = frames * config.numChannels * sectionsFor (config.reverb);

        state.counters[SpeedupReporter::realTimeFactor] = benchmark::Counter (frames / config.sampleRate,
                                                                              benchmark::Counter::kIsRate);
        state.counters[SpeedupReporter::timePerSectionSample]
            = benchmark::Counter (sectionSamples,
                                  static_cast<benchmark::Counter::Flags> (benchmark::Counter::kIsRate | benchmark::Counter::kInvert));
    }

    void addConfigurations (benchmark::internal::Benchmark* b, const int* rates, size_t numRates)
    {
        b->ArgNames ({ "ch", "rate", "block", "reverb" });

        for (int reverb = 0; reverb <= 1; ++reverb)
            for (int numChannels = 2; numChannels >= 1; --numChannels)
                for (size_t r = 0; r < numRates; ++r)
                    for (int blockSize = smallestBlock; blockSize <= largestBlock; blockSize *= 2)
                        b->Args ({ numChannels, rates[r], blockSize, reverb });
    }

    void allConfigurations (benchmark::internal::Benchmark* b)
    {
        addConfigurations (b, sampleRates, std::size (sampleRates));
    }

    void configurationsAt48k (benchmark::internal::Benchmark* b)
    {
        const int rate[] = { 48000 };
        addConfigurations (b, rate, 1);
    }

    //==============================================================================
    /** The plug-in in the configuration's layout, mode, rate and block size. */
    void prepareProcessor (PluginAudioProcessor& processor, const Configuration& config)
    {
        processor.setPlayConfigDetails (config.numChannels, config.numChannels, config.sampleRate, config.blockSize);
        processor.parameterState.getParameter ("reverb")->setValueNotifyingHost (config.reverb ? 1.0f : 0.0f);
        processor.prepareToPlay (config.sampleRate, config.blockSize);
    }

    // The whole plug-in as a host drives it: dry copy, band stage, mix, analyser.
    void processBlock (benchmark::State& state)
    {
        const Configuration config (state);

        PluginAudioProcessor processor;
        prepareProcessor (processor, config);

        juce::AudioBuffer<float> buffer (config.numChannels, config.blockSize);
        juce::MidiBuffer midi;
        BenchSignal signal (config.numChannels, config.blockSize);

        for (auto _ : state)
        {
            signal.copyNextBlock (buffer.getArrayOfWritePointers());
            processor.processBlock (buffer, midi);
            benchmark::DoNotOptimize (buffer.getReadPointer (0)[0]);
        }

        state.SetLabel (BandStageKernel::getName (processor.bandFilters.getKernel()));
        reportThroughput (state, config);
    }

    /** processBlock on the configuration's noise, block after block, with
        changeBeforeBlock (processor, block index) moving parameters first. */
    template <typename Change>
    void runWithChanges (benchmark::State& state, Change&& changeBeforeBlock)
    {
        const Configuration config (state);

        PluginAudioProcessor processor;
        prepareProcessor (processor, config);

        juce::AudioBuffer<float> buffer (config.numChannels, config.blockSize);
        juce::MidiBuffer midi;
        BenchSignal signal (config.numChannels, config.blockSize);

        // Ring the bank up first, or the first change would be taken at once.
        signal.copyNextBlock (buffer.getArrayOfWritePointers());
        processor.processBlock (buffer, midi);

        int block = 0;

        for (auto _ : state)
        {
            changeBeforeBlock (processor, block++);
            signal.copyNextBlock (buffer.getArrayOfWritePointers());
            processor.processBlock (buffer, midi);
            benchmark::DoNotOptimize (buffer.getReadPointer (0)[0]);
        }

        state.SetLabel (BandStageKernel::getName (processor.bandFilters.getKernel()));
        reportThroughput (state, config);
    }

    // The same while FilterGain jumps by 2 dB at every block: each block runs
    // both banks of a cross-fade, and the fades' designs are part of the cost.
    void processBlockDuringTransition (benchmark::State& state)
    {
        runWithChanges (state, [] (PluginAudioProcessor& processor, int block)
        {
            processor.topValueParam->store (block % 2 == 0 ? 16.0f : 14.0f);
        });
    }

    // The same under continuous automation, as a host's lane or a turned knob
    // sends it: FilterGain, Dry/Wet and Gain move a little at every block, so
    // the bank is redesigned on the audio thread with its states kept and the
    // gains glide, block after block.
    void processBlockUnderAutomation (benchmark::State& state)
    {
        runWithChanges (state, [] (PluginAudioProcessor& processor, int block)
        {
            // Up and down between 10 and 20 dB in steps of 0.02 dB.
            const int position = block % 1000;
            const float ramp = (float) (position < 500 ? position : 1000 - position) / 500.0f;
            processor.topValueParam->store (10.0f + std::round (ramp * 500.0f) * 0.02f);
            processor.midValueParam->store (40.0f + ramp * 20.0f);
            processor.gainParam->store (ramp * 6.0f - 3.0f);
        });
    }

    void automationConfigurations (benchmark::internal::Benchmark* b)
    {
        b->ArgNames ({ "ch", "rate", "block", "reverb" });

        for (int reverb = 0; reverb <= 1; ++reverb)
            for (int blockSize : { 64, 512 })
                b->Args ({ 2, 48000, blockSize, reverb });
    }

    // The baseline: the plain cascade, one band over the whole block after the
    // other, with the plug-in's default coefficients, on the same noise.
    void referenceCascade (benchmark::State& state)
    {
        const Configuration config (state);

        BandFilterBank bank;
        prepareDefaultBank (bank, config);

        juce::AudioBuffer<float> buffer (config.numChannels, config.blockSize);
        BenchSignal signal (config.numChannels, config.blockSize);
        const juce::ScopedNoDenormals noDenormals;

        for (auto _ : state)
        {
            signal.copyNextBlock (buffer.getArrayOfWritePointers());
            bank.processReference (buffer.getArrayOfWritePointers(), config.numChannels, config.blockSize,
                                   BandFilterBank::firstBandFor (config.reverb));
            bank.resetIfNonFinite();
            benchmark::DoNotOptimize (buffer.getReadPointer (0)[0]);
        }

        state.SetLabel ("plain cascade");
        reportThroughput (state, config);
    }
}

BENCHMARK (processBlock)->Name (SpeedupReporter::pluginFamily)->Apply (allConfigurations)->MinTime (0.2);
BENCHMARK (processBlockDuringTransition)->Apply (configurationsAt48k)->MinTime (0.2);
BENCHMARK (processBlockUnderAutomation)->Apply (automationConfigurations)->MinTime (0.2);
BENCHMARK (referenceCascade)->Name (SpeedupReporter::referenceFamily)->Apply (allConfigurations)->MinTime (0.2);
