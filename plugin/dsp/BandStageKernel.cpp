/*
 * Runs the scalar band cascade and picks which SIMD variant, and which two-channel schedule, a
 * caller gets. isSupported asks the CPU at run time, fastestSupported turns those answers into one
 * choice, and get maps a variant and schedule to a function pointer. The scalar pass keeps its
 * filter state in the BandStageStorage between calls, so successive blocks of one stream continue
 * where the last one ended.
 */
#include "dsp/BandStageKernel.h"

namespace
{
    // NaN fails both comparisons and is flushed as well.
    float snapToZero (float x) noexcept
    {
        // Values in the range -threshold..+threshold, ends included, become zero; anything larger
        // in magnitude passes through unchanged.
        return (x < -BandStageStorage::flushThreshold || x > BandStageStorage::flushThreshold) ? x : 0.0f;
    }

   #if defined (__x86_64__) || defined (__i386__)
    // libgcc's feature table also checks that the OS saves the wide registers.
    bool cpuHasSse2() noexcept    { __builtin_cpu_init(); return __builtin_cpu_supports ("sse2"); }
    bool cpuHasAvx2() noexcept    { __builtin_cpu_init(); return __builtin_cpu_supports ("avx2"); }
    // Only the AVX-512 foundation is tested here; the full-clock question is asked separately by
    // cpuRunsAvx512AtFullClock.
    bool cpuHasAvx512() noexcept  { __builtin_cpu_init(); return __builtin_cpu_supports ("avx512f"); }

    // The first AVX-512 generations lower the core's clock while 512-bit
    // floating-point work runs, which would slow everything else the host
    // schedules on that core. VBMI2 arrived with the generations that do not
    // (Ice Lake, Zen 4 and later), so it serves as the sign.
    bool cpuRunsAvx512AtFullClock() noexcept { __builtin_cpu_init(); return __builtin_cpu_supports ("avx512vbmi2"); }
   #else
    // On other architectures, every SIMD variant reports unsupported, so fastestSupported always
    // returns reference.
    bool cpuHasSse2() noexcept    { return false; }
    bool cpuHasAvx2() noexcept    { return false; }
    bool cpuHasAvx512() noexcept  { return false; }
    bool cpuRunsAvx512AtFullClock() noexcept { return false; }
   #endif
}

bool BandStageKernel::isSupported (Variant variant) noexcept
{
    switch (variant)
    {
        case Variant::reference: return true;
        case Variant::sse2:      return cpuHasSse2();
        case Variant::avx2:      return cpuHasAvx2();
        case Variant::avx512:    return cpuHasAvx512();
    }

    // Reached only for a value outside the enum, which is then treated as unsupported.
    return false;
}

BandStageKernel::Variant BandStageKernel::fastestSupported() noexcept
{
    // A CPU with avx512f but without avx512vbmi2 skips this and takes avx2 below.
    if (isSupported (Variant::avx512) && cpuRunsAvx512AtFullClock())
        return Variant::avx512;

    // The order matters because the first supported entry wins.
    const Variant widestFirst[] = { Variant::avx2, Variant::sse2 };

    for (auto variant : widestFirst)
        if (isSupported (variant))
            return variant;

    return Variant::reference;
}

BandStageKernel::Function BandStageKernel::get (Variant variant, Schedule schedule) noexcept
{
    // Any schedule value other than the three named ones selects the automatic entry point.
    const auto pick = [schedule] (Function automatic, Function sideBySide, Function chained, Function interleaved)
    {
        return schedule == Schedule::sideBySide  ? sideBySide
             : schedule == Schedule::chained     ? chained
             : schedule == Schedule::interleaved ? interleaved
                                                 : automatic;
    };

    switch (variant)
    {
        // The scalar pass has a single entry point, so the schedule is ignored.
        case Variant::reference: return runReference;
        case Variant::sse2:      return pick (runSse2, runSse2SideBySide, runSse2Chained, runSse2Interleaved);
        case Variant::avx2:      return pick (runAvx2, runAvx2SideBySide, runAvx2Chained, runAvx2Interleaved);
        case Variant::avx512:    return pick (runAvx512, runAvx512SideBySide, runAvx512Chained, runAvx512Interleaved);
    }

    return runReference;
}

const char* BandStageKernel::getName (Schedule schedule) noexcept
{
    switch (schedule)
    {
        case Schedule::automatic:  return "automatic";
        case Schedule::sideBySide: return "side by side";
        case Schedule::chained:    return "chained";
        case Schedule::interleaved: return "interleaved";
    }

    // An out-of-range value falls through the switch to this return.
    return "";
}

const char* BandStageKernel::getName (Variant variant) noexcept
{
    switch (variant)
    {
        case Variant::reference: return "reference";
        case Variant::sse2:      return "sse2";
        case Variant::avx2:      return "avx2";
        case Variant::avx512:    return "avx512";
    }

    return "";
}

void BandStageKernel::runReference (BandStageStorage& storage, float* const* channels,
                                    int numChannels, int numSamples, int firstBand) noexcept
{
    // The coefficient table is indexed first by coefficient kind, then by band.
    const auto& k = storage.coefficients;

    for (int channel = 0; channel < numChannels; ++channel)
    {
        float* samples = channels[channel];

        // Bands run in series, each one overwriting the samples in place, so band n+1 filters the
        // output of band n.
        for (int band = firstBand; band < BandStageStorage::numBands; ++band)
        {
            const float b0 = k[BandStageStorage::b0][band], b1 = k[BandStageStorage::b1][band],
                        b2 = k[BandStageStorage::b2][band], a1 = k[BandStageStorage::a1][band],
                        a2 = k[BandStageStorage::a2][band];

            // The two state values are kept per channel and band, which lets the next block resume
            // each filter exactly.
            float lv1 = storage.s1[channel][band];
            float lv2 = storage.s2[channel][band];

            for (int i = 0; i < numSamples; ++i)
            {
                const float input = samples[i];
                // Transposed direct form II: y = b0·x + s1, then s1 = b1·x − a1·y + s2, then s2 =
                // b2·x − a2·y. For example, with b0 = 1 and every other coefficient 0, the output
                // equals the input and both states stay 0.
                const float output = (input * b0) + lv1;
                samples[i] = output;

                lv1 = (input * b1) - (output * a1) + lv2;
                lv2 = (input * b2) - (output * a2);
            }

            // States are flushed only once per block, not per sample, so the inner loop stays free
            // of extra branches.
            storage.s1[channel][band] = snapToZero (lv1);
            storage.s2[channel][band] = snapToZero (lv2);
        }
    }
}
