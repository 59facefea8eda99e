#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

/** A few blocks of white noise, handed out one block after the other so
    that consecutive iterations see different audio. */
class BenchSignal
{
public:
    BenchSignal (int numChannels, int blockSize)
        : noise ((size_t) numChannels, std::vector<float> ((size_t) (blockSize * numBlocks))),
          blockLength (blockSize)
    {
        // A 48-bit linear congruential generator; each value is the top 32
        // bits of its state as a fraction of 2^32, below 1. From this seed it
        // gives the noise earlier runs of the benchmarks were measured on.
        std::linear_congruential_engine<std::uint64_t, 0x5deece66dULL, 11, std::uint64_t { 1 } << 48> generator (0x5eed);
        const float below1 = 1.0f - std::numeric_limits<float>::epsilon();

        for (auto& channel : noise)
        {
            for (auto& sample : channel)
            {
                const auto top32 = (std::uint32_t) (generator() >> 16);
                const float fraction = (float) top32 / 4294967296.0f;
                sample = (fraction == 1.0f ? below1 : fraction) * 1.6f - 0.8f;
            }
        }
    }

    /** Copies the next block of noise into the first blockSize samples of each channel. */
    void copyNextBlock (float* const* channels) noexcept
    {
        for (size_t c = 0; c < noise.size(); ++c)
            std::copy_n (noise[c].data() + position, blockLength, channels[c]);

        position = (position + (size_t) blockLength) % noise[0].size();
    }

private:
    static constexpr int numBlocks = 8;

    std::vector<std::vector<float>> noise;
    const int blockLength;
    size_t position = 0;
};
