#pragma once

class BankCrossfade;

/** The per-sample work of the signal chain around the band stage, each step
    in a single pass over the block that the compiler can vectorise.

    Every output sample is computed with exactly the single-precision
    operations, in exactly the order, of the chain's definition:
        wet = y * T (boost) or (d - y) * U (cut)
        out = wet * mix + d * (1 - mix)
        out = out * G
    and the analyser value of a frame is (out1 + out0) * 0.5, or out0 alone
    for mono. Vector lanes run separate samples, never a sum across samples,
    and the file is built without contracted multiply-adds, so the bits are
    those of the plain per-sample loop.
*/
struct SampleStage
{
    /** Make-up gain of the wet signal (T or U), the blend and the output gain. */
    struct Gains
    {
        float makeUp = 1.0f;
        float mix = 0.0f;
        float output = 1.0f;
    };

    /** Replaces non-finite samples by zero in place and copies the block to
        dry, in one pass. */
    static void takeInput (float* samples, float* dry, int numSamples) noexcept;

    /** Turns the band-stage output in out (one or two channels) into the
        output, in place. For two channels, the analyser values go to frames;
        for one, the output itself is the analyser's value. */
    static void mix (bool reverb, const Gains& gains, float* const* out, const float* const* dry,
                     int numChannels, int numSamples, float* frames) noexcept;

    /** Gains that glide, one value per sample in each array, the rest as mix(). */
    struct GainCurves
    {
        const float* makeUp;
        const float* mix;
        const float* output;
    };

    /** mix() while gains glide: the same operations with each sample's gains. */
    static void mixGliding (bool reverb, const GainCurves& gains, float* const* out, const float* const* dry,
                            int numChannels, int numSamples, float* frames) noexcept;

    /** The same while a new design fades in: the outgoing chain's band output
        old with its own make-up gain, the incoming one in out with the make-up
        curve's, their wet signals weighted by the cross-fade before the blend. */
    static void crossfade (bool reverb, const GainCurves& gains, float outgoingMakeUp, const BankCrossfade& fade,
                           float* const* out, const float* const* old, const float* const* dry,
                           int numChannels, int numSamples, float* frames) noexcept;
};
