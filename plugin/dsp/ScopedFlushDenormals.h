#pragma once

#if defined (__SSE__)
 #include <xmmintrin.h>
#endif

/** While alive, the calling thread flushes denormal results to zero and
    reads denormal operands as zero (the FTZ and DAZ bits of MXCSR); the
    previous mode comes back when it goes. This is the mode the processor
    runs its blocks in (it sets the same two bits through JUCE), for code
    that runs this library on its own: the kernel tests and benchmarks.
    Without SSE (no MXCSR) it changes nothing. */
class ScopedFlushDenormals
{
public:
    ScopedFlushDenormals() noexcept
    {
       #if defined (__SSE__)
        previousMode = _mm_getcsr();
        _mm_setcsr (previousMode | flushToZeroBit | denormalsAreZeroBit);
       #endif
    }

    ~ScopedFlushDenormals()
    {
       #if defined (__SSE__)
        _mm_setcsr (previousMode);
       #endif
    }

    ScopedFlushDenormals (const ScopedFlushDenormals&) = delete;
    ScopedFlushDenormals& operator= (const ScopedFlushDenormals&) = delete;

private:
    static constexpr unsigned int flushToZeroBit = 1u << 15;
    static constexpr unsigned int denormalsAreZeroBit = 1u << 6;

    unsigned int previousMode = 0;
};
