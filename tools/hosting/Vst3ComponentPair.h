#pragma once

#include "Vst3InterfacePtr.h"

#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>

#include <juce_core/juce_core.h>

namespace Steinberg
{
    class IPluginFactory;
}

/**
    The component of a factory's first audio-module class and its controller,
    created, initialised with the host's context and connected to each other,
    as a host does it. On destruction they are disconnected, terminated and
    released, in that order.

    The host context must outlive the pair.
*/
class Vst3ComponentPair
{
public:
    Vst3ComponentPair (Steinberg::IPluginFactory& factory, Steinberg::FUnknown* hostContext);
    ~Vst3ComponentPair();

    /** Whether both halves were created, initialised and connected. */
    const juce::Result& getCreateResult() const noexcept { return createResult; }

    Steinberg::Vst::IComponent* getComponent() const noexcept { return component.get(); }
    Steinberg::Vst::IEditController* getController() const noexcept { return controller.get(); }

private:
    juce::Result create (Steinberg::IPluginFactory& factory, Steinberg::FUnknown* hostContext);

    Vst3InterfacePtr<Steinberg::Vst::IComponent> component;
    Vst3InterfacePtr<Steinberg::Vst::IEditController> controller;
    Vst3InterfacePtr<Steinberg::Vst::IConnectionPoint> componentConnection, controllerConnection;
    bool componentInitialised = false, controllerInitialised = false;
    juce::Result createResult { juce::Result::ok() };

    JUCE_DECLARE_NON_COPYABLE (Vst3ComponentPair)
};
