#include "BundleModule.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>

namespace
{
    [[noreturn]] void fail (const std::string& what)
    {
        std::fprintf (stderr, "vst3 fuzzer: %s\n", what.c_str());
        std::exit (2);
    }
}

BundleModule::BundleModule (const std::string& moduleFile)
{
    auto* handle = dlopen (moduleFile.c_str(), RTLD_NOW | RTLD_LOCAL);

    if (handle == nullptr)
        fail ("cannot load " + moduleFile + ": " + dlerror());

    using EntryFunction = bool (*) (void*);
    using FactoryFunction = Steinberg::IPluginFactory* (*)();

    auto entry = reinterpret_cast<EntryFunction> (dlsym (handle, "ModuleEntry"));
    auto getFactory = reinterpret_cast<FactoryFunction> (dlsym (handle, "GetPluginFactory"));

    if (entry == nullptr || getFactory == nullptr || ! entry (handle))
        fail ("the module does not enter or has no factory");

    factory = getFactory();

    if (factory == nullptr)
        fail ("GetPluginFactory returned nothing");

    for (Steinberg::int32 i = 0; i < factory->countClasses(); ++i)
    {
        Steinberg::PClassInfo info {};

        if (factory->getClassInfo (i, &info) == Steinberg::kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
        {
            std::memcpy (componentClass, info.cid, sizeof (Steinberg::TUID));
            return;
        }
    }

    fail ("the factory has no audio component");
}
