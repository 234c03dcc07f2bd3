// The program's icon on its windows: the pixmap hint FOX sets from FXTopWindow::setIcon, and
// the _NET_WM_ICON property (several sizes, ARGB) that task bars and docks read.
#pragma once

#include <fx.h>

#include <vector>

// _NET_WM_ICON data of one image appended to `cardinals`: width, height, then every pixel
// as 0xAARRGGBB, row by row.
void append_net_wm_icon(std::vector<unsigned long>& cardinals, const FXColor* pixels, int width, int height);

class WindowIcon {
 public:
  explicit WindowIcon(FXApp* app);
  ~WindowIcon();
  WindowIcon(const WindowIcon&) = delete;
  WindowIcon& operator=(const WindowIcon&) = delete;

  // The size FOX gives the window manager as the window's icon pixmap.
  FXIcon* large() const { return sizes_.back(); }
  // Sets _NET_WM_ICON on a created window.
  void applyTo(FXTopWindow* window) const;

 private:
  std::vector<FXIcon*> sizes_;  // smallest first
};
