#include "RunBenchmarks.h"

#include <juce_events/juce_events.h>

// The editor benchmark needs JUCE's message manager, so this main brings it
// up on the benchmark thread before running anything.
int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    return runBenchmarks (argc, argv);
}
