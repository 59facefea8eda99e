#pragma once

/** Marks a function to be compiled once for AVX2 and once for any x86-64 CPU;
    which copy runs is decided by the CPU when the library is loaded (GCC's
    function multi-versioning), not by compile flags.

    For the short loops around the band stage (input check, mix, state
    check), which the compiler vectorises: with eight lanes instead of four
    they cost half as much, and they are a good part of what a block of 32
    or 64 samples costs besides the band stage. The library is compiled
    without contracted multiply-adds, so the AVX2 copy computes the same bits.

    Other compilers build the plain copy only. */
#if defined (__GNUC__) && ! defined (__clang__) && defined (__x86_64__)
 #define VESPERLINE_CLONED_FOR_AVX2 __attribute__ ((target_clones ("avx2", "default")))
#else
 #define VESPERLINE_CLONED_FOR_AVX2
#endif
