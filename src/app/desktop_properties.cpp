#include "app/desktop_properties.h"

#ifndef WIN32
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <unistd.h>
#endif

// Windows takes the title from FOX and knows each window's process itself.
void set_desktop_properties(FXTopWindow* window) {
#ifdef WIN32
  (void)window;
#else
  auto* display = static_cast<Display*>(window->getApp()->getDisplay());
  const FXString title = window->getTitle();
  XChangeProperty(display, window->id(), XInternAtom(display, "_NET_WM_NAME", False),
                  XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(title.text()), title.length());
  // Format 32 properties travel as arrays of long, whatever the width of long.
  const long pid = static_cast<long>(getpid());
  XChangeProperty(display, window->id(), XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
#endif
}
