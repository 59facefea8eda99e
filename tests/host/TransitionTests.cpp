#include "HostedPlugin.h"

#include <iomanip>
#include <iostream>
#include <map>
#include <sstream>

// Jumps, sweeps and fast toggling of FilterGain and FilterQ while audio runs,
// through the built bundle: the output right after a change must never be much
// louder than either setting makes the same input on its own.
namespace
{
    constexpr double rate = 48000.0;
    constexpr int block = 512;
    constexpr int changeBlock = 94;                      // about 1 s in: every band has settled
    constexpr int changeSample = changeBlock * block;
    constexpr int windowLength = (int) rate / 2;         // the 0.5 s after a change
    constexpr int totalLength = changeSample + (int) rate + 2 * windowLength;
    constexpr double allowedExcessDb = 3.0;

    struct Setting
    {
        bool reverb;
        float top, low;

        bool operator< (const Setting& o) const
        {
            return std::tie (reverb, top, low) < std::tie (o.reverb, o.top, o.low);
        }
    };

    std::string describe (const Setting& s)
    {
        std::ostringstream text;
        text << s.top << "/" << s.low;
        return text.str();
    }

    /** Steady tones on the semitone grid, where the bands ring, plus noise;
        each channel its own chord. Peaks near -6 dBFS. */
    juce::AudioBuffer<float> makeInput()
    {
        const int chords[2][6] = { { 50, 57, 62, 69, 76, 86 }, { 53, 60, 65, 72, 81, 93 } };
        juce::AudioBuffer<float> input (2, totalLength);
        juce::Random random (0x7a11);

        for (int channel = 0; channel < 2; ++channel)
        {
            auto* samples = input.getWritePointer (channel);

            for (int i = 0; i < totalLength; ++i)
            {
                double value = 0.0;

                for (int band : chords[channel])
                    value += 0.05 * std::sin (juce::MathConstants<double>::twoPi * 27.5 * std::pow (2.0, band / 12.0) * i / rate);

                samples[i] = (float) value + 0.1f * (random.nextFloat() * 2.0f - 1.0f);
            }
        }

        return input;
    }

    double toDb (double x) { return 20.0 * std::log10 (std::max (x, 1.0e-12)); }

    double peakOf (const juce::AudioBuffer<float>& audio, int start, int length)
    {
        double peak = 0.0;

        for (int channel = 0; channel < audio.getNumChannels(); ++channel)
            for (int i = start; i < start + length; ++i)
                peak = std::max (peak, (double) std::abs (audio.getSample (channel, i)));

        return peak;
    }

    /** Settings per block: entry k applies from block k on. */
    using Plan = std::map<int, Setting>;

    class TransitionTests : public HostedPlugin
    {
    protected:
        void SetUp() override
        {
            HostedPlugin::SetUp();
            prepareStereoAndSettle();
        }

        void apply (const Setting& s)
        {
            setPlainValue (0, s.top);
            setPlainValue (1, 100.0f);
            setPlainValue (2, s.low);
            setPlainValue (3, 0.0f);
            setPlainValue (4, s.reverb ? 1.0f : 0.0f);
        }

        /** Renders the input from a freshly prepared plug-in, changing the
            settings between blocks as the plan says. With silentUntil, the
            input is zero before that sample. */
        juce::AudioBuffer<float> render (const Plan& plan, int silentUntil = 0)
        {
            juce::MidiBuffer midi;
            apply (plan.begin()->second);

            // The values travel with the next block; preparing again then
            // starts from cleared states at those values.
            juce::AudioBuffer<float> empty (2, 0);
            instance().processBlock (empty, midi);
            instance().releaseResources();
            instance().prepareToPlay (sampleRate, blockSize);

            juce::AudioBuffer<float> audio (input);
            for (int channel = 0; channel < 2; ++channel)
                audio.clear (channel, 0, silentUntil);

            for (int index = 0, start = 0; start < totalLength; ++index, start += block)
            {
                if (index > 0)
                    if (auto change = plan.find (index); change != plan.end())
                        apply (change->second);

                juce::AudioBuffer<float> piece (audio.getArrayOfWritePointers(), 2, start, std::min (block, totalLength - start));
                instance().processBlock (piece, midi);
            }

            return audio;
        }

        /** Peak of a setting held from the start, over the window. */
        double steadyPeak (const Setting& s, int start, int length)
        {
            auto& rendered = steadyRenders[s];
            if (rendered.getNumSamples() == 0)
                rendered = render ({ { 0, s } });

            return peakOf (rendered, start, length);
        }

        /** Checks the plan's window against the loudest of the settings it
            visits (of a long plan, every compareEvery-th and the last). */
        void checkBurstFree (const std::string& what, const Plan& plan, int windowStart, int length, int compareEvery = 1)
        {
            double loudest = 0.0;
            int visited = 0;
            for (auto& [index, s] : plan)
                if (visited++ % compareEvery == 0 || index == plan.rbegin()->first)
                    loudest = std::max (loudest, steadyPeak (s, windowStart, length));

            const auto changed = render (plan);
            const double peak = peakOf (changed, windowStart, length);
            const double excess = toDb (peak) - toDb (loudest);

            std::cout << "  " << std::left << std::setw (44) << what << std::right << std::fixed << std::setprecision (1)
                      << " peak " << std::setw (6) << toDb (peak) << " dBFS, settings alone up to "
                      << std::setw (6) << toDb (loudest) << " dBFS: " << std::showpos << excess << std::noshowpos << " dB\n";

            EXPECT_LE (excess, allowedExcessDb) << what;
            EXPECT_TRUE (std::isfinite (peak)) << what;
        }

        /** Knobs turned from one end to the other in the given number of
            blocks, a step at each, in both modes. */
        void checkSweeps (const std::string& duration, int steps, int compareEvery)
        {
            struct Sweep { const char* what; Setting from, to; } const sweeps[] = {
                { "FilterGain 3 -> 30", { false, 3, 10 }, { false, 30, 10 } },
                { "FilterGain 30 -> 3", { false, 30, 10 }, { false, 3, 10 } },
                { "FilterQ 4 -> 20", { false, 15, 4 }, { false, 15, 20 } },
                { "FilterQ 20 -> 4", { false, 15, 20 }, { false, 15, 4 } },
                { "both 30/4 -> 3/20", { false, 30, 4 }, { false, 3, 20 } },
            };

            std::cout << "Peak from the start of a " << duration << " sweep to 0.5 s after its end:\n";

            for (bool reverb : { true, false })
            {
                for (const auto& sweep : sweeps)
                {
                    Plan plan { { 0, { reverb, sweep.from.top, sweep.from.low } } };

                    for (int step = 1; step <= steps; ++step)
                    {
                        const float t = (float) step / steps;
                        const auto snap = [] (float v) { return std::round (v * 100.0f) / 100.0f; };
                        plan[changeBlock + step - 1] = { reverb, snap (sweep.from.top + (sweep.to.top - sweep.from.top) * t),
                                                         snap (sweep.from.low + (sweep.to.low - sweep.from.low) * t) };
                    }

                    checkBurstFree (std::string (reverb ? "Reverberated " : "") + duration + " sweep " + sweep.what, plan,
                                    changeSample, (steps - 1) * block + windowLength, compareEvery);
                }
            }
        }

        const juce::AudioBuffer<float> input = makeInput();
        std::map<Setting, juce::AudioBuffer<float>> steadyRenders;
    };

    struct Jump
    {
        float fromTop, fromLow, toTop, toLow;
    };

    const Jump jumps[] = {
        { 30, 4, 3, 20 }, { 3, 20, 30, 4 },   // both at once, opposite ends
        { 3, 4, 30, 20 }, { 30, 20, 3, 4 },   // both at once, same ends
        { 30, 10, 3, 10 }, { 3, 10, 30, 10 }, // FilterGain alone
        { 15, 4, 15, 20 }, { 15, 20, 15, 4 }, // FilterQ alone
    };
}

TEST_F (TransitionTests, AJumpIsNeverMuchLouderThanEitherSetting)
{
    std::cout << "Peak of the 0.5 s after a jump (Dry/Wet 100):\n";

    for (bool reverb : { true, false })
    {
        for (const auto& j : jumps)
        {
            const Setting from { reverb, j.fromTop, j.fromLow }, to { reverb, j.toTop, j.toLow };
            checkBurstFree (std::string (reverb ? "Reverberated " : "") + describe (from) + " -> " + describe (to),
                            { { 0, from }, { changeBlock, to } }, changeSample, windowLength);
        }
    }
}

TEST_F (TransitionTests, AJumpIsWhollyInTheSoundHalfASecondLater)
{
    // Afterwards the plug-in must sound exactly as the new setting does when
    // it meets the signal from rest at the moment of the change: nothing of
    // the old design or its make-up gain is left.
    for (bool reverb : { true, false })
    {
        for (const auto& j : jumps)
        {
            const Setting from { reverb, j.fromTop, j.fromLow }, to { reverb, j.toTop, j.toLow };
            const auto what = std::string (reverb ? "Reverberated " : "") + describe (from) + " -> " + describe (to);

            const auto changed = render ({ { 0, from }, { changeBlock, to } });
            const auto fromRest = render ({ { 0, to } }, changeSample);
            const int settledAt = changeSample + windowLength;

            for (int channel = 0; channel < 2; ++channel)
                for (int i = settledAt; i < totalLength; ++i)
                    ASSERT_EQ (changed.getSample (channel, i), fromRest.getSample (channel, i)) << what << ", channel " << channel << ", sample " << i;
        }
    }
}

TEST_F (TransitionTests, AFastSweepIsNeverMuchLouderThanTheSettingsItPasses)
{
    // A knob turned from one end to the other in 100 ms, one step per block.
    checkSweeps ("100 ms", 10, 1);
}

TEST_F (TransitionTests, ASweepAsFastAsStillGlidesIsNeverMuchLouderThanTheSettingsItPasses)
{
    // End to end in 1.5 s, a step at every block: the fastest turn of a knob
    // that moves the running bank with its states kept rather than fading.
    checkSweeps ("1.5 s", (int) (1.5 * rate / block), 14);
}

TEST_F (TransitionTests, JumpsEvery50MsAreNeverMuchLouderThanEitherSetting)
{
    const Setting pairs[][2] = { { { false, 30, 4 }, { false, 3, 20 } },
                                 { { false, 30, 10 }, { false, 3, 10 } },
                                 { { false, 15, 4 }, { false, 15, 20 } } };

    std::cout << "Peak while jumping every 50 ms for 1 s, and 0.5 s after:\n";

    for (bool reverb : { true, false })
    {
        for (const auto& pair : pairs)
        {
            Setting a = pair[0], b = pair[1];
            a.reverb = b.reverb = reverb;

            Plan plan { { 0, a } };
            int lastBlock = changeBlock;

            for (int jump = 1; jump <= 20; ++jump)
            {
                lastBlock = changeBlock + (int) std::lround (jump * 0.05 * rate / block);
                plan[lastBlock] = jump % 2 == 1 ? b : a;
            }

            checkBurstFree (std::string (reverb ? "Reverberated " : "") + describe (a) + " <-> " + describe (b), plan,
                            changeSample, (lastBlock - changeBlock) * block + windowLength);
        }
    }
}
