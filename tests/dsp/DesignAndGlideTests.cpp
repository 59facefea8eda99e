/*
 * Holds the audio thread's BankDesigner to BandFilterBank::design bit for bit, over random
 * parameters, unusual rates and a partial design that must leave the lower bands alone. Then
 * checks ValueGlide: its output must not depend on how a span is cut into fill calls, it must rise
 * without a step from its old value and land exactly on the target, and a new target mid-glide
 * must continue from where it had got. glideInPieces takes the glide by value, so every split
 * replays the same glide from the state setTarget left.
 */
#include "dsp/BankDesigner.h"
#include "dsp/ValueGlide.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

// The audio thread's designer must give exactly the bits of the reference
// design, for any parameters and rate, however often the rate changes.
TEST (BankDesigner, DesignsExactlyAsTheReferenceDesign)
{
    const auto frequencies = BandFilterBank::makeBandFrequencies();
    BankDesigner designer (frequencies);
    // A fixed seed gives the same keys on every run, so a failing key can be rerun as it was.
    std::mt19937 random (7);
    std::uniform_real_distribution<float> top (3.0f, 30.0f), low (4.0f, 20.0f);
    // One designer serves all these rates in turn, including 0 and an odd large rate, so whatever
    // it keeps between calls must follow each change of rate.
    const int rates[] = { 44100, 48000, 96000, 22050, 8000, 192000, 0, 1234567 };

    for (int rate : rates)
    {
        for (int round = 0; round < 50; ++round)
        {
            // Values are rounded to hundredths; the first round of each rate uses a low of 0, and
            // odd rounds turn reverb on, so both settings alternate.
            const BandFilterBank::DesignKey key { std::round (top (random) * 100.0f) / 100.0f,
                                                  round == 0 ? 0.0f : std::round (low (random) * 100.0f) / 100.0f,
                                                  round % 2 == 1, rate };
            BandFilterBank::CoefficientSet expected {}, designed {};
            BandFilterBank::design (key, frequencies, expected);
            designer.design (key, designed);

            ASSERT_EQ (designed, expected) << "rate " << rate << ", top " << key.top << ", low " << key.low
                                           << (key.reverb ? ", reverb" : "");
        }
    }
}

TEST (BankDesigner, DesignsOnlyTheBandsAskedFor)
{
    const auto frequencies = BandFilterBank::makeBandFrequencies();
    BankDesigner designer (frequencies);
    BandFilterBank::CoefficientSet expected {}, designed {};
    designed.fill (BandFilterBank::Coefficients { 9.0f, 9.0f, 9.0f, 9.0f, 9.0f });

    const BandFilterBank::DesignKey key { 12.0f, 7.0f, true, 48000 };
    BandFilterBank::design (key, frequencies, expected);
    // The limit 60 means bands 0 to 59 keep their fill of 9s, while band 60 and above must equal
    // the reference.
    designer.design (key, designed, 60);

    const BandFilterBank::Coefficients untouched { 9.0f, 9.0f, 9.0f, 9.0f, 9.0f };

    for (int band = 0; band < BandFilterBank::numBands; ++band)
        EXPECT_EQ (designed[(size_t) band], band < 60 ? untouched : expected[(size_t) band]) << "band " << band;
}

namespace
{
    // Pieces repeat in turn and the last is clipped to what is left: with { 512 } and a total of
    // 600 the fills are 512 then 88.
    std::vector<float> glideInPieces (ValueGlide glide, int total, const std::vector<int>& pieces)
    {
        std::vector<float> values ((size_t) total);
        int done = 0;

        for (size_t i = 0; done < total; ++i)
        {
            const int n = std::min (pieces[i % pieces.size()], total - done);
            glide.fill (values.data() + done, n);
            done += n;
        }

        return values;
    }
}

TEST (ValueGlide, GlidesSmoothlyToExactlyTheNewValueWhateverTheBlocks)
{
    ValueGlide glide;
    glide.reset (0.1f);
    glide.setTarget (2.0f, 48000);
    const int length = ValueGlide::lengthFor (48000);
    // 480 samples at 48000 Hz and 10 samples at 1000 Hz are both one hundredth of the rate.
    ASSERT_EQ (length, 480);

    const auto whole = glideInPieces (glide, 600, { 600 });
    EXPECT_EQ (glideInPieces (glide, 600, { 1, 7, 64, 3 }), whole);
    EXPECT_EQ (glideInPieces (glide, 600, { 512 }), whole);

    // Only the glide itself is checked for rising; from sample 480 onwards every value must
    // already be 2.0.
    for (int i = 1; i < length; ++i)
        EXPECT_GE (whole[(size_t) i], whole[(size_t) i - 1]) << i;

    EXPECT_GT (whole[0], 0.1f);
    EXPECT_LT (whole[0] - 0.1f, 1.0e-4f);               // starts where it was, without a step
    EXPECT_EQ (whole[(size_t) length - 1], 2.0f);       // and ends exactly at the new value
    // The 120 samples after the glide must stay at 2.0 rather than drift past it.
    EXPECT_EQ (whole.back(), 2.0f);
}

TEST (ValueGlide, ANewValueDuringAGlideStartsFromWhereItHadGot)
{
    ValueGlide glide;
    glide.reset (1.0f);
    glide.setTarget (0.0f, 1000);                       // 10 samples

    float values[5];
    glide.fill (values, 5);
    glide.setTarget (1.0f, 1000);

    float next[10];
    glide.fill (next, 10);

    // A retarget must not jump: the first new sample stays within 0.05 of the last old one.
    EXPECT_LT (std::abs (next[0] - values[4]), 0.05f);
    // The second glide also lasts 10 samples at 1000 Hz, so next[9] is its last and must be
    // exactly 1.0.
    EXPECT_EQ (next[9], 1.0f);
    EXPECT_FALSE (glide.isGliding());

    glide.setTarget (1.0f, 1000);                       // the same value again: nothing to do
    EXPECT_FALSE (glide.isGliding());
}
