#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <jack/jack.h>

#include <atomic>

/**
    A JACK client with two output and two input ports: once started it plays
    a stereo signal from its outputs and records its inputs, from the same
    period on and for as many samples as its recording holds.
*/
class JackTestClient
{
public:
    /** Connects to the server JACK_DEFAULT_SERVER names (never starts one). */
    explicit JackTestClient (const char* name);
    ~JackTestClient();

    bool isOpen() const noexcept { return client != nullptr; }
    jack_client_t* getClient() const noexcept { return client; }

    juce::String getOutputPortName (int channel) const;
    juce::String getInputPortName (int channel) const;

    /** Plays signal (silence after it) and records numSamplesToRecord
        samples, starting with the next period. */
    void start (const juce::AudioBuffer<float>& signal, int numSamplesToRecord);

    bool hasFinished() const noexcept { return finished.load (std::memory_order_acquire); }

    /** What was recorded; valid once hasFinished. */
    const juce::AudioBuffer<float>& getRecording() const noexcept { return recording; }

private:
    static int process (jack_nframes_t numFrames, void* self);

    jack_client_t* client = nullptr;
    // Registered before activation, read by JACK's thread: atomic, because
    // what orders the two lies inside libjack, out of ThreadSanitizer's sight.
    std::atomic<jack_port_t*> outputs[2] {}, inputs[2] {};

    juce::AudioBuffer<float> playing, recording;
    int position = 0;
    std::atomic<bool> running { false }, finished { false };

    JUCE_DECLARE_NON_COPYABLE (JackTestClient)
};
