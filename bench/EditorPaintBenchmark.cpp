#include "PluginEditor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include <time.h>

namespace
{
    // CPU time of this thread: on a shared machine, wall time would mostly
    // measure the neighbours.
    double threadCpuMilliseconds() noexcept
    {
        timespec now {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
        return (double) now.tv_sec * 1.0e3 + (double) now.tv_nsec * 1.0e-6;
    }

    // A busy display: peaks and valleys all over, moving from frame to frame.
    void fillSpectrum (PluginAudioProcessor& processor, int frame, juce::Random& random)
    {
        auto& scope = processor.spectrumScope;

        for (size_t i = 0; i < scope.size(); ++i)
        {
            const float wave = 0.5f + 0.35f * std::sin ((float) i * 0.09f + (float) frame * 0.4f);
            scope[i].store (juce::jlimit (0.0f, 1.0f, wave + random.nextFloat() * 0.3f - 0.15f));
        }
    }

    // The editor's timer ticks every 33 ms while audio runs.
    constexpr double framesPerSecond = 1000.0 / 33.0;

    enum class Paint
    {
        frame,         // what a tick repaints: the spectrum area, from the cached layer
        cachedWindow,  // the whole window with its controls, from the cached layer
        directWindow   // the whole window without the cache, as every frame painted it before
    };

    void editorPaint (benchmark::State& state, Paint paint, float scale)
    {
        PluginAudioProcessor processor;
        processor.setPlayConfigDetails (2, 2, 48000.0, 512);
        processor.prepareToPlay (48000.0, 512);

        PluginAudioProcessorEditor editor (processor, processor.parameterState);
        editor.stopTimer();

        juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) editor.getWidth() * scale),
                           juce::roundToInt ((float) editor.getHeight() * scale), true);
        juce::Random random (42);

        const auto paintOnce = [&] (juce::Rectangle<int> area)
        {
            juce::Graphics g (image);
            g.addTransform (juce::AffineTransform::scale (scale));

            if (! area.isEmpty())
                g.reduceClipRegion (area);

            if (paint == Paint::directWindow)
                editor.paintDirect (g);
            else
                editor.paintEntireComponent (g, false);
        };

        // The window as first shown, which also draws the cached layer.
        paintOnce ({});

        std::vector<double> milliseconds;
        milliseconds.reserve (4096);
        int frame = 0;

        for (auto _ : state)
        {
            fillSpectrum (processor, frame++, random);

            const double start = threadCpuMilliseconds();

            if (paint == Paint::frame)
            {
                // As the window system does for a repaint: clear the area, then paint it.
                const auto area = editor.getSpectrumArea();
                image.clear ((area.toFloat() * scale).getSmallestIntegerContainer());
                paintOnce (area);
            }
            else
            {
                paintOnce ({});
            }

            milliseconds.push_back (threadCpuMilliseconds() - start);
        }

        if (! milliseconds.empty())
        {
            auto middle = milliseconds.begin() + (std::ptrdiff_t) (milliseconds.size() / 2);
            std::nth_element (milliseconds.begin(), middle, milliseconds.end());
            state.counters["median_cpu_ms"] = *middle;

            // The share of one core an open editor takes while audio runs.
            state.counters["cpu_percent_at_30fps"] = *middle * framesPerSecond / 10.0;
        }
    }
}

namespace
{
    // A tick of the editor's timer while no audio runs: it repaints nothing,
    // so this is all an open editor costs then.
    void editorIdleTick (benchmark::State& state)
    {
        PluginAudioProcessor processor;
        PluginAudioProcessorEditor editor (processor, processor.parameterState);
        editor.stopTimer();
        processor.audioRunning.store (false);

        const double start = threadCpuMilliseconds();

        for (auto _ : state)
            editor.timerCallback();

        const double perTick = (threadCpuMilliseconds() - start) / (double) std::max<benchmark::IterationCount> (1, state.iterations());
        state.counters["cpu_percent_at_30_ticks_per_s"] = perTick * framesPerSecond / 10.0;
    }
}

BENCHMARK (editorIdleTick);

BENCHMARK_CAPTURE (editorPaint, frame, Paint::frame, 1.0f)->Unit (benchmark::kMillisecond)->MinTime (1.0);
BENCHMARK_CAPTURE (editorPaint, frame_scale2, Paint::frame, 2.0f)->Unit (benchmark::kMillisecond)->MinTime (1.0);
BENCHMARK_CAPTURE (editorPaint, cachedWindow, Paint::cachedWindow, 1.0f)->Unit (benchmark::kMillisecond)->MinTime (0.5);
BENCHMARK_CAPTURE (editorPaint, directWindow, Paint::directWindow, 1.0f)->Unit (benchmark::kMillisecond)->MinTime (0.5);
BENCHMARK_CAPTURE (editorPaint, directWindow_scale2, Paint::directWindow, 2.0f)->Unit (benchmark::kMillisecond)->MinTime (0.5);
