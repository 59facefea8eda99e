#pragma once

#include "BundleModule.h"
#include "HostObjects.h"

#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstmessage.h>

#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <string>
#include <vector>

/**
    One component and controller from the bundle's factory, connected as a
    host connects them, driven through the VST3 interfaces by calls the
    fuzzer's data chooses: states for the component and the controller,
    parameter values, processing setups, bus arrangements, activation and
    processing in any order, and process calls with any block shape,
    parameter-change queues and buffers a host may pass.

    What must hold for any sequence: no crash or sanitizer report (the
    sanitizers see to that), no hang (libFuzzer's timeout), finite output
    whenever the bypass parameter was left alone, and parameter values the
    controller reports inside [0, 1].
*/
class Vst3Session
{
public:
    explicit Vst3Session (const BundleModule& module);
    ~Vst3Session();

    /** Runs the calls the data describes; an empty string, or what broke. */
    std::string run (FuzzedDataProvider& data);

    /** Restores a saved block, as it is, through IComponent::setState and
        IEditController::setComponentState, then processes a block. */
    std::string restoreState (const void* data, size_t size);

private:
    std::string setComponentState (FuzzedDataProvider&);
    std::string setControllerState (FuzzedDataProvider&);
    std::string setParameter (FuzzedDataProvider&);
    std::string setupProcessing (FuzzedDataProvider&);
    std::string setBusArrangements (FuzzedDataProvider&);
    std::string activateBus (FuzzedDataProvider&);
    std::string process (FuzzedDataProvider&);
    std::string askController (FuzzedDataProvider&);
    std::string roundTripState (FuzzedDataProvider&);

    std::vector<char> damagedOwnState (FuzzedDataProvider&);
    std::string checkParameters();
    void fillParameterChanges (FuzzedDataProvider&, FuzzHost::ParameterChanges&, int numSamples);
    Steinberg::Vst::ParamID pickParameter (FuzzedDataProvider&);

    FuzzHost::HostApplication host;
    FuzzHost::ComponentHandler handler;

    Steinberg::Vst::IComponent* component = nullptr;
    Steinberg::Vst::IAudioProcessor* processor = nullptr;
    Steinberg::Vst::IEditController* controller = nullptr;
    Steinberg::Vst::IConnectionPoint* componentConnection = nullptr;
    Steinberg::Vst::IConnectionPoint* controllerConnection = nullptr;

    std::vector<Steinberg::Vst::ParamID> parameterIds;
    Steinberg::Vst::ParamID bypassId = 0;
    bool hasBypass = false;

    // What the host has told the plug-in so far.
    int announcedMaximum = 0;
    Steinberg::int32 sampleSize = Steinberg::Vst::kSample32;
    bool active = false, processing = false;
    std::array<bool, 4> outputBusActive { true, true, true, true };

    // The bypass passes input through untouched, non-finite samples included;
    // once anything may have switched it on, output is not checked.
    bool bypassMayBeOn = false;
};
