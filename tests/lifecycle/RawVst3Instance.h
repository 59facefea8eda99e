#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace Steinberg
{
    class IPluginFactory;
}

/**
    One component and controller made by a bundle's factory and driven through
    the VST3 interfaces alone, the way a host other than JUCE's drives them:
    initialised, connected, set up at 48 kHz for blocks of up to 256 samples,
    activated and processing. On destruction it is taken down in a host's
    order (processing off, inactive, disconnected, terminated, released).

    Everything happens on the thread that made it; several instances may live
    on several threads at once.
*/
class RawVst3Instance
{
public:
    explicit RawVst3Instance (Steinberg::IPluginFactory& factory);
    ~RawVst3Instance();

    const juce::Result& getCreateResult() const noexcept;

    static constexpr int maximumBlockSize = 256;

    /** Processes blocks of noise while every parameter of the plug-in moves
        (parameter changes inside the blocks and through the controller);
        false if any output sample was not finite. */
    bool playWithMovingParameters (int numBlocks, juce::Random& random);

    /** The component's state out and back into the component and the
        controller, as a host saves and reopens a project; false if the
        component did not take it. */
    bool roundTripState();

private:
    struct Impl;
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE (RawVst3Instance)
};
