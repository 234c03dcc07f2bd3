// What desktops read from a top-level window besides what FOX sets: the title as UTF-8
// (_NET_WM_NAME; FOX's WM_NAME is typed STRING, which means Latin-1, so "®" came out
// garbled), the process that owns the window (_NET_WM_PID) and the icon in several sizes
// (_NET_WM_ICON). These are X11 properties; on Windows both functions do nothing.
#pragma once

#include <fx.h>

#include <vector>

// Sets the name and the process on a created window, the name from the window's title.
void set_desktop_properties(FXTopWindow* window);

// Sets _NET_WM_ICON on a created window (see append_net_wm_icon).
void set_desktop_icon(FXTopWindow* window, const std::vector<unsigned long>& cardinals);
