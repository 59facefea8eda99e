#include "PluginProcessor.h"
#include "editor/PluginEditor.h"
#include "state/NumberText.h"
#include "dsp/SampleStage.h"
#include "state/SavedStateReader.h"

#include <cmath>

namespace
{
    int truncateSampleRate (double sampleRate) noexcept
    {
        if (! std::isfinite (sampleRate) || sampleRate <= 0.0)
            return 0;

        return (int) std::min (sampleRate, (double) std::numeric_limits<int>::max());
    }

    /** Make-up gain of the wet signal for a design: T with the boosts, U with the cuts. */
    float makeUpGain (const BandFilterBank::DesignKey& key) noexcept
    {
        const float top = key.top, low = key.low;

        return key.reverb ? BandFilterBank::decibelsToGain ((top * low) / 30.0f - top)
                          : BandFilterBank::decibelsToGain (low * 0.25f + (top * -0.5f + 13.0f));
    }
}

const char* const PluginAudioProcessor::siteUrl = "https://www.orlevaudio.example/";
const char* const PluginAudioProcessor::versionUrl = "https://www.orlevaudio.example/vesperline/version.txt";

//==============================================================================
PluginAudioProcessor::PluginAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameterState (*this, nullptr, "PARAMETERS", createParameterLayout()),
      bandFrequencies (BandFilterBank::makeBandFrequencies())
{
    topValueParam = parameterState.getRawParameterValue ("topValue");
    midValueParam = parameterState.getRawParameterValue ("midValue");
    lowValueParam = parameterState.getRawParameterValue ("lowValue");
    gainParam = parameterState.getRawParameterValue ("gain");
    reverbParam = parameterState.getRawParameterValue ("reverb");
    backColorParam = parameterState.getRawParameterValue ("backColor");

    themeId = (int) (1.0f + backColorParam->load());

   #if VESPERLINE_PLAIN_CASCADE_BAND_STAGE
    // A build for measurement only: the same plug-in with the band stage run
    // one band after the other, the baseline the benchmarks compare against.
    bandFilters.setKernel (BandStageKernel::Variant::reference);
    outgoingBank.setKernel (BandStageKernel::Variant::reference);
   #endif

    startTimer (1000);

    endConstruction();
}

PluginAudioProcessor::~PluginAudioProcessor()
{
    beginDestruction();
    stopTimer();
}

namespace
{
    /** A float parameter in steps of 0.01 that reads text a host passes on
        (typed by a user, or its own) as JUCE's default does, but safely for
        any text; text that reads as NaN gives the default, never NaN. */
    std::unique_ptr<juce::AudioParameterFloat> makeFloatParameter (const char* id, const char* name,
                                                                   float minimum, float maximum, float defaultValue)
    {
        auto readText = [defaultValue] (const juce::String& text)
        {
            const auto value = (float) NumberText::read (text);
            return std::isnan (value) ? defaultValue : value;
        };

        return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 0 }, name,
                                                            juce::NormalisableRange<float> { minimum, maximum, 0.01f }, defaultValue,
                                                            juce::AudioParameterFloatAttributes().withValueFromStringFunction (readText));
    }
}

juce::AudioProcessorValueTreeState::ParameterLayout PluginAudioProcessor::createParameterLayout()
{
    using juce::ParameterID;

    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (makeFloatParameter ("topValue", "FilterGain", 3.0f, 30.0f, 15.0f),
                makeFloatParameter ("midValue", "Dry/Wet", 0.0f, 100.0f, 50.0f),
                makeFloatParameter ("lowValue", "FilterQ", 4.0f, 20.0f, 10.0f),
                makeFloatParameter ("gain", "Gain", -18.0f, 18.0f, 0.0f),
                std::make_unique<juce::AudioParameterBool> (ParameterID { "reverb", 0 }, "Reverb", false),
                std::make_unique<juce::AudioParameterChoice> (ParameterID { "backColor", 0 }, "BackColor",
                                                              juce::StringArray { "Vibrato", "Crescendo", "Rhapsody",
                                                                                  "Staccato", "Tremolo", "Arpeggio" },
                                                              0));
    return layout;
}

//==============================================================================
const juce::String PluginAudioProcessor::getName() const { return "Vesperline"; }
double PluginAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool PluginAudioProcessor::acceptsMidi() const { return false; }
bool PluginAudioProcessor::producesMidi() const { return false; }
bool PluginAudioProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* PluginAudioProcessor::createEditor()
{
    return new PluginAudioProcessorEditor (*this, parameterState);
}

bool PluginAudioProcessor::hasEditor() const { return true; }

int PluginAudioProcessor::getNumPrograms() { return 1; }
int PluginAudioProcessor::getCurrentProgram() { return 0; }
void PluginAudioProcessor::setCurrentProgram (int) {}
const juce::String PluginAudioProcessor::getProgramName (int) { return {}; }
void PluginAudioProcessor::changeProgramName (int, const juce::String&) {}

bool PluginAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();

    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;

    return layouts.getMainInputChannelSet() == output;
}

//==============================================================================
void PluginAudioProcessor::timerCallback()
{
    stopTimer();
    updateParameters (true);
}

void PluginAudioProcessor::parameterChanged (const juce::String&, float)
{
    updateParameters (false);
}

//==============================================================================
void PluginAudioProcessor::refreshSnapshots() noexcept
{
    // Each snapshot stands alone and readers take each with its own load, so
    // no ordering is needed: a sequentially consistent store (an exchange on
    // x86) would cost five locked instructions in every block.
    constexpr auto order = std::memory_order_relaxed;
    currentTopValue.store (topValueParam->load (order), order);
    currentMidValue.store (midValueParam->load (order), order);
    currentLowValue.store (lowValueParam->load (order), order);
    currentGain.store (gainParam->load (order), order);
    reverbOn.store (reverbParam->load (order) >= 0.5f, order);
}

BandFilterBank::DesignKey PluginAudioProcessor::currentDesignKey() const noexcept
{
    const float low = currentLowValue.load();
    return { currentTopValue.load(), low == 0.0f ? 10.0f : low, reverbOn.load(), sampleRateHz.load() };
}

void PluginAudioProcessor::updateParameters (bool force)
{
    const std::lock_guard<std::mutex> writer (bankWriterLock);

    currentTopValue.exchange (topValueParam->load());
    currentLowValue.exchange (lowValueParam->load());
    reverbOn.store (reverbParam->load() >= 0.5f);

    if (currentLowValue.load() == 0.0f)
        currentLowValue.store (10.0f);

    auto& pending = pendingBank.beginWrite();
    pending.key = currentDesignKey();
    BandFilterBank::design (pending.key, bandFrequencies, pending.coefficients);
    pendingBank.publish();

    // A change of mode clears the states where the audio thread switches to
    // the new set (applyPendingBank), so it happens exactly once, at a block
    // boundary, whoever noticed the change first.
    if (force)
        clearStatesRequested.store (true, std::memory_order_release);

    previousReverbOn = reverbOn.load();
}

void PluginAudioProcessor::applyPendingBank() noexcept
{
    const bool clear = clearStatesRequested.exchange (false, std::memory_order_acquire);
    const auto* pending = pendingBank.pull();

    // Parameters the host changed since the last design (with or without an
    // editor) are heard from this block on; the message thread's design is
    // used when it is of exactly these values.
    const auto key = currentDesignKey();
    const auto* designed = pending != nullptr && pending->key == key ? &pending->coefficients : nullptr;

    const bool modeChanged = key.reverb != liveKey.reverb || (pending != nullptr && pending->key.reverb != liveKey.reverb);

    // A forced clear or a switch of mode starts from rest anyway, and a new
    // rate redesigns the same sound: all of them take effect at once.
    if (clear || modeChanged || key.sampleRate != liveKey.sampleRate)
    {
        takeDesignAtOnce (key, designed, clear || modeChanged);
        return;
    }

    const auto& newest = hasLatchedKey ? latchedKey : liveKey;
    if (key == newest)
        return;

    if (crossfade.isRunning())
    {
        // Fades never stack: the newest change waits for the running one.
        hasLatchedKey = key != liveKey;
        latchedKey = key;
    }
    else if (canGlideTo (key))
    {
        glideTo (key, designed);
    }
    else if (bandFilters.isCleared())
    {
        // Nothing rings that could burst out.
        takeDesignAtOnce (key, designed, false);
    }
    else
    {
        startTransition (key, designed);
    }
}

bool PluginAudioProcessor::canGlideTo (const BandFilterBank::DesignKey& key) const noexcept
{
    // Mode and rate are the same here (applyPendingBank deals with those).
    const float seconds = (float) samplesSinceDesign / (float) std::max (key.sampleRate, 1);
    const float topStep = std::min (glideLargestTopStep, glideTopDbPerSecond * seconds);
    const float lowStep = std::min (glideLargestLowStep, glideLowPerSecond * seconds);

    return std::abs (key.top - liveKey.top) <= topStep && std::abs (key.low - liveKey.low) <= lowStep;
}

void PluginAudioProcessor::glideTo (const BandFilterBank::DesignKey& key,
                                    const BandFilterBank::CoefficientSet* designed) noexcept
{
    // Only the bands that run are designed here, at every step of a move; the
    // others are designed whenever the mode switches, before they run.
    bandFilters.setCoefficients (designFor (key, designed, BandFilterBank::firstBandFor (key.reverb)));
    liveKey = key;
    samplesSinceDesign = 0;
    makeUpGlide.setTarget (makeUpGain (key), key.sampleRate);
}

const BandFilterBank::CoefficientSet& PluginAudioProcessor::designFor (const BandFilterBank::DesignKey& key,
                                                                      const BandFilterBank::CoefficientSet* designed,
                                                                      int firstBand) noexcept
{
    if (designed != nullptr)
        return *designed;

    // Into storage kept for it: designing allocates nothing, and the sines
    // and cosines of the grid are kept per rate.
    audioThreadDesigner.design (key, transitionDesign, firstBand);
    return transitionDesign;
}

void PluginAudioProcessor::takeDesignAtOnce (const BandFilterBank::DesignKey& key,
                                             const BandFilterBank::CoefficientSet* designed, bool clearStates) noexcept
{
    crossfade.stop();
    hasLatchedKey = false;

    bandFilters.setCoefficients (designFor (key, designed));
    liveKey = key;
    samplesSinceDesign = 0;
    makeUpGlide.reset (makeUpGain (key));

    if (clearStates)
    {
        bandFilters.reset();
        outgoingBank.reset();
    }
}

void PluginAudioProcessor::startTransition (const BandFilterBank::DesignKey& key,
                                            const BandFilterBank::CoefficientSet* designed) noexcept
{
    const auto& coefficients = designFor (key, designed);

    outgoingBank = bandFilters;
    outgoingKey = liveKey;

    bandFilters.setCoefficients (coefficients);
    bandFilters.reset();
    liveKey = key;
    samplesSinceDesign = 0;
    // The fade carries the change of make-up gain from one chain to the other.
    makeUpGlide.reset (makeUpGain (key));

    crossfade.start (key.sampleRate);
}

//==============================================================================
void PluginAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    sampleRateHz.store (truncateSampleRate (sampleRate));

    // Hosts do send blocks larger than announced; processBlock splits them into
    // pieces of this size, so the buffer only needs a sane upper bound.
    const int drySize = juce::jlimit (1, 65536, maximumExpectedSamplesPerBlock);
    if (dryBuffer.getNumChannels() != 2 || dryBuffer.getNumSamples() != drySize)
        dryBuffer.setSize (2, drySize, false, false, false);
    if (outgoingBuffer.getNumChannels() != 2 || outgoingBuffer.getNumSamples() != drySize)
        outgoingBuffer.setSize (2, drySize, false, false, false);
    if (analyserFrames.getNumSamples() != drySize)
        analyserFrames.setSize (1, drySize, false, false, false);
    if (gainCurves.getNumSamples() != drySize)
        gainCurves.setSize (3, drySize, false, false, false);

    bandFilters.prepare (getTotalNumOutputChannels());
    outgoingBank.prepare (getTotalNumOutputChannels());

    for (auto& level : spectrumScope)
        level.store (0.0f);

    refreshSnapshots();
    updateParameters (true);

    // No block runs during preparation, so the new bank can be taken over now.
    applyPendingBank();

    // Playback starts at the settings, with nothing to glide from.
    const auto gains = currentGains();
    makeUpGlide.reset (gains.makeUp);
    mixGlide.reset (gains.mix);
    outputGlide.reset (gains.output);
    samplesSinceDesign = std::numeric_limits<int>::max() / 2;
    hasPlayedSincePreparation = false;
}

void PluginAudioProcessor::releaseResources() {}

void PluginAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    audioRunning.store (true);

    const int numChannels = buffer.getNumChannels();
    if (numChannels == 0)
        return;

    juce::ScopedNoDenormals noDenormals;

    refreshSnapshots();

    const int numSamples = buffer.getNumSamples();
    for (int channel = getTotalNumInputChannels(); channel < numChannels; ++channel)
        buffer.clear (channel, 0, numSamples);

    // A host that never told the processor its rate reads as 0 here; the
    // rate given to prepareToPlay then stays in force.
    if (const int hostRate = truncateSampleRate (getSampleRate()); hostRate > 0)
        sampleRateHz.store (hostRate);

    applyPendingBank();

    // Dry/Wet and Gain start moving at this block and glide to their values;
    // before the first sample since preparation there is nothing to glide from.
    const float mix = currentMidValue.load() / 100.0f;
    const float output = outputGainFor (currentGain.load());

    if (hasPlayedSincePreparation)
    {
        mixGlide.setTarget (mix, liveKey.sampleRate);
        outputGlide.setTarget (output, liveKey.sampleRate);
    }
    else
    {
        mixGlide.reset (mix);
        outputGlide.reset (output);
    }

    const int chunkSize = dryBuffer.getNumSamples();
    if (chunkSize == 0 || bandFilters.getNumChannels() == 0)
    {
        // Never prepared: there is nothing to filter with, so stay silent.
        buffer.clear();
        return;
    }

    for (int start = 0; start < numSamples; start += chunkSize)
        processChunk (buffer, start, std::min (chunkSize, numSamples - start));
}

void PluginAudioProcessor::processChunk (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept
{
    const int numChannels = std::min (buffer.getNumChannels(), 2);

    // Non-finite input would stay in the filter states for good; what is left
    // is the dry signal. Only the channels the block has are read later.
    for (int channel = 0; channel < numChannels; ++channel)
        SampleStage::takeInput (buffer.getWritePointer (channel, startSample), dryBuffer.getWritePointer (channel),
                                numSamples);

    samplesSinceDesign = std::min (samplesSinceDesign, std::numeric_limits<int>::max() / 2 - numSamples) + numSamples;
    hasPlayedSincePreparation = hasPlayedSincePreparation || numSamples > 0;

    for (int done = 0; done < numSamples;)
    {
        float* out[2] = { buffer.getWritePointer (0, startSample + done),
                          numChannels == 2 ? buffer.getWritePointer (1, startSample + done) : nullptr };
        const float* dry[2] = { dryBuffer.getReadPointer (0, done), dryBuffer.getReadPointer (1, done) };

        if (! crossfade.isRunning())
        {
            processSteadySegment (out, dry, numChannels, numSamples - done);
            break;
        }

        const int length = std::min (numSamples - done, crossfade.remaining());
        processTransitionSegment (out, dry, numChannels, length);
        done += length;

        crossfade.advance (length);

        if (! crossfade.isRunning() && hasLatchedKey)
        {
            // Automation that went on during the fade usually glides from here.
            hasLatchedKey = false;

            if (canGlideTo (latchedKey))
                glideTo (latchedKey, nullptr);
            else
                startTransition (latchedKey, nullptr);
        }
    }
}

SampleStage::Gains PluginAudioProcessor::currentGains() noexcept
{
    return { makeUpGain (liveKey), currentMidValue.load() / 100.0f, outputGainFor (currentGain.load()) };
}

float PluginAudioProcessor::outputGainFor (float decibels) noexcept
{
    // Converted again only when Gain moves.
    if (decibels != outputGainDecibels)
    {
        outputGainDecibels = decibels;
        outputGain = BandFilterBank::decibelsToGain (decibels);
    }

    return outputGain;
}

void PluginAudioProcessor::processSteadySegment (float* const* out, const float* const* dry,
                                                 int numChannels, int numSamples) noexcept
{
    const bool reverb = liveKey.reverb;

    const int firstBand = BandFilterBank::firstBandFor (reverb);
    bandFilters.process (out, numChannels, numSamples, firstBand);
    bandFilters.resetIfNonFinite (firstBand);

    float* frames = analyserFrames.getWritePointer (0);

    if (makeUpGlide.isGliding() || mixGlide.isGliding() || outputGlide.isGliding())
        SampleStage::mixGliding (reverb, fillGainCurves (numSamples), out, dry,
                                 numChannels, numSamples, frames);
    else
        SampleStage::mix (reverb, { makeUpGlide.getTarget(), mixGlide.getTarget(), outputGlide.getTarget() },
                          out, dry, numChannels, numSamples, frames);

    pushAnalyserSamples (numChannels == 2 ? frames : out[0], numSamples);
}

SampleStage::GainCurves PluginAudioProcessor::fillGainCurves (int numSamples) noexcept
{
    float* makeUp = gainCurves.getWritePointer (0);
    float* mix = gainCurves.getWritePointer (1);
    float* output = gainCurves.getWritePointer (2);

    makeUpGlide.fill (makeUp, numSamples);
    mixGlide.fill (mix, numSamples);
    outputGlide.fill (output, numSamples);

    return { makeUp, mix, output };
}

void PluginAudioProcessor::processTransitionSegment (float* const* out, const float* const* dry,
                                                     int numChannels, int numSamples) noexcept
{
    // Both designs share the mode; a switch of mode never fades.
    const bool reverb = liveKey.reverb;
    const int firstBand = BandFilterBank::firstBandFor (reverb);

    float* old[2] = { outgoingBuffer.getWritePointer (0), outgoingBuffer.getWritePointer (1) };
    for (int channel = 0; channel < numChannels; ++channel)
        std::copy (dry[channel], dry[channel] + numSamples, old[channel]);

    outgoingBank.process (old, numChannels, numSamples, firstBand);
    outgoingBank.resetIfNonFinite (firstBand);
    bandFilters.process (out, numChannels, numSamples, firstBand);
    bandFilters.resetIfNonFinite (firstBand);

    float* frames = analyserFrames.getWritePointer (0);

    SampleStage::crossfade (reverb, fillGainCurves (numSamples), makeUpGain (outgoingKey),
                            crossfade, out, old, dry, numChannels, numSamples, frames);
    pushAnalyserSamples (numChannels == 2 ? frames : out[0], numSamples);
}

//==============================================================================
void PluginAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    audioRunning.store (false);

    const auto state = parameterState.copyState();
    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void PluginAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (sizeInBytes <= 0)
        return;

    // A foreign, damaged or unreadable block changes nothing.
    auto restored = SavedStateReader::readBlock (data, (size_t) sizeInBytes, parameterState.state.getType());
    if (! restored.isValid())
        return;

    for (auto* p : getParameters())
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (parameter == nullptr)
            continue;

        const auto& id = parameter->getParameterID();
        const auto currentValue = parameter->convertFrom0to1 (parameter->getValue());
        bool mentioned = false;

        // The state object takes every child carrying a parameter's id, the
        // last one winning, so each of them is checked.
        for (auto child : restored)
        {
            if (child.getProperty ("id").toString() != id)
                continue;

            mentioned = mentioned || child.hasType ("PARAM");

            if (! child.hasProperty ("value"))
                continue;

            // The framework would read the text with a reader that is not
            // safe for any text, so it is handed the number instead. NaN or
            // infinity would reach the audio, and a value with damaged bytes
            // in it is no number at all: those keep the current value.
            const auto value = child.getProperty ("value");
            const auto text = value.toString();
            const auto number = value.isString() ? NumberText::read (text) : (double) value;
            const bool usable = std::isfinite ((float) number) && ! text.containsChar (SavedStateReader::replacementCharacter);
            child.setProperty ("value", usable ? number : (double) currentValue, nullptr);
        }

        // A parameter the block does not mention keeps its value; left alone,
        // the framework would reset it to its default.
        if (! mentioned)
            restored.appendChild (juce::ValueTree ("PARAM", { { "id", id }, { "value", currentValue } }), nullptr);
    }

    parameterState.replaceState (restored);
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new PluginAudioProcessor();
}
