/*
 * Designs the coefficient sets of the band filter bank from a design key, band by band. prepareFor
 * caches, per sample rate, which bands pass through and each band's sine and cosine terms. design
 * reruns that cache only when the key's rate differs from the prepared one, then derives each
 * band's gain and builds normalised biquad coefficients.
 */
#include "dsp/BankDesigner.h"

#include <algorithm>
#include <cmath>

BankDesigner::BankDesigner (const std::array<float, BandFilterBank::numBands>& frequenciesIn) noexcept
    : frequencies (frequenciesIn)
{
}

void BankDesigner::prepareFor (int sampleRate) noexcept
{
    preparedRate = sampleRate;
    const float rate = (float) sampleRate;

    for (size_t i = 0; i < frequencies.size(); ++i)
    {
        const float frequency = frequencies[i];
        // A band passes through unchanged when the rate is not positive or its frequency is at or
        // above half the rate, so at 48000 a 24000 Hz band passes.
        passes[i] = sampleRate <= 0 || frequency * 2.0f >= rate;

        if (passes[i])
            continue;

        // The same single-precision expressions as BandFilterBank::design.
        const float w0 = (std::max (frequency, 2.0f) * 6.2831855f) / rate;
        sineOfW0[i] = std::sin (w0);
        cosineTerm[i] = -2.0f * std::cos (w0);
    }
}

void BankDesigner::design (const BandFilterBank::DesignKey& key, BandFilterBank::CoefficientSet& out, int firstBand) noexcept
{
    if (key.sampleRate != preparedRate)
        prepareFor (key.sampleRate);

    const float top = key.top;
    // A low of zero is treated as 10, giving q 100; a low of 0.5 gives q 5.
    const float q = (key.low == 0.0f ? 10.0f : key.low) * 10.0f;

    // Bands share their gain (all of them when cutting, those from 72 up when
    // boosting), so the conversion runs only when the gain differs.
    float convertedDb = 0.0f, A = 0.0f;
    bool haveConverted = false;

    for (int i = std::max (firstBand, 0); i < BandFilterBank::numBands; ++i)
    {
        const auto band = (size_t) i;

        if (passes[band])
        {
            out[band] = BandFilterBank::passThrough();
            continue;
        }

        // The tilt falls linearly from top at band 0 to zero from band 72 on. With top 12, band 0
        // boosts by 0 dB, band 36 by 6 dB and band 72 onward by 12 dB; cutting applies -12 dB to
        // every band.
        const float tilt = i <= 71 ? (top * (float) i) / -72.0f + top : 0.0f;
        const float gainDb = key.reverb ? top - tilt : -top;

        if (! haveConverted || gainDb != convertedDb)
        {
            A = std::max (std::sqrt (BandFilterBank::decibelsToGain (gainDb)), 0.0f);
            convertedDb = gainDb;
            haveConverted = true;
        }

        const float alpha = sineOfW0[band] / (q * 2.0f);
        const float c = cosineTerm[band];
        const float alphaTimesA = alpha * A;
        const float alphaOverA = alpha / A;

        const float b0 = 1.0f + alphaTimesA, b1 = c, b2 = 1.0f - alphaTimesA;
        const float a0 = 1.0f + alphaOverA, a1 = c, a2 = 1.0f - alphaOverA;
        // If a0 were zero, all five coefficients become zero instead of dividing by zero.
        const float a0Inv = a0 != 0.0f ? 1.0f / a0 : 0.0f;

        // Stored as b0, b1, b2, a1, a2, each divided by a0, so a0 is implicitly one.
        out[band] = { b0 * a0Inv, b1 * a0Inv, b2 * a0Inv, a1 * a0Inv, a2 * a0Inv };
    }
}
