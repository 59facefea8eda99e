#include "BenchSignal.h"
#include "SpeedupReporter.h"

#include "dsp/BandFilterBank.h"
#include "dsp/ScopedFlushDenormals.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
    constexpr int sampleRate = 48000;

    /** The band-stage storage at the plug-in's default settings, states cleared. */
    void prepareDefaultStorage (BandStageStorage& storage, bool reverb)
    {
        BandFilterBank::CoefficientSet set;
        BandFilterBank::design ({ 15.0f, 10.0f, reverb, sampleRate }, BandFilterBank::makeBandFrequencies(), set);

        storage = BandStageStorage {};
        BandFilterBank::loadCoefficients (storage, set);
    }

    // Each band-stage kernel alone, with each way of running two channels, on
    // the same noise: what the per-block-size choice of schedule rests on.
    void bandStageKernel (benchmark::State& state, BandStageKernel::Variant variant, BandStageKernel::Schedule schedule)
    {
        if (! BandStageKernel::isSupported (variant))
        {
            state.SkipWithError ("not supported by this CPU");
            for (auto _ : state) {}
            return;
        }

        const int numChannels = (int) state.range (0);
        const int blockSize = (int) state.range (1);
        const bool reverb = state.range (2) != 0;
        const int firstBand = BandFilterBank::firstBandFor (reverb);

        BandStageStorage storage;
        prepareDefaultStorage (storage, reverb);
        const auto kernel = BandStageKernel::get (variant, schedule);

        std::vector<std::vector<float>> buffer ((size_t) numChannels, std::vector<float> ((size_t) blockSize));
        std::vector<float*> channels;
        for (auto& channel : buffer)
            channels.push_back (channel.data());

        BenchSignal signal (numChannels, blockSize);
        const ScopedFlushDenormals noDenormals;

        for (auto _ : state)
        {
            signal.copyNextBlock (channels.data());
            kernel (storage, channels.data(), numChannels, blockSize, firstBand);
            benchmark::DoNotOptimize (channels[0][0]);
        }

        const double sectionSamples = (double) state.iterations() * blockSize * numChannels
                                    * (BandStageStorage::numBands - firstBand);
        state.counters[SpeedupReporter::timePerSectionSample]
            = benchmark::Counter (sectionSamples,
                                  static_cast<benchmark::Counter::Flags> (benchmark::Counter::kIsRate | benchmark::Counter::kInvert));
        state.SetLabel (std::string (BandStageKernel::getName (variant)) + ", " + BandStageKernel::getName (schedule));
    }

    void stereoBlocks (benchmark::internal::Benchmark* b)
    {
        b->ArgNames ({ "ch", "block", "reverb" });

        for (int reverb = 0; reverb <= 1; ++reverb)
            for (int blockSize = 16; blockSize <= 2048; blockSize *= 2)
                b->Args ({ 2, blockSize, reverb });
    }

    void monoBlocks (benchmark::internal::Benchmark* b)
    {
        b->ArgNames ({ "ch", "block", "reverb" });

        for (int reverb = 0; reverb <= 1; ++reverb)
            for (int blockSize = 16; blockSize <= 2048; blockSize *= 2)
                b->Args ({ 1, blockSize, reverb });
    }

    using Variant = BandStageKernel::Variant;
    using Schedule = BandStageKernel::Schedule;
}

BENCHMARK_CAPTURE (bandStageKernel, sse2/sideBySide, Variant::sse2, Schedule::sideBySide)->Apply (stereoBlocks)->MinTime (0.05);
BENCHMARK_CAPTURE (bandStageKernel, sse2/chained, Variant::sse2, Schedule::chained)->Apply (stereoBlocks)->MinTime (0.05);
BENCHMARK_CAPTURE (bandStageKernel, sse2/interleaved, Variant::sse2, Schedule::interleaved)->Apply (stereoBlocks)->MinTime (0.05);
BENCHMARK_CAPTURE (bandStageKernel, sse2/automatic, Variant::sse2, Schedule::automatic)->Apply (stereoBlocks)->Apply (monoBlocks)->MinTime (0.05);
BENCHMARK_CAPTURE (bandStageKernel, avx2/sideBySide, Variant::avx2, Schedule::sideBySide)->Apply (stereoBlocks)->MinTime (0.05);
BENCHMARK_CAPTURE (bandStageKernel, avx2/chained, Variant::avx2, Schedule::chained)->Apply (stereoBlocks)->MinTime (0.05);
BENCHMARK_CAPTURE (bandStageKernel, avx2/interleaved, Variant::avx2, Schedule::interleaved)->Apply (stereoBlocks)->MinTime (0.05);
BENCHMARK_CAPTURE (bandStageKernel, avx2/automatic, Variant::avx2, Schedule::automatic)->Apply (stereoBlocks)->Apply (monoBlocks)->MinTime (0.05);
BENCHMARK_CAPTURE (bandStageKernel, avx512/sideBySide, Variant::avx512, Schedule::sideBySide)->Apply (stereoBlocks)->MinTime (0.05);
BENCHMARK_CAPTURE (bandStageKernel, avx512/chained, Variant::avx512, Schedule::chained)->Apply (stereoBlocks)->MinTime (0.05);
BENCHMARK_CAPTURE (bandStageKernel, avx512/interleaved, Variant::avx512, Schedule::interleaved)->Apply (stereoBlocks)->MinTime (0.05);
BENCHMARK_CAPTURE (bandStageKernel, avx512/automatic, Variant::avx512, Schedule::automatic)->Apply (stereoBlocks)->Apply (monoBlocks)->MinTime (0.05);
