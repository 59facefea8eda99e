#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

/** The console output of Google Benchmark, followed by tables that put each
    row of the plug-in's families next to the row of the same configuration in
    the family of its plain-cascade baseline: both real-time factors, their
    ratio, and both costs per band-sample. With repetitions, medians stand for
    the configurations. */
class SpeedupReporter : public benchmark::ConsoleReporter
{
public:
    // processBlock called directly, and the plain cascade alone on the same data.
    static constexpr const char* pluginFamily = "processBlock";
    static constexpr const char* referenceFamily = "plainCascade";

    // One call through the VST3 bundle, and through the bundle built with the
    // plain cascade as its band stage.
    static constexpr const char* pluginBundleFamily = "vst3BundleCall";
    static constexpr const char* referenceBundleFamily = "vst3PlainCascadeBundleCall";

    static constexpr const char* realTimeFactor = "rtf";
    static constexpr const char* timePerSectionSample = "cpu/section-sample";

    explicit SpeedupReporter (bool colour);

    void ReportRuns (const std::vector<Run>& runs) override;
    void Finalize() override;

private:
    struct Figures
    {
        double realTimeFactor = 0.0;
        double secondsPerSectionSample = 0.0;
    };

    /** The runs of one family, by configuration, in the order first seen. */
    struct Family
    {
        std::map<std::string, Figures> runs;
        std::vector<std::string> configurations;
    };

    void printComparison (const char* heading, const Family& plugin, const Family& reference);

    std::map<std::string, Family> families;
};
