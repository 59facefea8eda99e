/*
 * Gathers mono samples into a FIFO, copies each full FIFO into fftData once the previous block has
 * been taken, and later windows and transforms that block into octave-spaced display levels.
 */
#include "analyser/SpectrumAnalyser.h"

#include <algorithm>
#include <cmath>

SpectrumAnalyser::SpectrumAnalyser()
{
    // The last argument normalises the Hann table that drawNextFrame multiplies into each block.
    juce::dsp::WindowingFunction<float>::fillWindowingTables (window.data(), window.size(),
                                                              juce::dsp::WindowingFunction<float>::hann, true);
}

void SpectrumAnalyser::handOver() noexcept
{
    if (! blockReady.load (std::memory_order_acquire))
    {
        // The transform uses all 2 * fftSize floats and leaves its results in the upper half, so
        // that half is zeroed before new samples go in.
        std::fill (fftData.begin() + fftSize, fftData.end(), 0.0f);
        std::copy (fifo.begin(), fifo.end(), fftData.begin());
        blockReady.store (true, std::memory_order_release);
    }

    // The FIFO restarts even when its block was dropped, so pushing never stalls.
    fifoIndex = 0;
}

void SpectrumAnalyser::push (const float* samples, int numSamples) noexcept
{
    while (numSamples > 0)
    {
        // A full FIFO is handed over only when a further sample arrives, as in the single push;
        // from fifoIndex 2040, 20 samples copy 8, hand over, then copy 12.
        if (fifoIndex == fftSize)
            handOver();

        const int count = std::min (numSamples, fftSize - fifoIndex);
        std::copy (samples, samples + count, fifo.begin() + fifoIndex);
        fifoIndex += count;
        samples += count;
        numSamples -= count;
    }
}

void SpectrumAnalyser::drawNextFrame()
{
    for (size_t i = 0; i < window.size(); ++i)
        fftData[i] *= window[i];

    fft.performFrequencyOnlyForwardTransform (fftData.data());

    for (int i = 0; i < numPoints; ++i)
    {
        // Points are spaced evenly in octaves, from 2^-7 of the Nyquist frequency up to 2^-0.3 of it.
        const float p = (float) i * (1.0f / (float) numPoints);
        // For i = 0, e = -7 and bin = 2^-7 * 1024 = 8.
        const float e = (p * 0.67f + 0.3f) / 0.1f - 10.0f;
        const float r = (float) std::exp ((double) e * std::log (2.0));
        const int bin = juce::jlimit (0, fftSize / 2, (int) ((double) (r * (float) fftSize) * 0.5));

        const float m = fftData[(size_t) bin];
        const float dB = m > 0.0f ? std::max (20.0f * std::log10 (m), -100.0f) : -100.0f;
        const float x = dB - 66.226593f;

        // Values of x below -100 read 0; x = -50 maps to 0.5, and x of 0 or more maps to 1.
        levels[(size_t) i].store (x < -100.0f ? 0.0f : (std::min (x, 0.0f) + 100.0f) / 100.0f);
    }
}

void SpectrumAnalyser::clearLevels() noexcept
{
    for (auto& level : levels)
        level.store (0.0f);
}
