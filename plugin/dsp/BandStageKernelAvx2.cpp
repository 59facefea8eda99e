#include "dsp/BandStageKernel.h"

#if defined (__x86_64__) || defined (__i386__)

#include <immintrin.h>

#include <cstring>

// Everything from here on may use AVX2; it only runs once the CPU has been
// asked (BandStageKernel::isSupported). FMA stays off: it would round differently.
#if defined (__clang__)
 #pragma clang attribute push (__attribute__ ((target ("avx2"))), apply_to = function)
#else
 #pragma GCC push_options
 #pragma GCC target ("avx2")
#endif

#include "dsp/BandStageWavefront.h"

namespace
{
    // Eight bands per vector.
    struct Avx2Ops
    {
        using Vector = __m256;
        using Mask = __m256;
        // One band per lane, so the 112 bands take at most fourteen vectors per channel.
        static constexpr int width = 8;

        // With up to eight vectors per channel, the steady state does best with
        // the lanes in locals (partly spilled); filling and draining do best
        // with them in memory, skipping idle vectors.
        static constexpr int registerGroups = 8;
        // Measured on an AMD EPYC (Zen 4 class): chaining wins at every
        // block size for 52 bands, and from 128 samples up for 64 bands;
        // below that, 64 bands side by side keep more lanes in registers.
        static constexpr bool chainsStereo (int numSamples, int numSections) noexcept
        {
            // For example, 52 sections chain at any block size; 64 sections chain at 128 samples
            // but not at 64.
            return numSections <= 56 || numSamples >= 128;
        }

        static constexpr bool rampsInRegisters = false;

        // Unaligned loads and stores, so channel buffers and storage arrays need no 32-byte
        // alignment.
        static Vector load (const float* p) noexcept            { return _mm256_loadu_ps (p); }
        static void store (float* p, Vector v) noexcept         { _mm256_storeu_ps (p, v); }
        static Vector broadcast (float x) noexcept              { return _mm256_set1_ps (x); }
        static Vector zero() noexcept                           { return _mm256_setzero_ps(); }
        // Lane i holds the float i.
        static Vector laneIndices() noexcept                    { return _mm256_setr_ps (0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f); }

        static Vector add (Vector a, Vector b) noexcept         { return _mm256_add_ps (a, b); }
        static Vector sub (Vector a, Vector b) noexcept         { return _mm256_sub_ps (a, b); }
        static Vector mul (Vector a, Vector b) noexcept         { return _mm256_mul_ps (a, b); }


        // The ordered, quiet predicates make any comparison that involves NaN come out false.
        static Mask less (Vector a, Vector b) noexcept          { return _mm256_cmp_ps (a, b, _CMP_LT_OQ); }
        static Mask lessOrEqual (Vector a, Vector b) noexcept   { return _mm256_cmp_ps (a, b, _CMP_LE_OQ); }
        static Mask greater (Vector a, Vector b) noexcept       { return _mm256_cmp_ps (a, b, _CMP_GT_OQ); }
        static Mask greaterOrEqual (Vector a, Vector b) noexcept { return _mm256_cmp_ps (a, b, _CMP_GE_OQ); }
        static Mask equal (Vector a, Vector b) noexcept         { return _mm256_cmp_ps (a, b, _CMP_EQ_OQ); }
        static Mask maskAnd (Mask a, Mask b) noexcept           { return _mm256_and_ps (a, b); }
        static Mask maskOr (Mask a, Mask b) noexcept            { return _mm256_or_ps (a, b); }

        // blendv takes its second operand where the mask's sign bit is set, so the arguments are
        // swapped to give a where m is set and b elsewhere.
        static Vector select (Mask m, Vector a, Vector b) noexcept { return _mm256_blendv_ps (b, a, m); }
        // Lanes outside the mask become zero.
        static Vector keep (Mask m, Vector a) noexcept          { return _mm256_and_ps (m, a); }

        static Vector rotate (Vector v) noexcept
        {
            // Result lane i takes input lane i−1, and lane 0 takes lane 7, moving every band's
            // value up by one lane.
            return _mm256_permutevar8x32_ps (v, _mm256_setr_epi32 (7, 0, 1, 2, 3, 4, 5, 6));
        }

        // Lane 0 comes from the vector below after its rotation, which places that vector's former
        // top lane there; the other lanes keep this vector's rotation.
        static Vector shiftIn (Vector rotated, Vector rotatedBelow) noexcept { return _mm256_blend_ps (rotated, rotatedBelow, 1); }

        static float lastLane (Vector v) noexcept
        {
            // Lane 7 is element 3 of the upper 128-bit half.
            const __m128 upper = _mm256_extractf128_ps (v, 1);
            return _mm_cvtss_f32 (_mm_shuffle_ps (upper, upper, _MM_SHUFFLE (3, 3, 3, 3)));
        }

        // Both channels of a band in neighbouring lanes: four bands per
        // vector, too many vectors for sixteen registers. Measured on an AMD
        // EPYC (Zen 4 class): 3 to 10 % faster than the better of the other
        // two below 64 samples, and at 64 for 64 bands; slower from there on.
        static constexpr int interleavedRegisterGroups = 0;
        static constexpr bool interleavesStereo (int numSamples, int numSections) noexcept
        {
            // For example, 32 samples interleave for any section count, and 64 samples interleave
            // only above 56 sections; from 128 samples up, interleaving is never chosen.
            return numSamples < 64 || (numSamples < 128 && numSections > 56);
        }

        // Each pair of neighbouring lanes shares one band index, one lane per channel.
        static Vector laneBands() noexcept                      { return _mm256_setr_ps (0.0f, 0.0f, 1.0f, 1.0f, 2.0f, 2.0f, 3.0f, 3.0f); }

        static Vector loadDuplicated (const float* p) noexcept
        {
            // Four floats become p0 p0 p1 p1 p2 p2 p3 p3, giving both channels of a band the same
            // value.
            return _mm256_permutevar8x32_ps (_mm256_castps128_ps256 (_mm_loadu_ps (p)),
                                             _mm256_setr_epi32 (0, 0, 1, 1, 2, 2, 3, 3));
        }

        static Vector loadInterleaved (const float* left, const float* right) noexcept
        {
            const __m128 l = _mm_loadu_ps (left), r = _mm_loadu_ps (right);
            // The unpacks give l0 r0 l1 r1 and l2 r2 l3 r3, which are joined into one vector of
            // four band pairs.
            return _mm256_insertf128_ps (_mm256_castps128_ps256 (_mm_unpacklo_ps (l, r)), _mm_unpackhi_ps (l, r), 1);
        }

        static void storeDeinterleaved (float* left, float* right, Vector v) noexcept
        {
            const __m128 low = _mm256_castps256_ps128 (v), high = _mm256_extractf128_ps (v, 1);
            // Even lanes (0, 2, 4, 6) go back to the left channel and odd lanes to the right.
            _mm_storeu_ps (left, _mm_shuffle_ps (low, high, _MM_SHUFFLE (2, 0, 2, 0)));
            _mm_storeu_ps (right, _mm_shuffle_ps (low, high, _MM_SHUFFLE (3, 1, 3, 1)));
        }

        static Vector rotatePair (Vector v) noexcept
        {
            // Shifts by two lanes, one band pair: result lanes 0 and 1 take input lanes 6 and 7.
            return _mm256_permutevar8x32_ps (v, _mm256_setr_epi32 (6, 7, 0, 1, 2, 3, 4, 5));
        }

        // Immediate 3 takes lanes 0 and 1, one full band pair, from the vector below.
        static Vector shiftInPair (Vector rotated, Vector rotatedBelow) noexcept { return _mm256_blend_ps (rotated, rotatedBelow, 3); }

        // The operation runs in every lane, and the mask then keeps the result only where it is
        // set.
        static Vector addWhere (Mask m, Vector a, Vector b, Vector otherwise) noexcept { return select (m, add (a, b), otherwise); }
        static Vector subWhere (Mask m, Vector a, Vector b, Vector otherwise) noexcept { return select (m, sub (a, b), otherwise); }

        /** Lanes first..last, either end possibly beyond the vector. */
        static Mask laneRange (int first, int last) noexcept
        {
            // Example: first = −2 and last = 3 give all of lanesBelow(4) minus none of
            // lanesBelow(−2), so lanes 0 to 3.
            return _mm256_andnot_ps (lanesBelow (first), lanesBelow (last + 1));
        }

        static Mask lanesBelow (int count) noexcept
        {
            // Loading from the middle of ones followed by zeros gives count ones.
            alignas (64) static constexpr int onesThenZeros[2 * width] = { -1, -1, -1, -1, -1, -1, -1, -1, 0, 0, 0, 0, 0, 0, 0, 0 };
            // Clamping keeps the unaligned load within the sixteen-entry table.
            count = count < 0 ? 0 : (count > width ? width : count);
            // For example, count 3 starts the load at entry 5, so the loaded lanes are three −1
            // entries followed by five zeros.
            return _mm256_loadu_ps (reinterpret_cast<const float*> (onesThenZeros + width - count));
        }

        static Vector broadcastPair (const float* p) noexcept
        {
            double pair;
            // memcpy copies the two floats as one 64-bit value without breaking aliasing rules.
            std::memcpy (&pair, p, sizeof (pair));
            // Repeats the pair into all four 64-bit slots: p0 p1 p0 p1 p0 p1 p0 p1.
            return _mm256_castpd_ps (_mm256_set1_pd (pair));
        }

        static void storeTopPair (float* p, Vector v) noexcept
        {
            // Writes lanes 6 and 7, the top band pair, to p[0] and p[1].
            _mm_storeh_pi (reinterpret_cast<__m64*> (p), _mm256_extractf128_ps (v, 1));
        }
    };
}

void BandStageKernel::runAvx2 (BandStageStorage& storage, float* const* channels,
                               int numChannels, int numSamples, int firstBand) noexcept
{
    // Passing automatic leaves the choice of two-channel schedule to the template.
    BandStageWavefront<Avx2Ops>::run (storage, channels, numChannels, numSamples, firstBand, Schedule::automatic);
}

void BandStageKernel::runAvx2SideBySide (BandStageStorage& storage, float* const* channels,
                                         int numChannels, int numSamples, int firstBand) noexcept
{
    BandStageWavefront<Avx2Ops>::run (storage, channels, numChannels, numSamples, firstBand, Schedule::sideBySide);
}

void BandStageKernel::runAvx2Chained (BandStageStorage& storage, float* const* channels,
                                      int numChannels, int numSamples, int firstBand) noexcept
{
    BandStageWavefront<Avx2Ops>::run (storage, channels, numChannels, numSamples, firstBand, Schedule::chained);
}

void BandStageKernel::runAvx2Interleaved (BandStageStorage& storage, float* const* channels,
                                          int numChannels, int numSamples, int firstBand) noexcept
{
    BandStageWavefront<Avx2Ops>::run (storage, channels, numChannels, numSamples, firstBand, Schedule::interleaved);
}

#if defined (__clang__)
 #pragma clang attribute pop
#else
 #pragma GCC pop_options
#endif

#else

// These fallbacks ignore the schedule and always run the scalar pass.
void BandStageKernel::runAvx2 (BandStageStorage& storage, float* const* channels,
                               int numChannels, int numSamples, int firstBand) noexcept
{
    runReference (storage, channels, numChannels, numSamples, firstBand);
}

void BandStageKernel::runAvx2SideBySide (BandStageStorage& storage, float* const* channels,
                                         int numChannels, int numSamples, int firstBand) noexcept
{
    runReference (storage, channels, numChannels, numSamples, firstBand);
}

void BandStageKernel::runAvx2Chained (BandStageStorage& storage, float* const* channels,
                                      int numChannels, int numSamples, int firstBand) noexcept
{
    runReference (storage, channels, numChannels, numSamples, firstBand);
}

void BandStageKernel::runAvx2Interleaved (BandStageStorage& storage, float* const* channels,
                                          int numChannels, int numSamples, int firstBand) noexcept
{
    runReference (storage, channels, numChannels, numSamples, firstBand);
}

#endif
