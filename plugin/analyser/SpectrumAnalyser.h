#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>

/** The spectrum display's analyser: the audio thread pushes the mono output
    into a FIFO; each full FIFO is handed over to the message thread, which
    windows it, transforms it and turns it into display levels.

    The hand-over is one flag: the audio thread copies a full FIFO into
    fftData only while blockReady is false and then sets it (release); the
    message thread reads fftData only after seeing it set (acquire) and clears
    it when done. While a block waits, newer ones are dropped, so the audio
    thread never waits, allocates or locks.
*/
class SpectrumAnalyser
{
public:
    static constexpr int fftOrder = 11;
    static constexpr int fftSize = 1 << fftOrder;
    static constexpr int numPoints = 512;

    SpectrumAnalyser();

    /** Feeds one sample (audio thread). */
    void push (float sample) noexcept
    {
        if (fifoIndex == fftSize)
            handOver();

        fifo[(size_t) fifoIndex++] = sample;
    }

    /** Feeds numSamples samples, exactly as that many calls of push() would (audio thread). */
    void push (const float* samples, int numSamples) noexcept;

    /** Windows and transforms the handed-over block into levels (message
        thread, after seeing blockReady). The block is consumed in place. */
    void drawNextFrame();

    /** Sets every display level to zero (silence). */
    void clearLevels() noexcept;

    //==============================================================================
    std::array<float, fftSize> fifo {};
    int fifoIndex = 0;
    std::array<float, fftSize * 2> fftData {};
    std::atomic<bool> blockReady { false };
    juce::dsp::FFT fft { fftOrder };
    std::array<float, fftSize> window {};

    /** Display levels in 0..1, one per point of the curve, lowest frequency first. */
    std::array<std::atomic<float>, numPoints> levels {};

private:
    /** The FIFO is full: passes it on unless the previous block still waits, and starts over. */
    void handOver() noexcept;

    JUCE_DECLARE_NON_COPYABLE (SpectrumAnalyser)
};
