#include "app/desktop_properties.h"

#ifndef WIN32
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <unistd.h>
#endif

#ifdef WIN32

// Windows takes the title and the icon from FOX and the program's resources, and knows each
// window's process itself.
void set_desktop_properties(FXTopWindow*) {}
void set_desktop_icon(FXTopWindow*, const std::vector<unsigned long>&) {}

#else

namespace {

// Format 32 properties travel as arrays of long, whatever the width of long.
void set_cardinals(FXTopWindow* window, const char* name, const unsigned long* values, int count) {
  auto* display = static_cast<Display*>(window->getApp()->getDisplay());
  XChangeProperty(display, window->id(), XInternAtom(display, name, False), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(values), count);
}

}  // namespace

void set_desktop_properties(FXTopWindow* window) {
  auto* display = static_cast<Display*>(window->getApp()->getDisplay());
  const FXString title = window->getTitle();
  XChangeProperty(display, window->id(), XInternAtom(display, "_NET_WM_NAME", False),
                  XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(title.text()), title.length());
  const unsigned long pid = static_cast<unsigned long>(getpid());
  set_cardinals(window, "_NET_WM_PID", &pid, 1);
}

void set_desktop_icon(FXTopWindow* window, const std::vector<unsigned long>& cardinals) {
  set_cardinals(window, "_NET_WM_ICON", cardinals.data(), static_cast<int>(cardinals.size()));
}

#endif
