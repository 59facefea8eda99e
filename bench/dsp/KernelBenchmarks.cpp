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

    /** Marks the benchmark skipped if this CPU cannot run the variant. */
    bool skippedAsUnsupported (benchmark::State& state, BandStageKernel::Variant variant)
    {
        if (BandStageKernel::isSupported (variant))
            return false;

        state.SkipWithError ("not supported by this CPU");
        for (auto _ : state) {}
        return true;
    }

    // Calls the kernel with the stack pointer moved down by offset bytes
    // first. Where the compiler keeps the stack aligned to the vectors' size
    // (GCC on Linux realigns it), the offset changes nothing; where it cannot
    // (GCC for MinGW-w64 keeps 16 bytes at most), the vectors the kernel
    // keeps on the stack may straddle cache lines, by how much depending on
    // where the caller left the stack pointer.
    __attribute__ ((noinline)) void runWithStackOffset (BandStageKernel::Function kernel, BandStageStorage& storage,
                                                        float* const* channels, int numChannels, int blockSize,
                                                        int firstBand, int offset)
    {
        auto* padding = static_cast<volatile char*> (__builtin_alloca ((size_t) offset + 1));
        padding[0] = 0;
        kernel (storage, channels, numChannels, blockSize, firstBand);
    }

    /** Runs one kernel on noise at the default settings, called directly, or
        through runWithStackOffset() for an offset above 0. */
    void runKernel (benchmark::State& state, BandStageKernel::Variant variant, BandStageKernel::Schedule schedule,
                    int numChannels, int blockSize, bool reverb, int stackOffset)
    {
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

            if (stackOffset > 0)
                runWithStackOffset (kernel, storage, channels.data(), numChannels, blockSize, firstBand, stackOffset);
            else
                kernel (storage, channels.data(), numChannels, blockSize, firstBand);

            benchmark::DoNotOptimize (channels[0][0]);
        }

        state.SetLabel (std::string (BandStageKernel::getName (variant)) + ", " + BandStageKernel::getName (schedule));
    }

    // Each band-stage kernel alone, with each way of running two channels, on
    // the same noise: what the per-block-size choice of schedule rests on.
    void bandStageKernel (benchmark::State& state, BandStageKernel::Variant variant, BandStageKernel::Schedule schedule)
    {
        if (skippedAsUnsupported (state, variant))
            return;

        const int numChannels = (int) state.range (0);
        const int blockSize = (int) state.range (1);
        const bool reverb = state.range (2) != 0;
        runKernel (state, variant, schedule, numChannels, blockSize, reverb, 0);

        const double sectionSamples = (double) state.iterations() * blockSize * numChannels
                                    * (BandStageStorage::numBands - BandFilterBank::firstBandFor (reverb));
        state.counters[SpeedupReporter::timePerSectionSample]
            = benchmark::Counter (sectionSamples,
                                  static_cast<benchmark::Counter::Flags> (benchmark::Counter::kIsRate | benchmark::Counter::kInvert));
    }

    // The automatic schedule for two channels without reverb, with the stack
    // pointer moved by each offset before the call.
    void bandStageKernelAtStackOffset (benchmark::State& state, BandStageKernel::Variant variant)
    {
        if (! skippedAsUnsupported (state, variant))
            runKernel (state, variant, BandStageKernel::Schedule::automatic, 2, (int) state.range (0), false, (int) state.range (1));
    }

    void stackOffsets (benchmark::internal::Benchmark* b)
    {
        b->ArgNames ({ "block", "stackOffset" });

        for (int blockSize : { 64, 512 })
            for (int offset = 0; offset < 64; offset += 16)
                b->Args ({ blockSize, offset });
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
BENCHMARK_CAPTURE (bandStageKernelAtStackOffset, avx2, Variant::avx2)->Apply (stackOffsets)->MinTime (0.2);
BENCHMARK_CAPTURE (bandStageKernelAtStackOffset, avx512, Variant::avx512)->Apply (stackOffsets)->MinTime (0.2);
