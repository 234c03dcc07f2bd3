// What desktops read from a top-level window besides what FOX sets: the title as UTF-8
// (_NET_WM_NAME; FOX's WM_NAME is typed STRING, which means Latin-1, so "®" came out
// garbled) and the process that owns the window (_NET_WM_PID).
#pragma once

#include <fx.h>

// Sets both on a created window, the name from the window's title.
void set_desktop_properties(FXTopWindow* window);
