#include "dsp/BandStageKernel.h"

#if defined (__SSE2__)

#include <emmintrin.h>

#include <cstring>

#include "dsp/BandStageWavefront.h"

namespace
{
    // Baseline x86-64: four bands per vector.
    struct Sse2Ops
    {
        using Vector = __m128;
        using Mask = __m128;
        static constexpr int width = 4;

        // Sixteen vectors per channel are far more than the sixteen registers
        // hold; the lanes stay in memory throughout.
        static constexpr int registerGroups = 0;
        // Measured on an AMD EPYC (Zen 4 class): the two schedules tie within
        // the noise at every block size, so the channels run side by side.
        static constexpr bool chainsStereo (int, int) noexcept  { return false; }

        static constexpr bool rampsInRegisters = false;

        static Vector load (const float* p) noexcept            { return _mm_loadu_ps (p); }
        static void store (float* p, Vector v) noexcept         { _mm_storeu_ps (p, v); }
        static Vector broadcast (float x) noexcept              { return _mm_set1_ps (x); }
        static Vector zero() noexcept                           { return _mm_setzero_ps(); }
        static Vector laneIndices() noexcept                    { return _mm_setr_ps (0.0f, 1.0f, 2.0f, 3.0f); }

        static Vector add (Vector a, Vector b) noexcept         { return _mm_add_ps (a, b); }
        static Vector sub (Vector a, Vector b) noexcept         { return _mm_sub_ps (a, b); }
        static Vector mul (Vector a, Vector b) noexcept         { return _mm_mul_ps (a, b); }


        static Mask less (Vector a, Vector b) noexcept          { return _mm_cmplt_ps (a, b); }
        static Mask lessOrEqual (Vector a, Vector b) noexcept   { return _mm_cmple_ps (a, b); }
        static Mask greater (Vector a, Vector b) noexcept       { return _mm_cmpgt_ps (a, b); }
        static Mask greaterOrEqual (Vector a, Vector b) noexcept { return _mm_cmpge_ps (a, b); }
        static Mask equal (Vector a, Vector b) noexcept         { return _mm_cmpeq_ps (a, b); }
        static Mask maskAnd (Mask a, Mask b) noexcept           { return _mm_and_ps (a, b); }
        static Mask maskOr (Mask a, Mask b) noexcept            { return _mm_or_ps (a, b); }

        /** Lanes of a where the mask is set, of b elsewhere. */
        static Vector select (Mask m, Vector a, Vector b) noexcept { return _mm_or_ps (_mm_and_ps (m, a), _mm_andnot_ps (m, b)); }
        /** Lanes of a where the mask is set, zero elsewhere. */
        static Vector keep (Mask m, Vector a) noexcept          { return _mm_and_ps (m, a); }

        /** Moves every lane up by one, the top lane wrapping round to lane 0. */
        static Vector rotate (Vector v) noexcept                { return _mm_shuffle_ps (v, v, _MM_SHUFFLE (2, 1, 0, 3)); }
        /** A rotated vector with lane 0 taken from the rotated vector below it. */
        static Vector shiftIn (Vector rotated, Vector rotatedBelow) noexcept { return _mm_move_ss (rotated, rotatedBelow); }
        static float lastLane (Vector v) noexcept               { return _mm_cvtss_f32 (_mm_shuffle_ps (v, v, _MM_SHUFFLE (3, 3, 3, 3))); }

        // Both channels of a band in neighbouring lanes: two bands per
        // vector. Measured on an AMD EPYC (Zen 4 class): a sixth faster than
        // side by side below 128 samples, slower from there on.
        static constexpr int interleavedRegisterGroups = 0;
        static constexpr bool interleavesStereo (int numSamples, int) noexcept { return numSamples < 128; }

        static Vector laneBands() noexcept                      { return _mm_setr_ps (0.0f, 0.0f, 1.0f, 1.0f); }

        static Vector loadDuplicated (const float* p) noexcept
        {
            const __m128 pair = loadPair (p);
            return _mm_unpacklo_ps (pair, pair);
        }

        static Vector loadInterleaved (const float* left, const float* right) noexcept
        {
            return _mm_unpacklo_ps (loadPair (left), loadPair (right));
        }

        static void storeDeinterleaved (float* left, float* right, Vector v) noexcept
        {
            _mm_storel_pi (reinterpret_cast<__m64*> (left), _mm_shuffle_ps (v, v, _MM_SHUFFLE (3, 1, 2, 0)));
            _mm_storel_pi (reinterpret_cast<__m64*> (right), _mm_shuffle_ps (v, v, _MM_SHUFFLE (2, 0, 3, 1)));
        }

        // The shift by a pair needs no rotation first: one shuffle takes the
        // top pair of the vector below and the bottom pair of this one.
        static Vector rotatePair (Vector v) noexcept            { return v; }
        static Vector shiftInPair (Vector current, Vector below) noexcept { return _mm_shuffle_ps (below, current, _MM_SHUFFLE (1, 0, 3, 2)); }

        static Vector addWhere (Mask m, Vector a, Vector b, Vector otherwise) noexcept { return select (m, add (a, b), otherwise); }
        static Vector subWhere (Mask m, Vector a, Vector b, Vector otherwise) noexcept { return select (m, sub (a, b), otherwise); }

        /** Lanes first..last, either end possibly beyond the vector. */
        static Mask laneRange (int first, int last) noexcept
        {
            return _mm_andnot_ps (lanesBelow (first), lanesBelow (last + 1));
        }

        static Mask lanesBelow (int count) noexcept
        {
            // Loading from the middle of ones followed by zeros gives count ones.
            alignas (64) static constexpr int onesThenZeros[2 * width] = { -1, -1, -1, -1, 0, 0, 0, 0 };
            count = count < 0 ? 0 : (count > width ? width : count);
            return _mm_loadu_ps (reinterpret_cast<const float*> (onesThenZeros + width - count));
        }

        static Vector broadcastPair (const float* p) noexcept
        {
            const __m128 pair = loadPair (p);
            return _mm_movelh_ps (pair, pair);
        }

        static void storeTopPair (float* p, Vector v) noexcept  { _mm_storeh_pi (reinterpret_cast<__m64*> (p), v); }

        static __m128 loadPair (const float* p) noexcept
        {
            double pair;
            std::memcpy (&pair, p, sizeof (pair));
            return _mm_castpd_ps (_mm_set_sd (pair));
        }
    };
}

void BandStageKernel::runSse2 (BandStageStorage& storage, float* const* channels,
                               int numChannels, int numSamples, int firstBand) noexcept
{
    BandStageWavefront<Sse2Ops>::run (storage, channels, numChannels, numSamples, firstBand, Schedule::automatic);
}

void BandStageKernel::runSse2SideBySide (BandStageStorage& storage, float* const* channels,
                                         int numChannels, int numSamples, int firstBand) noexcept
{
    BandStageWavefront<Sse2Ops>::run (storage, channels, numChannels, numSamples, firstBand, Schedule::sideBySide);
}

void BandStageKernel::runSse2Chained (BandStageStorage& storage, float* const* channels,
                                      int numChannels, int numSamples, int firstBand) noexcept
{
    BandStageWavefront<Sse2Ops>::run (storage, channels, numChannels, numSamples, firstBand, Schedule::chained);
}

void BandStageKernel::runSse2Interleaved (BandStageStorage& storage, float* const* channels,
                                          int numChannels, int numSamples, int firstBand) noexcept
{
    BandStageWavefront<Sse2Ops>::run (storage, channels, numChannels, numSamples, firstBand, Schedule::interleaved);
}

#else

void BandStageKernel::runSse2 (BandStageStorage& storage, float* const* channels,
                               int numChannels, int numSamples, int firstBand) noexcept
{
    runReference (storage, channels, numChannels, numSamples, firstBand);
}

void BandStageKernel::runSse2SideBySide (BandStageStorage& storage, float* const* channels,
                                         int numChannels, int numSamples, int firstBand) noexcept
{
    runReference (storage, channels, numChannels, numSamples, firstBand);
}

void BandStageKernel::runSse2Chained (BandStageStorage& storage, float* const* channels,
                                      int numChannels, int numSamples, int firstBand) noexcept
{
    runReference (storage, channels, numChannels, numSamples, firstBand);
}

void BandStageKernel::runSse2Interleaved (BandStageStorage& storage, float* const* channels,
                                          int numChannels, int numSamples, int firstBand) noexcept
{
    runReference (storage, channels, numChannels, numSamples, firstBand);
}

#endif
