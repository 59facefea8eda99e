// What one call costs through the built bundles, as hosts call them: the VST3
// bundle's process() through the raw VST3 interfaces and the LV2 bundle's run()
// through lilv, stereo at 48 kHz on the same noise as processBlock called
// directly (the processBlock family of this binary, run alongside); and the
// same VST3 call through the bundle built on the plain cascade.

#include "BenchSignal.h"
#include "SpeedupReporter.h"

#include "HostObjects.h"
#include "Lv2Plugin.h"
#include "Vst3ComponentPair.h"
#include "Vst3Module.h"

#include "dsp/BandFilterBank.h"

#include <benchmark/benchmark.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <pluginterfaces/vst/ivstaudioprocessor.h>

namespace
{
    constexpr int sampleRate = 48000;
    constexpr int numChannels = 2;

    /** The VST3 bundle's component, set up as a host sets it up for stereo at
        48 kHz, processing out of place with an empty list of parameter
        changes, the way hosts call it when nothing is automated. */
    class Vst3BundleProcessor
    {
    public:
        Vst3BundleProcessor (Steinberg::IPluginFactory& factory, int blockSize, bool reverb)
            : pair (factory, &host), inputs (numChannels, blockSize), outputs (numChannels, blockSize)
        {
            using namespace Steinberg;

            if (! pair.getCreateResult().wasOk())
                return;

            processor = Vst3InterfacePtr<Vst::IAudioProcessor> (pair.getComponent(), Vst::IAudioProcessor_iid);

            Vst::SpeakerArrangement stereo = Vst::SpeakerArr::kStereo;
            processor->setBusArrangements (&stereo, 1, &stereo, 1);
            Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, blockSize, (double) sampleRate };
            processor->setupProcessing (setup);
            pair.getComponent()->setActive (true);
            processor->setProcessing (true);

            // Reverberated travels with the first call, as a host sends a change.
            for (int32 i = 0; i < pair.getController()->getParameterCount(); ++i)
            {
                Vst::ParameterInfo info {};

                if (pair.getController()->getParameterInfo (i, info) == kResultOk
                    && juce::String (juce::CharPointer_UTF16 ((const juce::CharPointer_UTF16::CharType*) info.title)) == "Reverb")
                {
                    int32 index = 0, point = 0;
                    if (auto* queue = firstChanges.addParameterData (info.id, index))
                        queue->addPoint (0, reverb ? 1.0 : 0.0, point);
                }
            }

            process (blockSize, &firstChanges);
        }

        ~Vst3BundleProcessor()
        {
            if (processor)
            {
                processor->setProcessing (false);
                pair.getComponent()->setActive (false);
            }
        }

        bool isValid() const noexcept { return (bool) processor; }

        float* const* getInputs() noexcept { return inputs.getArrayOfWritePointers(); }

        void process (int numSamples) { process (numSamples, &noChanges); }

    private:
        void process (int numSamples, Steinberg::Vst::IParameterChanges* changes)
        {
            using namespace Steinberg;

            Vst::AudioBusBuffers inputBus {}, outputBus {};
            inputBus.numChannels = outputBus.numChannels = numChannels;
            float* in[numChannels] = { inputs.getWritePointer (0), inputs.getWritePointer (1) };
            float* out[numChannels] = { outputs.getWritePointer (0), outputs.getWritePointer (1) };
            inputBus.channelBuffers32 = in;
            outputBus.channelBuffers32 = out;

            Vst::ProcessData data {};
            data.processMode = Vst::kRealtime;
            data.symbolicSampleSize = Vst::kSample32;
            data.numSamples = numSamples;
            data.numInputs = data.numOutputs = 1;
            data.inputs = &inputBus;
            data.outputs = &outputBus;
            data.inputParameterChanges = changes;
            data.outputParameterChanges = &outputChanges;

            processor->process (data);
            outputChanges.queues.clear();
        }

        FuzzHost::HostApplication host;
        Vst3ComponentPair pair;
        Vst3InterfacePtr<Steinberg::Vst::IAudioProcessor> processor;
        FuzzHost::ParameterChanges noChanges, firstChanges, outputChanges;
        juce::AudioBuffer<float> inputs, outputs;
    };

    void reportCall (benchmark::State& state, int blockSize, bool reverb, const char* label)
    {
        const double frames = (double) state.iterations() * blockSize;
        const int sections = BandFilterBank::numBands - BandFilterBank::firstBandFor (reverb);
        const auto perUnit = static_cast<benchmark::Counter::Flags> (benchmark::Counter::kIsRate | benchmark::Counter::kInvert);

        state.counters["ns/sample-channel"] = benchmark::Counter (frames * numChannels, perUnit);
        state.counters[SpeedupReporter::realTimeFactor] = benchmark::Counter (frames / sampleRate, benchmark::Counter::kIsRate);
        state.counters[SpeedupReporter::timePerSectionSample] = benchmark::Counter (frames * numChannels * sections, perUnit);
        state.SetLabel (label);
    }

    void runVst3BundleCalls (benchmark::State& state, Vst3Module& module, const char* label)
    {
        const int blockSize = (int) state.range (0);
        const bool reverb = state.range (1) != 0;

        if (! module.getOpenResult().wasOk())
            return state.SkipWithError (module.getOpenResult().getErrorMessage().toRawUTF8());

        Vst3BundleProcessor bundle (*module.getFactory(), blockSize, reverb);
        if (! bundle.isValid())
            return state.SkipWithError ("the bundle's component cannot be set up");

        BenchSignal signal (numChannels, blockSize);

        for (auto _ : state)
        {
            signal.copyNextBlock (bundle.getInputs());
            bundle.process (blockSize);
        }

        reportCall (state, blockSize, reverb, label);
    }

    void vst3BundleCall (benchmark::State& state)
    {
        static Vst3Module module { juce::File (VESPERLINE_BUNDLE_PATH) };
        runVst3BundleCalls (state, module, "VST3 bundle, raw interfaces");
    }

    // The baseline: the same call through the bundle whose band stage is the
    // plain cascade, one band over the whole block after the other.
    void vst3PlainCascadeBundleCall (benchmark::State& state)
    {
        static Vst3Module module { juce::File (VESPERLINE_PLAIN_CASCADE_BUNDLE_PATH) };
        runVst3BundleCalls (state, module, "plain-cascade VST3 bundle, raw interfaces");
    }

    void lv2BundleCall (benchmark::State& state)
    {
        const int blockSize = (int) state.range (0);
        const bool reverb = state.range (1) != 0;

        Lv2Plugin plugin (juce::File (VESPERLINE_LV2_BUNDLE_PATH), Lv2Plugin::vesperlineUri, sampleRate, blockSize);
        if (! plugin.getLoadResult().wasOk())
            return state.SkipWithError (plugin.getLoadResult().getErrorMessage().toRawUTF8());

        // Reverberated travels with the first run, as a host sends a change.
        juce::AudioBuffer<float> block (numChannels, blockSize);
        BenchSignal signal (numChannels, blockSize);
        signal.copyNextBlock (block.getArrayOfWritePointers());
        plugin.setParameter ("reverb", reverb ? 1.0f : 0.0f);
        plugin.process (block, blockSize);

        for (auto _ : state)
            plugin.run (blockSize);

        reportCall (state, blockSize, reverb, "LV2 bundle, lilv");
    }

    void bundleConfigurations (benchmark::internal::Benchmark* b)
    {
        b->ArgNames ({ "block", "reverb" });

        for (int reverb = 0; reverb <= 1; ++reverb)
            for (int blockSize : { 32, 64, 128, 512 })
                b->Args ({ blockSize, reverb });
    }
}

BENCHMARK (vst3BundleCall)->Name (SpeedupReporter::pluginBundleFamily)->Apply (bundleConfigurations)->MinTime (0.2);
BENCHMARK (vst3PlainCascadeBundleCall)->Name (SpeedupReporter::referenceBundleFamily)->Apply (bundleConfigurations)->MinTime (0.2);
BENCHMARK (lv2BundleCall)->Apply (bundleConfigurations)->MinTime (0.2);
