#pragma once

#include <algorithm>
#include <cmath>

/** Counts a cross-fade from the chain that ran so far to a freshly designed
    one, sample by sample, so its course does not depend on how the host cuts
    the stream into blocks.

    The two gains always add up to one. The mix of two signals is then never
    louder than the louder of them, whatever their phases: the fade can dip
    where the new bank still rings up, but it cannot add a burst.
*/
class BankCrossfade
{
public:
    /** Long enough to hide the switch, short enough for a knob to feel direct. */
    static constexpr double seconds = 0.025;

    static int lengthFor (int sampleRate) noexcept
    {
        return std::max (1, (int) std::lround (seconds * (double) std::max (sampleRate, 0)));
    }

    void start (int sampleRate) noexcept
    {
        length = lengthFor (sampleRate);
        position = 0;
        step = 1.0f / (float) length;
    }

    void stop() noexcept { position = length; }

    bool isRunning() const noexcept { return position < length; }

    /** Samples left until the new chain is heard alone. */
    int remaining() const noexcept { return length - position; }

    /** Gain of the new chain for the k-th sample from now (k < remaining()):
        a smooth S-curve that reaches exactly 1 on the last sample. */
    float incomingGain (int k) const noexcept
    {
        if (position + k + 1 >= length)
            return 1.0f;

        const float x = (float) (position + k + 1) * step;
        return x * x * (3.0f - 2.0f * x);
    }

    void advance (int numSamples) noexcept { position = std::min (length, position + numSamples); }

private:
    int length = 1;
    int position = 1;
    float step = 1.0f;
};
