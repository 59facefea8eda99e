/*
 * Helpers for tests that run the built host tool on files: a temporary folder removed with its
 * contents when it goes out of scope, writing a buffer as a 32-bit float WAV, reading a WAV back
 * together with its format details, and launching the tool with given arguments through
 * runCommand.
 */
#pragma once

#include "CommandRun.h"

#include <juce_audio_formats/juce_audio_formats.h>

/** A scratch folder, deleted with everything in it. */
struct ScratchFolder
{
    ScratchFolder()
    {
        folder.createDirectory();
    }

    ~ScratchFolder()
    {
        folder.deleteRecursively();
    }

    juce::File operator/ (const char* name) const { return folder.getChildFile (name); }

    juce::StringArray listNames() const
    {
        juce::StringArray names;

        for (auto& file : folder.findChildFiles (juce::File::findFilesAndDirectories, false))
            names.add (file.getFileName());

        /* Sorting gives a fixed order, so a list of names can be compared directly with an
           expected one. */
        names.sort (false);
        return names;
    }

    /* The name is one not yet taken in the temp directory, so two scratch folders never share a
       path; this member is initialised before the constructor body creates the folder. */
    const juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                  .getNonexistentChildFile ("vesperline-host-test", "", false);
};

inline void writeFloatWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate)
{
    /* JUCE's FileOutputStream writes after any existing contents, so the old file is removed
       first. */
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (stream.get(), sampleRate,
                                                                                            (unsigned int) audio.getNumChannels(),
                                                                                            32, {}, 0));
    jassert (writer != nullptr);
    /* On success the writer owns the stream, so the unique_ptr must let go to avoid a second
       delete; the writer closes the stream and finishes the header when it is destroyed at the end
       of this function. */
    stream.release();
    writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

struct WavContents
{
    juce::AudioBuffer<float> audio;
    double sampleRate = 0.0;
    unsigned int bitsPerSample = 0;
    bool isFloat = false;
};

inline WavContents readWav (const juce::File& file)
{
    WavContents contents;
    std::unique_ptr<juce::AudioFormatReader> reader (juce::WavAudioFormat().createReaderFor (new juce::FileInputStream (file), true));

    /* An unreadable file yields empty audio and a sample rate of 0, which a test can check. */
    if (reader == nullptr)
        return contents;

    contents.audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    /* Reads every sample of every channel into the buffer sized above. */
    reader->read (&contents.audio, 0, (int) reader->lengthInSamples, 0, true, true);
    contents.sampleRate = reader->sampleRate;
    contents.bitsPerSample = reader->bitsPerSample;
    contents.isFloat = reader->usesFloatingPointData;
    return contents;
}

/** Runs the built vesperline-host with these arguments. */
inline CommandRun runHostTool (const juce::StringArray& arguments)
{
    juce::StringArray command { VESPERLINE_HOST_TOOL };
    command.addArray (arguments);
    return runCommand (command);
}
