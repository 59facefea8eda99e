#pragma once

/** Reads Google Benchmark's options from the command line, says which
    band-stage kernel this CPU runs, runs the benchmarks selected and
    reports them with SpeedupReporter. Returns main's exit code. */
int runBenchmarks (int argc, char** argv);
