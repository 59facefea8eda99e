#include "Vst3Session.h"

#include <cstdio>
#include <cstdlib>

// libFuzzer target for the plug-in as a host reaches it: the built VST3
// bundle's module, loaded and driven through its interfaces. The replay
// executable compiles this same file with a main of its own.

namespace
{
    const BundleModule& bundleModule()
    {
        static const auto* module = new BundleModule (VESPERLINE_FUZZ_MODULE);
        return *module;
    }

    void stopOn (const std::string& problem)
    {
        if (problem.empty())
            return;

        std::fprintf (stderr, "vst3 fuzzer: %s\n", problem.c_str());
        std::abort();
    }
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // Loaded before fuzzing starts, so that libFuzzer counts the module's
    // coverage from the first input on.
    bundleModule();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    FuzzedDataProvider provider (data, size);
    Vst3Session session (bundleModule());
    stopOn (session.run (provider));
    return 0;
}

/** A saved block, restored as it is through the component and the controller. */
void replaySavedState (const uint8_t* data, size_t size)
{
    Vst3Session session (bundleModule());
    stopOn (session.restoreState (data, size));
}
