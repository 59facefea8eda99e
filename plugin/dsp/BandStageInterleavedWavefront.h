#pragma once

#include "dsp/BandStageKernel.h"
#include "dsp/BandStageStorage.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

/** The band cascade of two channels as one wavefront, with both channels of a
    band side by side in neighbouring lanes: lane 2q holds the left channel of
    a band, lane 2q + 1 its right channel. A vector holds Ops::width / 2 bands,
    and each pair of lanes works one sample behind the pair below, as in
    BandStageWavefront, so a step moves every vector up by two lanes.

    Why: in short blocks a wavefront spends much of its time filling and
    draining. Over the same lanes, pairing the channels halves the bands per
    vector, so each vector ramps up and down in half the steps, the stream is
    one block long rather than two, and twice as many vectors share each step,
    which hides the latency of each lane's update while the pipeline is only
    partly filled.

    Each lane does the plain cascade's arithmetic on its own band, channel and
    sample, so the result is bit for bit that of the plain cascade.

    Blocks are taken in chunks of up to maxChunk samples, interleaved into a
    scratch buffer on the stack: nothing stays in flight between chunks, so
    chunking changes no result.

    Besides the operations BandStageWavefront uses, Ops supplies the paired
    ones: laneBands (each lane's band within its vector), loadDuplicated,
    loadInterleaved, storeDeinterleaved, rotatePair, shiftInPair,
    broadcastPair and storeTopPair; and interleavedRegisterGroups, the most
    vectors worth keeping in locals.
*/
template <typename Ops>
class BandStageInterleavedWavefront
{
public:
    static constexpr int maxChunk = 256;

    /** Runs bands firstBand..numBands-1 over two channels, in place. */
    static void run (BandStageStorage& storage, float* const* channels, int numSamples, int firstBand) noexcept
    {
        Pipeline pipeline (storage, firstBand);

        for (int start = 0; start < numSamples; start += maxChunk)
        {
            const int length = numSamples - start < maxChunk ? numSamples - start : maxChunk;
            pipeline.runChunk (channels[0] + start, channels[1] + start, length);
        }

        pipeline.storeStates();
    }

private:
    using Vector = typename Ops::Vector;
    using Mask = typename Ops::Mask;

    static constexpr int width = Ops::width;
    static constexpr int bandsPerVector = width / 2;
    static constexpr int numBands = BandStageStorage::numBands;
    static constexpr int maxGroups = (numBands + bandsPerVector - 1) / bandsPerVector;
    static constexpr int numRows = BandStageStorage::numCoefficientRows;

    // Masks held as bits in their own registers (AVX-512), not as vectors.
    static constexpr bool masksAreBits = std::is_integral_v<Mask>;

    // The vector counts of the plug-in's two band ranges (64 and 52 bands).
    static constexpr int groupsForReverbOff = (64 + bandsPerVector - 1) / bandsPerVector;
    static constexpr int groupsForReverbOn = (52 + bandsPerVector - 1) / bandsPerVector;

    template <int slots>
    struct Lanes
    {
        Vector s1[(unsigned) slots];
        Vector s2[(unsigned) slots];
        Vector out[(unsigned) slots]; // each lane's latest output, the next pair's next input
    };

    template <int count>
    struct FixedGroups
    {
        static constexpr bool unrolled = true;
        constexpr int operator()() const noexcept { return count; }
    };

    struct RuntimeGroups
    {
        static constexpr bool unrolled = false;
        int count;
        int operator()() const noexcept { return count; }
    };

    class Pipeline
    {
    public:
        Pipeline (BandStageStorage& storageToUse, int firstBand) noexcept
            : storage (storageToUse)
        {
            const int numSections = numBands - firstBand;
            numGroups = (numSections + bandsPerVector - 1) / bandsPerVector;
            base = numBands - numGroups * bandsPerVector;
            deadBands = firstBand - base;
            lag = numSections - 1;

            const Vector laneBand = Ops::laneBands();
            const Vector dead = Ops::broadcast ((float) deadBands);
            liveLanes = Ops::greaterOrEqual (laneBand, dead);
            inputLanes = Ops::lessOrEqual (laneBand, dead);

            for (int g = 0; g < numGroups; ++g)
            {
                const int first = base + g * bandsPerVector;

                for (int r = 0; r < numRows; ++r)
                    coefficients[g][r] = Ops::loadDuplicated (storage.coefficients[r] + first);

                lanes.s1[g] = Ops::loadInterleaved (storage.s1[0] + first, storage.s1[1] + first);
                lanes.s2[g] = Ops::loadInterleaved (storage.s2[0] + first, storage.s2[1] + first);
                lanes.out[g] = Ops::zero();
            }

            for (int r = 0; r < numRows; ++r)
                coefficients[0][r] = Ops::keep (liveLanes, coefficients[0][r]);

            lanes.s1[0] = Ops::keep (liveLanes, lanes.s1[0]);
            lanes.s2[0] = Ops::keep (liveLanes, lanes.s2[0]);
        }

        void runChunk (float* left, float* right, int length) noexcept
        {
            numSamples = length;

            // A vector of pairs holds bandsPerVector samples of each channel.
            int i = 0;

            for (; i + bandsPerVector <= length; i += bandsPerVector)
                Ops::store (pairs + 2 * i, Ops::loadInterleaved (left + i, right + i));

            for (; i < length; ++i)
            {
                pairs[2 * i] = left[i];
                pairs[2 * i + 1] = right[i];
            }

            if (numGroups == groupsForReverbOff && groupsForReverbOff <= Ops::interleavedRegisterGroups)
                runInRegisters<groupsForReverbOff>();
            else if (numGroups == groupsForReverbOn && groupsForReverbOn <= Ops::interleavedRegisterGroups)
                runInRegisters<groupsForReverbOn>();
            else
                runSteps (lanes, RuntimeGroups { numGroups });

            for (i = 0; i + bandsPerVector <= length; i += bandsPerVector)
                Ops::storeDeinterleaved (left + i, right + i, Ops::load (pairs + 2 * i));

            for (; i < length; ++i)
            {
                left[i] = pairs[2 * i];
                right[i] = pairs[2 * i + 1];
            }
        }

        void storeStates() noexcept
        {
            for (int g = 0; g < numGroups; ++g)
            {
                const int first = base + g * bandsPerVector;
                Vector new1 = snapToZero (lanes.s1[g]);
                Vector new2 = snapToZero (lanes.s2[g]);

                // Lanes below the first band belong to bands that did not run.
                if (g == 0)
                {
                    new1 = Ops::select (liveLanes, new1, Ops::loadInterleaved (storage.s1[0] + first, storage.s1[1] + first));
                    new2 = Ops::select (liveLanes, new2, Ops::loadInterleaved (storage.s2[0] + first, storage.s2[1] + first));
                }

                Ops::storeDeinterleaved (storage.s1[0] + first, storage.s1[1] + first, new1);
                Ops::storeDeinterleaved (storage.s2[0] + first, storage.s2[1] + first, new2);
            }
        }

    private:
        template <int count>
        void runInRegisters() noexcept
        {
            Lanes<count> local;

            for (int g = 0; g < count; ++g)
            {
                local.s1[g] = lanes.s1[g];
                local.s2[g] = lanes.s2[g];
                local.out[g] = lanes.out[g];
            }

            if constexpr (masksAreBits)
                runStepsOnLaneFlags (local);
            else
                runSteps (local, FixedGroups<count> {});

            for (int g = 0; g < count; ++g)
            {
                lanes.s1[g] = local.s1[g];
                lanes.s2[g] = local.s2[g];
            }
        }

        // One band and channel per lane: the plain cascade's update, operation for operation.
        template <int slots>
        static inline void advance (Vector in, const Vector* k, Lanes<slots>& l, int g) noexcept
        {
            const Vector y = Ops::add (Ops::mul (in, k[BandStageStorage::b0]), l.s1[g]);
            l.s1[g] = Ops::add (Ops::sub (Ops::mul (in, k[BandStageStorage::b1]),
                                          Ops::mul (y, k[BandStageStorage::a1])),
                                l.s2[g]);
            l.s2[g] = Ops::sub (Ops::mul (in, k[BandStageStorage::b2]),
                                Ops::mul (y, k[BandStageStorage::a2]));
            l.out[g] = y;
        }

        // The same, but only lanes in the mask keep their new state.
        template <int slots>
        static inline void advanceWhere (Mask active, Vector in, const Vector* k, Lanes<slots>& l, int g) noexcept
        {
            const Vector y = Ops::add (Ops::mul (in, k[BandStageStorage::b0]), l.s1[g]);
            l.s1[g] = Ops::addWhere (active,
                                     Ops::sub (Ops::mul (in, k[BandStageStorage::b1]),
                                               Ops::mul (y, k[BandStageStorage::a1])),
                                     l.s2[g], l.s1[g]);
            l.s2[g] = Ops::subWhere (active,
                                     Ops::mul (in, k[BandStageStorage::b2]),
                                     Ops::mul (y, k[BandStageStorage::a2]),
                                     l.s2[g]);
            l.out[g] = y;
        }

        /** Every step of the chunk. A vector whose bands all work on a sample
            within the chunk advances whole; one that is filling or draining
            advances only the lanes that do; one with no such lane is skipped.
            The vectors that take part always form one run, top to bottom, so
            the rotation carried down from the vector above stays valid. */
        template <int slots, typename GroupCount>
        void runSteps (Lanes<slots>& l, GroupCount groups) noexcept
        {
            const int top = groups() - 1;
            const int numSteps = numSamples + lag;

            for (int step = 0; step < numSteps; ++step)
            {
                // Counting lane pairs from the bottom of vector 0, pair b works
                // on sample step - (b - deadBands); the pairs busy now are those
                // whose sample lies within the chunk.
                const int lowestLaneBand = step - numSamples + 1 + deadBands;
                const int highestLaneBand = step + deadBands;
                const int lowGroup = lowestLaneBand > 0 ? lowestLaneBand / bandsPerVector : 0;
                const int highGroup = highestLaneBand / bandsPerVector < top ? highestLaneBand / bandsPerVector : top;

                const Vector input = step < numSamples ? Ops::broadcastPair (pairs + 2 * step) : Ops::zero();

                Vector rotated = Ops::zero();

                if constexpr (! GroupCount::unrolled)
                    rotated = Ops::rotatePair (l.out[highGroup]);

               #if defined (__GNUC__) && ! defined (__clang__)
                #pragma GCC unroll 16
               #endif
                for (int g = GroupCount::unrolled ? top : highGroup; g >= (GroupCount::unrolled ? 0 : lowGroup); --g)
                {
                    if constexpr (GroupCount::unrolled)
                    {
                        if (g > highGroup || g < lowGroup)
                            continue;

                        if (g == highGroup)
                            rotated = Ops::rotatePair (l.out[g]);
                    }

                    Vector in;

                    if (g > 0)
                    {
                        const Vector rotatedBelow = Ops::rotatePair (l.out[g - 1]);
                        in = Ops::shiftInPair (rotated, rotatedBelow);
                        rotated = rotatedBelow;
                    }
                    else
                    {
                        in = Ops::select (inputLanes, input, Ops::shiftInPair (rotated, rotated));
                    }

                    // Vector 0 never is whole while it holds lanes below the first band.
                    const bool whole = g * bandsPerVector >= lowestLaneBand
                                    && g * bandsPerVector + bandsPerVector - 1 <= highestLaneBand
                                    && (g > 0 || deadBands == 0);

                    if (whole)
                    {
                        advance (in, coefficients[g], l, g);
                    }
                    else
                    {
                        // The working lanes are one run: those of bands lowestLaneBand..highestLaneBand.
                        Mask active = Ops::laneRange (2 * (lowestLaneBand - g * bandsPerVector),
                                                      2 * (highestLaneBand - g * bandsPerVector) + 1);

                        if (g == 0)
                            active = Ops::maskAnd (active, liveLanes);

                        advanceWhere (active, in, coefficients[g], l, g);
                    }
                }

                if (step >= lag)
                    Ops::storeTopPair (pairs + 2 * (step - lag), l.out[top]);
            }
        }

        /** runSteps for masks that are bits (AVX-512) and vectors kept in
            locals. Which lanes work is one set of flags, two per pair of
            lanes from the bottom of vector 0, moved up by a pair each step
            as the wavefront moves, with the pair of the lowest band to run
            set while samples enter; each vector's mask is cut from it.
            Every busy vector then takes the masked update, whole or not:
            masked arithmetic costs nothing extra there, while choosing
            between a whole and a partial update is a branch that turns
            four times per vector and block, mispredicted often enough to
            cost a short block more than the masks. The operations per lane
            are those of runSteps, so are the bits. */
        template <int count>
        void runStepsOnLaneFlags (Lanes<count>& l) noexcept
        {
            // The flags of lanes 0..63 and 64..127.
            static_assert (count * width <= 128 && width <= 64 && 64 % width == 0, "a flag per lane of the pipeline");
            std::uint64_t busyLow = 0, busyHigh = 0;

            constexpr int top = count - 1;
            constexpr int vectorsPerWord = 64 / width;
            const int numSteps = numSamples + lag;
            const std::uint64_t entering = (std::uint64_t) 3 << (2 * deadBands);

            for (int step = 0; step < numSteps; ++step)
            {
                busyHigh = (busyHigh << 2) | (busyLow >> 62);
                busyLow = (busyLow << 2) | (step < numSamples ? entering : 0);

                const Vector input = step < numSamples ? Ops::broadcastPair (pairs + 2 * step) : Ops::zero();

               #if defined (__GNUC__) && ! defined (__clang__)
                #pragma GCC unroll 16
               #endif
                for (int g = top; g >= 0; --g)
                {
                    const auto word = g < vectorsPerWord ? busyLow : busyHigh;
                    const auto active = (Mask) (word >> ((g % vectorsPerWord) * width));

                    if (active == 0)
                        continue;

                    const Vector in = g > 0 ? Ops::shiftInPair (Ops::rotatePair (l.out[g]), Ops::rotatePair (l.out[g - 1]))
                                            : Ops::select (inputLanes, input,
                                                           Ops::shiftInPair (Ops::rotatePair (l.out[0]), Ops::rotatePair (l.out[0])));

                    advanceWhere (active, in, coefficients[g], l, g);
                }

                if (step >= lag)
                    Ops::storeTopPair (pairs + 2 * (step - lag), l.out[top]);
            }
        }

        static Vector snapToZero (Vector x) noexcept
        {
            const Vector threshold = Ops::broadcast (BandStageStorage::flushThreshold);
            const Vector negativeThreshold = Ops::broadcast (-BandStageStorage::flushThreshold);
            return Ops::keep (Ops::maskOr (Ops::less (x, negativeThreshold), Ops::greater (x, threshold)), x);
        }

        BandStageStorage& storage;
        int numSamples = 0;
        int numGroups = 0; // vectors in the pipeline
        int base = 0;      // band of lanes 0 and 1 of vector 0
        int deadBands = 0; // bands below the first one to run, at the bottom of vector 0
        int lag = 0;       // steps from a sample's entry to its exit

        Mask liveLanes, inputLanes;
        Vector coefficients[(unsigned) maxGroups][(unsigned) numRows];
        Lanes<maxGroups> lanes;
        alignas (64) float pairs[2 * maxChunk]; // the chunk, left and right samples alternating
    };
};
