#pragma once

#include "dsp/BandStageKernel.h"
#include "dsp/BandStageStorage.h"
#include "dsp/BandStageInterleavedWavefront.h"

/** The band cascade scheduled as a wavefront, for one SIMD instruction set.

    The bands to run are laid end to end in vectors of Ops::width lanes, one
    band per lane, with the last band in the last lane of the last vector.
    Lane q works one sample behind lane q - 1: at step t it filters the sample
    that lane q - 1 finished at step t - 1, which arrives by shifting every
    vector up by one lane (the top lane moving on into the next vector). So a
    step advances every band at once, each on its own sample, with nothing in
    one step waiting for another lane's result of the same step.

    The lanes take a stream of samples. Blocks start and end with a partly
    filled pipeline: lanes whose sample is not yet (or no longer) within the
    stream keep their state, and vectors without such a lane are skipped.
    Lanes below the first band (when the number of bands is not a multiple of
    the width) run with zero coefficients and never reach the storage.

    Two channels can run in two ways here (BandStageKernel::Schedule; the
    third, interleaved, is BandStageInterleavedWavefront):
    - side by side, each with its own set of vectors, filling and draining
      together: twice the vectors per step, but both channels pay the ramps;
    - chained, one stream of the left block followed by the right block
      through a single set of vectors: while the upper lanes still drain the
      left channel, the lower ones already fill with the right. Each lane
      swaps its left state for its right one on the step it meets the first
      right sample, so the ramps are paid once per block rather than once per
      channel, and half the registers hold the lanes.

    Each lane does the plain cascade's arithmetic on its own band and sample,
    so the result is bit for bit that of the plain cascade.

    Ops supplies the vector type and a handful of operations, plus tuning
    choices: registerGroups, the largest number of vectors per channel for
    which the lanes are kept in locals the compiler can hold in registers;
    rampsInRegisters, whether filling and draining work on those locals too;
    and chainsStereo and interleavesStereo (numSamples, numSections), the
    schedule measured faster for two channels at that block size and cascade
    length. The including source picks the instruction
    set before including this header, which is why it includes nothing with
    code in it.
*/
template <typename Ops>
class BandStageWavefront
{
public:
    using Schedule = BandStageKernel::Schedule;

    static void run (BandStageStorage& storage, float* const* channels,
                     int numChannels, int numSamples, int firstBand,
                     Schedule schedule = Schedule::automatic) noexcept
    {
        if (schedule == Schedule::automatic)
            schedule = Ops::interleavesStereo (numSamples, numBands - firstBand) ? Schedule::interleaved
                     : Ops::chainsStereo (numSamples, numBands - firstBand)      ? Schedule::chained
                                                                                 : Schedule::sideBySide;

        if (numChannels == 2 && schedule == Schedule::interleaved)
        {
            BandStageInterleavedWavefront<Ops>::run (storage, channels, numSamples, firstBand);
            return;
        }

        if (numChannels == 2 && schedule == Schedule::sideBySide)
        {
            Pipeline<2> pipeline (storage, channels, 2, numSamples, firstBand);
            pipeline.run();
        }
        else
        {
            Pipeline<1> pipeline (storage, channels, numChannels, numSamples, firstBand);
            pipeline.run();
        }
    }

private:
    using Vector = typename Ops::Vector;
    using Mask = typename Ops::Mask;

    static constexpr int width = Ops::width;
    static constexpr int numBands = BandStageStorage::numBands;
    static constexpr int maxGroups = (numBands + width - 1) / width;
    static constexpr int numRows = BandStageStorage::numCoefficientRows;

    // The vector counts of the plug-in's two band ranges (64 and 52 bands).
    static constexpr int groupsForReverbOff = (64 + width - 1) / width;
    static constexpr int groupsForReverbOn = (52 + width - 1) / width;

    // Ramp masks compare step numbers as floats; clamping them keeps the
    // values exact for blocks of any length.
    static constexpr float stepClamp = 4096.0f;

    /** One stream's running values, one vector per group of lanes. */
    template <int slots>
    struct Lanes
    {
        Vector s1[(unsigned) slots];
        Vector s2[(unsigned) slots];
        Vector out[(unsigned) slots]; // each lane's latest output, the next lane's next input
    };

    /** A number of groups known when compiling, so that loops over groups
        unroll and the lanes can stay in registers. */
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

    /** tracks: the number of streams advanced side by side (1 or 2). With one
        track and two channels, the channels are chained into one stream. */
    template <int tracks>
    class Pipeline
    {
    public:
        Pipeline (BandStageStorage& storageToUse, float* const* channelsToUse, int numChannels,
                  int samplesInBlock, int firstBand) noexcept
            : storage (storageToUse),
              numSamples (samplesInBlock),
              chained (tracks == 1 && numChannels == 2),
              streamLength (chained ? 2 * samplesInBlock : samplesInBlock)
        {
            const int numSections = numBands - firstBand;
            numGroups = (numSections + width - 1) / width;
            base = numBands - numGroups * width;
            deadLanes = firstBand - base;
            lag = numSections - 1;

            for (int c = 0; c < numChannels; ++c)
                channels[c] = channelsToUse[c];

            const Vector laneIndex = Ops::laneIndices();
            const Vector dead = Ops::broadcast ((float) deadLanes);
            liveLanes = Ops::greaterOrEqual (laneIndex, dead);
            inputLanes = Ops::lessOrEqual (laneIndex, dead);

            for (int g = 0; g < numGroups; ++g)
            {
                for (int r = 0; r < numRows; ++r)
                    coefficients[g][r] = Ops::load (storage.coefficients[r] + base + g * width);

                delay[g] = Ops::add (laneIndex, Ops::broadcast ((float) (g * width - deadLanes)));

                for (int k = 0; k < tracks; ++k)
                {
                    lanes[k].s1[g] = Ops::load (storage.s1[k] + base + g * width);
                    lanes[k].s2[g] = Ops::load (storage.s2[k] + base + g * width);
                    lanes[k].out[g] = Ops::zero();
                }

                if (chained)
                {
                    parkedS1[g] = Ops::load (storage.s1[1] + base + g * width);
                    parkedS2[g] = Ops::load (storage.s2[1] + base + g * width);
                }
            }

            for (int r = 0; r < numRows; ++r)
                coefficients[0][r] = Ops::keep (liveLanes, coefficients[0][r]);

            // Dead lanes get a delay no step ever reaches, so they never count as active.
            delay[0] = Ops::select (liveLanes, delay[0], Ops::broadcast (2.0f * stepClamp));

            for (int k = 0; k < tracks; ++k)
            {
                lanes[k].s1[0] = Ops::keep (liveLanes, lanes[k].s1[0]);
                lanes[k].s2[0] = Ops::keep (liveLanes, lanes[k].s2[0]);
            }
        }

        void run() noexcept
        {
            if (numGroups == groupsForReverbOff && groupsForReverbOff <= Ops::registerGroups)
            {
                runInRegisters<groupsForReverbOff>();
            }
            else if (numGroups == groupsForReverbOn && groupsForReverbOn <= Ops::registerGroups)
            {
                runInRegisters<groupsForReverbOn>();
            }
            else
            {
                const RuntimeGroups groups { numGroups };
                forEachSegment ([&] (bool full, int from, int to)
                {
                    if (full)
                        fullSteps (lanes, groups, from, to);
                    else
                        partialSteps (lanes, groups, from, to);
                });
            }

            storeStates();
        }

    private:
        /** Calls segment (full, from, to) for consecutive runs of steps that
            together cover the block. In full runs every lane is busy and no
            lane changes channel; the others fill, drain or swap channels. */
        template <typename Segment>
        void forEachSegment (Segment&& segment) noexcept
        {
            const int numSteps = streamLength + lag;
            int boundaries[5];

            // Lanes are all busy on the first channel during [lag, numSamples);
            // when chained, on the second during [numSamples + lag + 1, 2 numSamples).
            boundaries[0] = lag;
            boundaries[1] = numSamples > lag ? numSamples : lag;

            if (chained)
            {
                boundaries[2] = numSamples + lag + 1 > boundaries[1] ? numSamples + lag + 1 : boundaries[1];
                boundaries[3] = streamLength > boundaries[2] ? streamLength : boundaries[2];
            }
            else
            {
                boundaries[2] = boundaries[3] = boundaries[1];
            }

            boundaries[4] = numSteps;

            int from = 0;

            for (int i = 0; i < 5; ++i)
            {
                const int to = boundaries[i] < numSteps ? boundaries[i] : numSteps;

                if (to > from)
                    segment (i % 2 == 1, from, to);

                from = to > from ? to : from;
            }
        }

        /** Where stream position i of a track lives. */
        float* streamPointer (int track, int i) const noexcept
        {
            if (! chained)
                return channels[track] + i;

            return i < numSamples ? channels[0] + i : channels[1] + (i - numSamples);
        }

        // With the number of groups fixed at compile time, the lanes can live
        // in locals that the compiler keeps in registers. Where registers are
        // scarce, the filling and draining steps do better with the lanes in
        // memory, where they can skip idle groups without unrolled branches.
        template <int count>
        void runInRegisters() noexcept
        {
            const FixedGroups<count> groups;
            Lanes<count> local[(unsigned) tracks];

            if constexpr (Ops::rampsInRegisters)
            {
                copyLanes (lanes, local, count);

                forEachSegment ([&] (bool full, int from, int to)
                {
                    if (full)
                        fullSteps (local, groups, from, to);
                    else
                        partialSteps (local, groups, from, to);
                });

                copyLanes (local, lanes, count);
            }
            else
            {
                const RuntimeGroups inMemory { count };

                forEachSegment ([&] (bool full, int from, int to)
                {
                    if (full)
                    {
                        copyLanes (lanes, local, count);
                        fullSteps (local, groups, from, to);
                        copyLanes (local, lanes, count);
                    }
                    else
                    {
                        partialSteps (lanes, inMemory, from, to);
                    }
                });
            }
        }

        template <int fromSlots, int toSlots>
        static void copyLanes (const Lanes<fromSlots> (&from)[(unsigned) tracks],
                               Lanes<toSlots> (&to)[(unsigned) tracks], int count) noexcept
        {
            for (int k = 0; k < tracks; ++k)
            {
                for (int g = 0; g < count; ++g)
                {
                    to[k].s1[g] = from[k].s1[g];
                    to[k].s2[g] = from[k].s2[g];
                    to[k].out[g] = from[k].out[g];
                }
            }
        }

        // One band per lane: the plain cascade's update, operation for operation.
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
            const Vector newS1 = Ops::add (Ops::sub (Ops::mul (in, k[BandStageStorage::b1]),
                                                     Ops::mul (y, k[BandStageStorage::a1])),
                                           l.s2[g]);
            const Vector newS2 = Ops::sub (Ops::mul (in, k[BandStageStorage::b2]),
                                           Ops::mul (y, k[BandStageStorage::a2]));
            l.s1[g] = Ops::select (active, newS1, l.s1[g]);
            l.s2[g] = Ops::select (active, newS2, l.s2[g]);
            l.out[g] = y;
        }

        // Every lane busy: the steady state of all but the shortest blocks.
        // Groups run from the top down, so each still sees the previous step's
        // output of the group below.
        template <int slots, typename GroupCount>
        void fullSteps (Lanes<slots> (&trackLanes)[(unsigned) tracks], GroupCount groups, int from, int to) noexcept
        {
            // Within a full run, each track reads and writes one channel.
            const float* input[(unsigned) tracks];
            float* output[(unsigned) tracks];

            for (int k = 0; k < tracks; ++k)
            {
                input[k] = streamPointer (k, from);
                output[k] = streamPointer (k, from - lag);
            }

            for (int i = 0; i < to - from; ++i)
            {
                for (int k = 0; k < tracks; ++k)
                {
                    auto& l = trackLanes[k];
                    const int top = groups() - 1;
                    Vector rotated = Ops::rotate (l.out[top]);

                    for (int g = top; g > 0; --g)
                    {
                        const Vector rotatedBelow = Ops::rotate (l.out[g - 1]);
                        advance (Ops::shiftIn (rotated, rotatedBelow), coefficients[g], l, g);
                        rotated = rotatedBelow;
                    }

                    const Vector in = Ops::broadcast (input[k][i]);
                    advance (Ops::select (inputLanes, in, Ops::shiftIn (rotated, rotated)), coefficients[0], l, 0);

                    output[k][i] = Ops::lastLane (l.out[top]);
                }
            }
        }

        // Before the lane of the given delay takes its first sample of the
        // second channel, it trades its state for the one parked for it.
        template <int slots>
        void swapChannel (Lanes<slots>& l, int g, Vector switchingDelay) noexcept
        {
            const Mask switching = Ops::equal (delay[g], switchingDelay);
            const Vector s1 = l.s1[g], s2 = l.s2[g];
            l.s1[g] = Ops::select (switching, parkedS1[g], s1);
            l.s2[g] = Ops::select (switching, parkedS2[g], s2);
            parkedS1[g] = Ops::select (switching, s1, parkedS1[g]);
            parkedS2[g] = Ops::select (switching, s2, parkedS2[g]);
        }

        // Filling, draining or changing channels: only lanes whose sample lies
        // within the stream move on, and groups without such a lane are
        // skipped. The active groups always form one run, so the rotation
        // carried down from the group above stays valid.
        template <int slots, typename GroupCount>
        void partialSteps (Lanes<slots> (&trackLanes)[(unsigned) tracks], GroupCount groups, int from, int to) noexcept
        {
            const int top = groups() - 1;

            for (int step = from; step < to; ++step)
            {
                const int lowestActiveLane = step + deadLanes - streamLength + 1;
                const int highestActiveLane = step + deadLanes;
                const int lowGroup = lowestActiveLane > 0 ? lowestActiveLane / width : 0;
                const int highGroup = highestActiveLane / width < top ? highestActiveLane / width : top;

                // Lane with delay d is active while step - streamLength < d <= step.
                const Vector upper = Ops::broadcast ((float) (step < (int) stepClamp ? step : (int) stepClamp));
                const int stepsPastEnd = step - streamLength;
                const Vector lower = Ops::broadcast ((float) (stepsPastEnd > -(int) stepClamp ? stepsPastEnd : -(int) stepClamp));

                // When chained, the lane of delay step - numSamples meets the second channel now.
                const int switchingDelay = chained ? step - numSamples : -1;
                const int switchingGroup = switchingDelay >= 0 && switchingDelay <= lag
                                             ? (switchingDelay + deadLanes) / width : -1;
                const Vector switchingDelayVector = Ops::broadcast ((float) (switchingGroup >= 0 ? switchingDelay : 0));

                const int outputIndex = step - lag;

                for (int k = 0; k < tracks; ++k)
                {
                    auto& l = trackLanes[k];
                    const float channelInput = step < streamLength ? *streamPointer (k, step) : 0.0f;
                    Vector rotated = Ops::zero();

                    if constexpr (! GroupCount::unrolled)
                        rotated = Ops::rotate (l.out[highGroup]);

                    // Unrolled loops keep constant bounds, and so constant
                    // indices into the lanes, which may then live in registers.
                    for (int g = GroupCount::unrolled ? top : highGroup; g >= (GroupCount::unrolled ? 0 : lowGroup); --g)
                    {
                        if constexpr (GroupCount::unrolled)
                        {
                            if (g > highGroup || g < lowGroup)
                                continue;

                            if (g == highGroup)
                                rotated = Ops::rotate (l.out[g]);
                        }

                        Vector in;

                        if (g > 0)
                        {
                            const Vector rotatedBelow = Ops::rotate (l.out[g - 1]);
                            in = Ops::shiftIn (rotated, rotatedBelow);
                            rotated = rotatedBelow;
                        }
                        else
                        {
                            in = Ops::select (inputLanes, Ops::broadcast (channelInput), Ops::shiftIn (rotated, rotated));
                        }

                        if (g == switchingGroup)
                            swapChannel (l, g, switchingDelayVector);

const Mask active = Ops::maskAnd (Ops::lessOrEqual (delay[g], upper),
                                                          Ops::greater (delay[g], lower));
                        advanceWhere (active, in, coefficients[g], l, g);
                    }

                    if (outputIndex >= 0 && outputIndex < streamLength)
                        *streamPointer (k, outputIndex) = Ops::lastLane (l.out[top]);
                }
            }
        }

        void storeStates() noexcept
        {
            // Chained, the lanes end on the second channel and the first one's
            // states wait in the parked vectors.
            for (int c = 0; c < tracks + (chained ? 1 : 0); ++c)
            {
                for (int g = 0; g < numGroups; ++g)
                {
                    float* row1 = storage.s1[c] + base + g * width;
                    float* row2 = storage.s2[c] + base + g * width;
                    const bool parked = chained && c == 0;
                    const int k = chained ? 0 : c;
                    Vector new1 = snapToZero (parked ? parkedS1[g] : lanes[k].s1[g]);
                    Vector new2 = snapToZero (parked ? parkedS2[g] : lanes[k].s2[g]);

                    // Lanes below the first band belong to bands that did not run.
                    if (g == 0)
                    {
                        new1 = Ops::select (liveLanes, new1, Ops::load (row1));
                        new2 = Ops::select (liveLanes, new2, Ops::load (row2));
                    }

                    Ops::store (row1, new1);
                    Ops::store (row2, new2);
                }
            }
        }

        static Vector snapToZero (Vector x) noexcept
        {
            const Vector threshold = Ops::broadcast (BandStageStorage::flushThreshold);
            const Vector negativeThreshold = Ops::broadcast (-BandStageStorage::flushThreshold);
            return Ops::keep (Ops::maskOr (Ops::less (x, negativeThreshold), Ops::greater (x, threshold)), x);
        }

        BandStageStorage& storage;
        float* channels[BandStageStorage::maxChannels] {};
        const int numSamples;
        const bool chained;
        const int streamLength; // samples through the lanes: numSamples, or both channels' when chained
        int numGroups = 0;      // vectors in the pipeline
        int base = 0;           // band of lane 0 of vector 0
        int deadLanes = 0;      // lanes below the first band
        int lag = 0;            // steps from a sample's entry to its exit

        Mask liveLanes, inputLanes;
        Vector coefficients[(unsigned) maxGroups][(unsigned) numRows];
        Vector delay[(unsigned) maxGroups]; // per lane: how many steps behind the input it works
        Lanes<maxGroups> lanes[(unsigned) tracks];
        Vector parkedS1[(unsigned) maxGroups], parkedS2[(unsigned) maxGroups]; // chained: the states of the other channel
    };
};
