/*
 * Holds every fast BandStageKernel variant to the plain cascade bit for bit, in both outputs and
 * filter states, as block size, first band, coefficient set and channel count change, and when an
 * input sample is infinite. BankSet builds a reference bank, one bank per fast variant that picks
 * its own schedule, and one bare storage per variant for each forced schedule; setCoefficients
 * loads one set into all of them. expectSameBlock gives each a fresh copy of the same input and
 * compares it with the reference. States carry over between calls, so each test streams
 * consecutive blocks through one BankSet and stops at the first fatal failure, since later blocks
 * would start from states that already differ.
 */
#include "KernelTestSupport.h"

#include "dsp/ScopedFlushDenormals.h"

#include <memory>

using namespace kernel_test;

namespace
{
    std::string describeBlock (int numChannels, int firstBand, int numSamples)
    {
        return std::to_string (numChannels) + " channel(s), first band " + std::to_string (firstBand)
             + ", block size " + std::to_string (numSamples);
    }

    // reverb picks the first band a test runs from; numChannels is 1 or 2.
    struct CascadeCase
    {
        bool reverb;
        int numChannels;
    };

    std::string describe (const CascadeCase& c)
    {
        return std::string (c.reverb ? "ReverbOn" : "ReverbOff") + (c.numChannels == 2 ? "Stereo" : "Mono");
    }

    // Lets googletest print a failing parameter by name instead of as raw bytes.
    [[maybe_unused]] void PrintTo (const CascadeCase& c, std::ostream* os) { *os << describe (c); }

    // Gives each instantiation a readable name such as ReverbOnStereo.
    std::string caseName (const testing::TestParamInfo<CascadeCase>& info) { return describe (info.param); }

    /** One fast kernel held to one way of running two channels, on its own storage. */
    struct ScheduledKernel
    {
        BandStageKernel::Variant variant;
        BandStageKernel::Schedule schedule;
        // Each forced schedule keeps its own states, separate from the banks, so schedules cannot
        // share or disturb each other's filter memory.
        BandStageStorage storage;
    };

    /** A plain-cascade bank, one bank per fast kernel (each choosing its
        schedule by block size), and each fast kernel with each schedule
        forced, fed the same blocks. */
    struct BankSet
    {
        // The reference bank's own kernel does not matter, since it is only ever run through
        // processReference.
        explicit BankSet (int numChannels)
        {
            reference.prepare (numChannels);

            for (auto variant : fastVariants())
            {
                auto bank = std::make_unique<BandFilterBank>();
                EXPECT_TRUE (bank->setKernel (variant));
                bank->prepare (numChannels);
                fast.push_back (std::move (bank));

                // Three forced schedules per variant, so scheduled holds three entries for each
                // bank in fast.
                for (auto schedule : { BandStageKernel::Schedule::sideBySide, BandStageKernel::Schedule::chained,
                                       BandStageKernel::Schedule::interleaved })
                    scheduled.push_back (std::make_unique<ScheduledKernel> (ScheduledKernel { variant, schedule, {} }));
            }
        }

        void setCoefficients (const BandFilterBank::CoefficientSet& set)
        {
            reference.setCoefficients (set);

            for (auto& bank : fast)
                bank->setCoefficients (set);

            // Bare storages have no bank around them, so the set is loaded into them directly.
            for (auto& kernel : scheduled)
                BandFilterBank::loadCoefficients (kernel->storage, set);
        }

        BandFilterBank reference;
        std::vector<std::unique_ptr<BandFilterBank>> fast;
        std::vector<std::unique_ptr<ScheduledKernel>> scheduled;
    };

    /** Runs one block through every bank; fails on the first bit that differs. */
    void expectSameBlock (BankSet& banks, const Block& input, int numChannels, int numSamples, int firstBand,
                          const std::string& context)
    {
        // Processing is in place, so the reference output is worked out once and every kernel
        // starts from its own copy of the input.
        Block expected (numSamples), actual (numSamples);
        expected.copyFrom (input, numSamples);
        banks.reference.processReference (expected.pointers.data(), numChannels, numSamples, firstBand);

        for (auto& bank : banks.fast)
        {
            actual.copyFrom (input, numSamples);
            bank->process (actual.pointers.data(), numChannels, numSamples, firstBand);

            const auto name = std::string (BandStageKernel::getName (bank->getKernel())) + ", " + context;
            const auto outputDifference = firstOutputDifference (expected, actual, numChannels, numSamples);
            ASSERT_TRUE (outputDifference.empty()) << name << ": output " << outputDifference;

            // All maxChannels states are compared, so a channel the block did not use must also
            // stay as the reference left it.
            const auto stateDifference = firstStateDifference (banks.reference, *bank, BandFilterBank::maxChannels);
            ASSERT_TRUE (stateDifference.empty()) << name << ": state " << stateDifference;
        }

        for (auto& kernel : banks.scheduled)
        {
            actual.copyFrom (input, numSamples);
            // get returns the routine for that variant and schedule, called here without any bank,
            // on the storage alone.
            BandStageKernel::get (kernel->variant, kernel->schedule) (kernel->storage, actual.pointers.data(),
                                                                      numChannels, numSamples, firstBand);

            const auto name = std::string (BandStageKernel::getName (kernel->variant)) + " "
                            + BandStageKernel::getName (kernel->schedule) + ", " + context;
            const auto outputDifference = firstOutputDifference (expected, actual, numChannels, numSamples);
            ASSERT_TRUE (outputDifference.empty()) << name << ": output " << outputDifference;

            const auto stateDifference = firstStateDifference (banks.reference, kernel->storage, BandFilterBank::maxChannels);
            ASSERT_TRUE (stateDifference.empty()) << name << ": state " << stateDifference;
        }
    }

    class EveryBlockSize : public testing::TestWithParam<CascadeCase> {};
}

// One continuous signal cut into blocks of 1, 2, 3, ... 4096 samples, so each
// size starts from the states the previous one left; the coefficient set
// changes between blocks through all three sample rates. Every kernel runs
// with the schedule it picks for the size, and with each schedule forced.
TEST_P (EveryBlockSize, WavefrontMatchesPlainCascadeBitForBit)
{
    // Bit-for-bit equality needs the reference and the kernels to treat denormals the same way, so
    // all of them run with denormals flushed.
    ScopedFlushDenormals noDenormals;

    const auto [reverb, numChannels] = GetParam();
    const int firstBand = reverb ? onFirstBand : offFirstBand;

    std::array<BandFilterBank::CoefficientSet, sampleRates.size()> sets;
    for (size_t i = 0; i < sets.size(); ++i)
        sets[i] = designedSet (reverb, sampleRates[i]);

    BankSet banks (numChannels);
    // With no fast variant the loop would compare nothing and pass without testing anything.
    ASSERT_FALSE (banks.fast.empty()) << "every x86-64 has SSE2";

    constexpr int largestBlock = 4096;
    Block input (largestBlock);
    // Different seeds give the reverb and non-reverb cases different signals.
    TestSignal signal (reverb ? 11u : 7u);

    for (int numSamples = 1; numSamples <= largestBlock; ++numSamples)
    {
        // The set changes with every block: with three rates, block size 4 uses the second set and
        // block size 6 the first.
        const auto rate = (size_t) numSamples % sets.size();
        banks.setCoefficients (sets[rate]);
        signal.fill (input.pointers.data(), numChannels, numSamples);

        expectSameBlock (banks, input, numChannels, numSamples, firstBand,
                         "block size " + std::to_string (numSamples) + " at " + std::to_string (sampleRates[rate]) + " Hz");

        // An ASSERT inside expectSameBlock returns only from that helper, so the test must check
        // for the failure and stop itself.
        if (HasFatalFailure())
            return;
    }

    // If the reference had ended cleared, the state comparisons could have passed on zeros alone.
    EXPECT_FALSE (banks.reference.isCleared()) << "the signal should leave the filters ringing";
}

INSTANTIATE_TEST_SUITE_P (BandStage, EveryBlockSize,
                          testing::Values (CascadeCase { false, 1 }, CascadeCase { false, 2 },
                                           CascadeCase { true, 1 }, CascadeCase { true, 2 }),
                          caseName);

// Every possible first band gives a different split of the bands into
// vectors; each must match, and bands below it must keep their states.
TEST (BandStage, EveryFirstBandMatchesPlainCascade)
{
    ScopedFlushDenormals noDenormals;

    for (int numChannels = 1; numChannels <= 2; ++numChannels)
    {
        // A new BankSet for each channel count; within one, states flow on through every first
        // band and block size.
        BankSet banks (numChannels);
        banks.setCoefficients (designedSet (true, 96000));
        Block input (200);
        TestSignal signal (3u);

        // Covers every band from 0 to numBands - 1 as the first band, including the last band on
        // its own.
        for (int firstBand = 0; firstBand < BandFilterBank::numBands; ++firstBand)
        {
            for (int numSamples : { 1, 5, 37, 200 })
            {
                signal.fill (input.pointers.data(), numChannels, numSamples);
                expectSameBlock (banks, input, numChannels, numSamples, firstBand,
                                 describeBlock (numChannels, firstBand, numSamples));

                if (HasFatalFailure())
                    return;
            }
        }
    }
}

// The reverb switch moves the first band between blocks; states of the bands
// that sit out a block must come through untouched.
TEST (BandStage, SwitchingFirstBandBetweenBlocksKeepsTheOtherStates)
{
    ScopedFlushDenormals noDenormals;
    // Besides the two real first bands, 100, 0 and the last band 111 are mixed in; the index
    // numSamples % 7 picks a different one for each block.
    constexpr int firstBands[] = { offFirstBand, onFirstBand, offFirstBand, 100, onFirstBand, 0, 111 };

    for (int numChannels = 1; numChannels <= 2; ++numChannels)
    {
        BankSet banks (numChannels);
        Block input (300);
        TestSignal signal (5u);

        for (int numSamples = 1; numSamples <= 300; ++numSamples)
        {
            const int firstBand = firstBands[(size_t) numSamples % std::size (firstBands)];
            // The reverb-designed set is loaded only when the first band is the reverb one.
            banks.setCoefficients (designedSet (firstBand == onFirstBand, 48000));
            signal.fill (input.pointers.data(), numChannels, numSamples);
            expectSameBlock (banks, input, numChannels, numSamples, firstBand,
                             describeBlock (numChannels, firstBand, numSamples));

            if (HasFatalFailure())
                return;
        }
    }
}

// A non-finite input sample poisons outputs and states in both implementations
// alike, and both clean up alike.
TEST (BandStage, NonFiniteInputIsCaughtAfterTheBlock)
{
    for (auto variant : fastVariants())
    {
        BandFilterBank reference, fast;
        ASSERT_TRUE (fast.setKernel (variant));

        for (auto* bank : { &reference, &fast })
        {
            bank->prepare (2);
            bank->setCoefficients (designedSet (false, 48000));
        }

        Block expected (256), actual (256);
        TestSignal signal (9u);
        signal.fill (expected.pointers.data(), 2, 256);
        // One infinite sample in the second channel, halfway through the block.
        expected.storage[1][100] = std::numeric_limits<float>::infinity();
        actual.copyFrom (expected, 256);

        reference.processReference (expected.pointers.data(), 2, 256, offFirstBand);
        fast.process (actual.pointers.data(), 2, 256, offFirstBand);

        for (size_t c = 0; c < 2; ++c)
        {
            for (size_t i = 0; i < 256; ++i)
            {
                const float e = expected.storage[c][i], a = actual.storage[c][i];
                // Non-finite samples are compared only by whether they are finite, not bit for
                // bit.
                ASSERT_EQ (std::isfinite (e), std::isfinite (a)) << BandStageKernel::getName (variant) << " channel " << c << " sample " << i;

                if (std::isfinite (e))
                    ASSERT_EQ (bitsOf (e), bitsOf (a)) << BandStageKernel::getName (variant) << " channel " << c << " sample " << i;
            }
        }

        EXPECT_EQ (firstStateDifference (reference, fast, 2), "");
        // Both banks must agree on whether anything needed resetting, and must hold equal states
        // afterwards.
        EXPECT_EQ (reference.resetIfNonFinite(), fast.resetIfNonFinite());
        EXPECT_EQ (firstStateDifference (reference, fast, 2), "");
        // The first call cleared everything non-finite, so a second call must find nothing to
        // reset.
        EXPECT_FALSE (fast.resetIfNonFinite()) << "nothing non-finite may be left";
    }
}
