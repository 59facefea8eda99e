#include "X11HostSetup.h"

// The plug-in and its editor open the display on threads of their own; Xlib
// has to be made thread-safe, and tolerant of a bare X server's missing
// window-manager atoms, before anything else touches it.
static const bool x11Prepared = (X11HostSetup::prepare(), true);
