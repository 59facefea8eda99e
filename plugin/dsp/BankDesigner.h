#pragma once

#include "dsp/BandFilterBank.h"

#include <array>

/**
    Designs coefficient sets bit for bit as BandFilterBank::design does, but
    cheaply enough to run on the audio thread whenever a parameter moves: what
    depends only on the band and the sample rate (the sine and cosine of each
    band's centre) is computed once per rate, and each distinct band gain is
    converted from decibels once per design.

    Owned by one thread; allocates nothing.
*/
class BankDesigner
{
public:
    explicit BankDesigner (const std::array<float, BandFilterBank::numBands>& frequencies) noexcept;

    /** Designs bands firstBand..111 into out (the others are left alone); all
        112 with firstBand 0. */
    void design (const BandFilterBank::DesignKey& key, BandFilterBank::CoefficientSet& out, int firstBand = 0) noexcept;

private:
    void prepareFor (int sampleRate) noexcept;

    const std::array<float, BandFilterBank::numBands> frequencies;
    int preparedRate = -1;
    std::array<bool, BandFilterBank::numBands> passes {};
    std::array<float, BandFilterBank::numBands> sineOfW0 {}, cosineTerm {};
};
