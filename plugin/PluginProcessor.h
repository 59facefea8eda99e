#pragma once

#include "dsp/BandFilterBank.h"
#include "dsp/BankCrossfade.h"
#include "dsp/BankDesigner.h"
#include "dsp/LatestValueMailbox.h"
#include "dsp/SampleStage.h"
#include "dsp/ValueGlide.h"
#include "analyser/SpectrumAnalyser.h"
#include "lifetime/MessageThreadExclusion.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <mutex>

// MessageThreadExclusion comes first: hosts build and delete the processor on
// their own threads while the plug-in's message thread runs its timers.
class PluginAudioProcessor : private MessageThreadExclusion,
                             public juce::AudioProcessor,
                             public juce::AudioProcessorValueTreeState::Listener,
                             public juce::Timer
{
public:
    PluginAudioProcessor();
    ~PluginAudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void timerCallback() override;
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    //==============================================================================
    /** Recomputes the coefficients of all 112 bands from the current parameter
        values; with force, or when the reverb mode changed since the last run,
        the filter states are cleared as well. Runs on any thread but the audio
        thread: the new bank reaches the audio thread at the start of its next
        block, never in the middle of one. */
    void updateParameters (bool force);

    /** Draws the waiting analyser block into spectrumScope (message thread). */
    void drawNextFrameOfSpectrum() { analyser.drawNextFrame(); }

    /** Feeds one mono output frame to the analyser FIFO (audio thread). */
    void pushAnalyserSample (float sample) noexcept { analyser.push (sample); }

    /** Feeds a run of mono output frames, exactly as one pushAnalyserSample
        call per frame would (audio thread). */
    void pushAnalyserSamples (const float* samples, int numSamples) noexcept { analyser.push (samples, numSamples); }

    //==============================================================================
    static constexpr int numBands = BandFilterBank::numBands;
    static constexpr int analyserFftOrder = SpectrumAnalyser::fftOrder;
    static constexpr int analyserFftSize = SpectrumAnalyser::fftSize;
    static constexpr int spectrumPoints = SpectrumAnalyser::numPoints;

    juce::AudioProcessorValueTreeState parameterState;

    std::atomic<float>* topValueParam = nullptr;
    std::atomic<float>* midValueParam = nullptr;
    std::atomic<float>* lowValueParam = nullptr;
    std::atomic<float>* gainParam = nullptr;
    std::atomic<float>* reverbParam = nullptr;
    std::atomic<float>* backColorParam = nullptr;

    std::atomic<float> currentTopValue { 0.0f };
    std::atomic<float> currentMidValue { 0.0f };
    std::atomic<float> currentLowValue { 0.0f };
    std::atomic<float> currentGain { 0.0f };
    std::atomic<bool> reverbOn { false };
    bool previousReverbOn = false;
    std::atomic<int> sampleRateHz { 44100 };

    /** The grid of band centre frequencies in Hz. */
    const std::array<float, numBands> bandFrequencies;

    /** The bank: coefficients and filter states. Audio-thread property while
        blocks run; other threads reach it only through the hand-over below.
        It always holds the newest design; while a change of topValue or
        lowValue fades in, the bank it replaces rings out beside it. */
    BandFilterBank bandFilters;

    /** True while the chain of the previous design is being faded out. */
    bool isBankTransitionRunning() const noexcept { return crossfade.isRunning(); }

    /** The previous design and its states, heard only while a transition runs. */
    const BandFilterBank& getOutgoingBank() const noexcept { return outgoingBank; }

    juce::AudioBuffer<float> dryBuffer;

    std::atomic<bool> audioRunning { false };

    /** The spectrum analyser, fed the mono output by the audio thread. */
    SpectrumAnalyser analyser;

    // Its parts under the names the editor and the tests know them by.
    std::array<float, analyserFftSize>& analyserFifo = analyser.fifo;
    int& analyserFifoIndex = analyser.fifoIndex;
    std::array<float, analyserFftSize * 2>& analyserFftData = analyser.fftData;
    std::atomic<bool>& analyserBlockReady = analyser.blockReady;
    juce::dsp::FFT& analyserFft = analyser.fft;
    std::array<float, analyserFftSize>& analyserWindow = analyser.window;
    std::array<std::atomic<float>, spectrumPoints>& spectrumScope = analyser.levels;

    // Values kept for the editor
    const int editorWidth = 580;
    const int editorHeight = 520;
    const char* const editorTitle = "V e s p e r l i n e";
    int themeId = 1;

    /** The maker's web site and the version file, both over https. */
    static const char* const siteUrl;
    static const char* const versionUrl;

private:
    struct PendingBank
    {
        BandFilterBank::DesignKey key;
        BandFilterBank::CoefficientSet coefficients;
    };

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
    void refreshSnapshots() noexcept;
    void applyPendingBank() noexcept;
    /** The set designed off the audio thread if one is given, else one designed
        now (from firstBand up; the bands below keep what they had). */
    const BandFilterBank::CoefficientSet& designFor (const BandFilterBank::DesignKey& key,
                                                     const BandFilterBank::CoefficientSet* designed,
                                                     int firstBand = 0) noexcept;
    void takeDesignAtOnce (const BandFilterBank::DesignKey& key, const BandFilterBank::CoefficientSet* designed,
                           bool clearStates) noexcept;
    void startTransition (const BandFilterBank::DesignKey& key, const BandFilterBank::CoefficientSet* designed) noexcept;
    /** Whether the running bank can be moved to the key with its states kept:
        a step small enough, soon enough after the last one, that what the
        bands hold cannot come out as a burst under the new make-up gain. */
    bool canGlideTo (const BandFilterBank::DesignKey& key) const noexcept;
    void glideTo (const BandFilterBank::DesignKey& key, const BandFilterBank::CoefficientSet* designed) noexcept;
    /** The gains of the next numSamples samples, one per sample, where any glides. */
    SampleStage::GainCurves fillGainCurves (int numSamples) noexcept;
    void processChunk (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept;
    /** The wet make-up, blend and output gains for the live design and the current knobs. */
    SampleStage::Gains currentGains() noexcept;
    float outputGainFor (float decibels) noexcept;
    void processSteadySegment (float* const* out, const float* const* dry, int numChannels, int numSamples) noexcept;
    void processTransitionSegment (float* const* out, const float* const* dry, int numChannels, int numSamples) noexcept;
    BandFilterBank::DesignKey currentDesignKey() const noexcept;

    // Writers of the hand-over (message thread, timer, prepareToPlay) are
    // serialised by this lock; the audio thread never takes it.
    std::mutex bankWriterLock;
    LatestValueMailbox<PendingBank> pendingBank;
    std::atomic<bool> clearStatesRequested { false };
    BandFilterBank::DesignKey liveKey;

    // A change of topValue or lowValue does not swap the design under the
    // running states: energy stored by a strong boost would come out under
    // the new make-up gain as a burst. The old chain keeps running from its
    // states with its own make-up and fades out while the new design fades
    // in from rest. A change arriving during a fade waits for its end.
    BandFilterBank outgoingBank;
    BandFilterBank::DesignKey outgoingKey;
    BankCrossfade crossfade;
    BandFilterBank::DesignKey latchedKey;
    bool hasLatchedKey = false;
    BandFilterBank::CoefficientSet transitionDesign {};
    juce::AudioBuffer<float> outgoingBuffer;

    // Automation and turned knobs move topValue and lowValue a little at a
    // time. Such steps keep the bands ringing: the design changes under the
    // running states, as a continuously varying filter does, and the make-up
    // gain glides after it. Only steps too large or too fast for that fade.
    static constexpr float glideTopDbPerSecond = 24.0f, glideLargestTopStep = 1.0f;
    static constexpr float glideLowPerSecond = 12.0f, glideLargestLowStep = 0.5f;
    BankDesigner audioThreadDesigner { bandFrequencies };
    int samplesSinceDesign = 0;

    // Make-up, blend and output gain glide instead of stepping.
    ValueGlide makeUpGlide, mixGlide, outputGlide;
    bool hasPlayedSincePreparation = false;
    float outputGainDecibels = 0.0f, outputGain = 1.0f;
    juce::AudioBuffer<float> gainCurves;

    // The analyser values of a stereo block, formed in the same pass as the output.
    juce::AudioBuffer<float> analyserFrames;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginAudioProcessor)
};
