// Pictures of the real window for the manual and for looking at a layout: what the X server
// shows of a window, saved as PNG.
#pragma once

#include <fx.h>

#include <string>

// Raises the window, paints everything that waits to be painted, then saves the window's
// pixels; false when the window is not shown, shows nothing (one colour only) or the file
// cannot be written.
bool save_window_png(FXWindow* window, const std::string& path);

// Width and height from a PNG file's header; {0, 0} when it is not a PNG.
std::pair<int, int> png_size(const std::string& path);
