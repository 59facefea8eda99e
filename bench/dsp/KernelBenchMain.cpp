#include "RunBenchmarks.h"

// The kernels need nothing but the DSP library.
int main (int argc, char** argv)
{
    return runBenchmarks (argc, argv);
}
