#include "Lv2TestSupport.h"

#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>

namespace
{
    /** The children of a window we own (asking about our own window never
        raises an X error, whatever happened to the plug-in's). */
    std::vector<Window> childrenOf (Display* display, Window window)
    {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        std::vector<Window> result;

        if (XQueryTree (display, window, &root, &parent, &children, &count) != 0)
        {
            result.assign (children, children + count);
            XFree (children);
        }

        return result;
    }

    struct HostResize
    {
        int width = 0, height = 0;

        static int resize (LV2UI_Feature_Handle handle, int width, int height)
        {
            auto* self = static_cast<HostResize*> (handle);
            self->width = width;
            self->height = height;
            return 0;
        }
    };
}

// The way a native X11 host (jalv, Carla) shows an X11UI: the UI binary named
// by lilv, its descriptor, a parent window of the host's, instance access to
// the running plug-in, and the idle interface pumped from the host's loop.
TEST (Lv2Editor, OpensAtItsSizeInTheHostsWindowAndClosesAgain)
{
    auto plugin = loadLv2();
    ASSERT_TRUE (plugin->getLoadResult().wasOk());

    Display* display = XOpenDisplay (nullptr);
    ASSERT_NE (display, nullptr) << "no X display (run under xvfb-run)";

    const auto screen = DefaultScreen (display);
    const Window hostWindow = XCreateSimpleWindow (display, RootWindow (display, screen), 0, 0, 800, 700, 0,
                                                   BlackPixel (display, screen), BlackPixel (display, screen));
    XMapWindow (display, hostWindow);
    XSync (display, False);

    auto* world = plugin->getWorld();
    auto* x11UiClass = lilv_new_uri (world, LV2_UI__X11UI);
    auto* uis = lilv_plugin_get_uis (plugin->getPlugin());
    const LilvUI* ui = nullptr;

    LILV_FOREACH (uis, i, uis)
        if (lilv_ui_is_a (lilv_uis_get (uis, i), x11UiClass))
            ui = lilv_uis_get (uis, i);

    lilv_node_free (x11UiClass);
    ASSERT_NE (ui, nullptr) << "no X11 UI";

    char* binaryPath = lilv_file_uri_parse (lilv_node_as_uri (lilv_ui_get_binary_uri (ui)), nullptr);
    char* bundlePath = lilv_file_uri_parse (lilv_node_as_uri (lilv_ui_get_bundle_uri (ui)), nullptr);
    const juce::String uiUri (lilv_node_as_uri (lilv_ui_get_uri (ui)));

    void* library = dlopen (binaryPath, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (library, nullptr) << dlerror();
    auto* descriptors = reinterpret_cast<LV2UI_DescriptorFunction> (dlsym (library, "lv2ui_descriptor"));
    ASSERT_NE (descriptors, nullptr);

    const LV2UI_Descriptor* descriptor = nullptr;

    for (uint32_t i = 0; descriptors (i) != nullptr; ++i)
        if (uiUri == descriptors (i)->URI)
            descriptor = descriptors (i);

    ASSERT_NE (descriptor, nullptr) << "the UI binary has no descriptor for " << uiUri;

    HostResize hostResize;
    LV2UI_Resize resize { &hostResize, HostResize::resize };
    const LV2_Feature parentFeature { LV2_UI__parent, reinterpret_cast<void*> (hostWindow) };
    const LV2_Feature instanceFeature { LV2_INSTANCE_ACCESS_URI, lilv_instance_get_handle (plugin->getInstance()) };
    const LV2_Feature resizeFeature { LV2_UI__resize, &resize };
    const LV2_Feature idleFeature { LV2_UI__idleInterface, nullptr };
    const LV2_Feature mapFeature { LV2_URID__map, plugin->getUridMap().getMapFeatureData() };
    const LV2_Feature* features[] = { &parentFeature, &instanceFeature, &resizeFeature, &idleFeature, &mapFeature, nullptr };

    LV2UI_Widget widget = nullptr;
    const auto write = [] (LV2UI_Controller, uint32_t, uint32_t, uint32_t, const void*) {};
    auto* handle = descriptor->instantiate (descriptor, Lv2Plugin::vesperlineUri, bundlePath, write, nullptr, &widget, features);
    ASSERT_NE (handle, nullptr);
    ASSERT_NE (widget, nullptr);

    const auto* idle = static_cast<const LV2UI_Idle_Interface*> (descriptor->extension_data (LV2_UI__idleInterface));
    ASSERT_NE (idle, nullptr);

    const auto editorWindow = (Window) reinterpret_cast<uintptr_t> (widget);
    XWindowAttributes attributes {};
    const auto deadline = juce::Time::getMillisecondCounter() + 10000;

    // The host's loop: idle calls until the editor's window shows.
    for (;;)
    {
        EXPECT_EQ (idle->idle (handle), 0);
        XSync (display, False);
        XGetWindowAttributes (display, editorWindow, &attributes);

        if (attributes.map_state == IsViewable || juce::Time::getMillisecondCounter() > deadline)
            break;

        juce::Thread::sleep (20);
    }

    EXPECT_EQ (attributes.map_state, IsViewable);
    EXPECT_EQ (attributes.width, 580);
    EXPECT_EQ (attributes.height, 520);
    EXPECT_EQ (hostResize.width, 580);
    EXPECT_EQ (hostResize.height, 520);

    const auto children = childrenOf (display, hostWindow);
    EXPECT_NE (std::find (children.begin(), children.end(), editorWindow), children.end())
        << "the editor's window is not inside the host's window";

    // Some frames of the running editor before it closes.
    for (int i = 0; i < 10; ++i)
    {
        idle->idle (handle);
        juce::Thread::sleep (20);
    }

    descriptor->cleanup (handle);
    XSync (display, False);
    EXPECT_TRUE (childrenOf (display, hostWindow).empty()) << "the editor's window outlived the UI";

    // The plug-in runs on after its editor has gone.
    juce::AudioBuffer<float> block (2, 512);
    block.clear();
    plugin->process (block, 512);

    dlclose (library);
    lilv_free (binaryPath);
    lilv_free (bundlePath);
    XDestroyWindow (display, hostWindow);
    XCloseDisplay (display);
}
