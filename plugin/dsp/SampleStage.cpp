/*
 * Computes the per-sample output around the band stage. takeInput cleans the input and keeps a dry
 * copy, the band stage writes into out, then mix, mixGliding or crossfade blend wet and dry in
 * place and write stereo analyser frames. The public methods pick a template instantiation by the
 * reverb flag, and mix also by channel count, so the loops themselves carry no such branch.
 */
#include "dsp/SampleStage.h"

#include "dsp/BankCrossfade.h"

#include <cstdint>
#include <cstring>

namespace
{
    // Infinite or NaN when the exponent bits are all set. Testing the bits
    // rather than calling isfinite keeps the loops free of branches.
    inline float zeroIfNonFinite (float x) noexcept
    {
        std::uint32_t bits;
        std::memcpy (&bits, &x, sizeof (bits));
        // The mask selects the exponent bits; zeros, denormals and ordinary values pass unchanged.
        return (bits & 0x7f800000u) == 0x7f800000u ? 0.0f : x;
    }

    template <bool reverb>
    inline float wetOf (float d, float y, float makeUp) noexcept
    {
        // When boosting, wet is the band output scaled by make-up; when cutting, it is what the
        // bands removed from the dry signal.
        return reverb ? y * makeUp : (d - y) * makeUp;
    }

    template <bool reverb>
    inline float outputOf (float d, float y, const SampleStage::Gains& g, float dryShare) noexcept
    {
        const float wet = wetOf<reverb> (d, y, g.makeUp);
        float sample = wet * g.mix + d * dryShare;
        sample = sample * g.output;
        return zeroIfNonFinite (sample);
    }

    template <bool reverb>
    void mixMono (const SampleStage::Gains& g, float* __restrict out, const float* __restrict dry, int n) noexcept
    {
        // Computed once per block; a mix of 0.3 leaves a dry share of 0.7.
        const float dryShare = 1.0f - g.mix;

        for (int i = 0; i < n; ++i)
            out[i] = outputOf<reverb> (dry[i], out[i], g, dryShare);
    }

    template <bool reverb>
    void mixStereo (const SampleStage::Gains& g, float* __restrict out0, float* __restrict out1,
                    const float* __restrict dry0, const float* __restrict dry1, float* __restrict frames, int n) noexcept
    {
        const float dryShare = 1.0f - g.mix;

        for (int i = 0; i < n; ++i)
        {
            const float a = outputOf<reverb> (dry0[i], out0[i], g, dryShare);
            const float b = outputOf<reverb> (dry1[i], out1[i], g, dryShare);
            out0[i] = a;
            out1[i] = b;
            // The analyser value averages the channels: outputs 0.4 and 0.2 give 0.3.
            frames[i] = (b + a) * 0.5f;
        }
    }

    template <bool reverb>
    void mixGlidingChannels (const SampleStage::GainCurves& g, float* const* out, const float* const* dry,
                             int numChannels, int n, float* frames) noexcept
    {
        for (int i = 0; i < n; ++i)
        {
            const SampleStage::Gains gains { g.makeUp[i], g.mix[i], g.output[i] };
            // frame holds up to two channel outputs; frames is written only for stereo and left
            // alone for mono.
            float frame[2] = {};

            for (int channel = 0; channel < numChannels; ++channel)
                frame[channel] = out[channel][i] = outputOf<reverb> (dry[channel][i], out[channel][i], gains, 1.0f - gains.mix);

            if (numChannels == 2)
                frames[i] = (frame[1] + frame[0]) * 0.5f;
        }
    }

    template <bool reverb>
    void crossfadeChannels (const SampleStage::GainCurves& g, float outgoingMakeUp, const BankCrossfade& fade,
                            float* const* out, const float* const* old, const float* const* dry,
                            int numChannels, int n, float* frames) noexcept
    {
        for (int i = 0; i < n; ++i)
        {
            // The outgoing wet signal gets 1 - incoming, so the two weights sum to one on every
            // sample.
            const float incoming = fade.incomingGain (i);
            const float dryShare = 1.0f - g.mix[i];
            float frame[2] = {};

            for (int channel = 0; channel < numChannels; ++channel)
            {
                const float d = dry[channel][i];
                // The old bank's output keeps its fixed make-up gain while the new one follows the
                // make-up curve, so a make-up change and a redesign can overlap.
                const float wet = wetOf<reverb> (d, old[channel][i], outgoingMakeUp) * (1.0f - incoming)
                                + wetOf<reverb> (d, out[channel][i], g.makeUp[i]) * incoming;
                float sample = wet * g.mix[i] + d * dryShare;
                sample = sample * g.output[i];
                frame[channel] = out[channel][i] = zeroIfNonFinite (sample);
            }

            if (numChannels == 2)
                frames[i] = (frame[1] + frame[0]) * 0.5f;
        }
    }
}

// The dry copy holds the cleaned input, which every mix variant later reads as d.
void SampleStage::takeInput (float* __restrict samples, float* __restrict dry, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        const float x = zeroIfNonFinite (samples[i]);
        samples[i] = x;
        dry[i] = x;
    }
}

void SampleStage::mix (bool reverb, const Gains& gains, float* const* out, const float* const* dry,
                       int numChannels, int numSamples, float* frames) noexcept
{
    // Any channel count other than 1 or 2 leaves out and frames untouched.
    if (numChannels == 2)
    {
        if (reverb)
            mixStereo<true> (gains, out[0], out[1], dry[0], dry[1], frames, numSamples);
        else
            mixStereo<false> (gains, out[0], out[1], dry[0], dry[1], frames, numSamples);
    }
    else if (numChannels == 1)
    {
        if (reverb)
            mixMono<true> (gains, out[0], dry[0], numSamples);
        else
            mixMono<false> (gains, out[0], dry[0], numSamples);
    }
}

// Unlike mix, this works on any channel count and falls back to mono only by skipping frames.
void SampleStage::mixGliding (bool reverb, const GainCurves& gains, float* const* out, const float* const* dry,
                              int numChannels, int numSamples, float* frames) noexcept
{
    if (reverb)
        mixGlidingChannels<true> (gains, out, dry, numChannels, numSamples, frames);
    else
        mixGlidingChannels<false> (gains, out, dry, numChannels, numSamples, frames);
}

// fade is only read here; the caller advances it after the block.
void SampleStage::crossfade (bool reverb, const GainCurves& gains, float outgoingMakeUp, const BankCrossfade& fade,
                             float* const* out, const float* const* old, const float* const* dry,
                             int numChannels, int numSamples, float* frames) noexcept
{
    if (reverb)
        crossfadeChannels<true> (gains, outgoingMakeUp, fade, out, old, dry, numChannels, numSamples, frames);
    else
        crossfadeChannels<false> (gains, outgoingMakeUp, fade, out, old, dry, numChannels, numSamples, frames);
}
