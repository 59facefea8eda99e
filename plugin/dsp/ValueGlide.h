#pragma once

#include <algorithm>
#include <cmath>

/**
    A gain that glides to each new value along a smooth S-curve instead of
    stepping, counted in samples so that its course does not depend on how the
    host cuts the stream into blocks. A step of a gain multiplies the signal
    by a step, which is heard as a click; an S-curve's spectrum falls off fast
    enough to keep the change itself inaudible.

    A new value arriving during a glide starts a new glide from wherever the
    last one had got to. At the end of a glide the value is exactly the one
    asked for, so steady settings stay bit-exact.
*/
class ValueGlide
{
public:
    static constexpr double seconds = 0.01;

    static int lengthFor (int sampleRate) noexcept
    {
        return std::max (1, (int) std::lround (seconds * (double) std::max (sampleRate, 0)));
    }

    /** Jumps to a value: no glide. */
    void reset (float value) noexcept
    {
        start = target = current = value;
        position = length = 0;
    }

    /** Glides from the current value to a new one (nothing if it is the target). */
    void setTarget (float value, int sampleRate) noexcept
    {
        if (value == target)
            return;

        start = current;
        target = value;
        length = lengthFor (sampleRate);
        position = 0;
        step = 1.0f / (float) length;
    }

    bool isGliding() const noexcept { return position < length; }

    float getTarget() const noexcept { return target; }

    /** The value for the k-th sample from now. */
    float valueAt (int k) const noexcept
    {
        if (position + k + 1 >= length)
            return target;

        const float x = (float) (position + k + 1) * step;
        return start + (target - start) * (x * x * (3.0f - 2.0f * x));
    }

    /** Fills n values from now on, then moves on by n samples. */
    void fill (float* values, int n) noexcept
    {
        for (int k = 0; k < n; ++k)
            values[k] = valueAt (k);

        advance (n);
    }

    void advance (int n) noexcept
    {
        if (n <= 0)
            return;

        current = valueAt (n - 1);
        position = std::min (length, position + n);
    }

private:
    float start = 0.0f, target = 0.0f, current = 0.0f, step = 1.0f;
    int position = 0, length = 0;
};
