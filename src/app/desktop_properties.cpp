#include "app/desktop_properties.h"

#ifdef _WIN32

// Windows shows the title FOX gives the window itself and knows the window's process.
void set_desktop_properties(FXTopWindow*) {}

#else

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <unistd.h>

void set_desktop_properties(FXTopWindow* window) {
  auto* display = static_cast<Display*>(window->getApp()->getDisplay());
  const FXString title = window->getTitle();
  XChangeProperty(display, window->id(), XInternAtom(display, "_NET_WM_NAME", False),
                  XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(title.text()), title.length());
  // Format 32 properties travel as arrays of long, whatever the width of long.
  const long pid = static_cast<long>(getpid());
  XChangeProperty(display, window->id(), XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
}

#endif
