#include "app/window_icon.h"

#ifndef WIN32
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#endif

#include <FXPNGIcon.h>

#include "icons.h"

void append_net_wm_icon(std::vector<unsigned long>& cardinals, const FXColor* pixels, int width, int height) {
  cardinals.push_back(static_cast<unsigned long>(width));
  cardinals.push_back(static_cast<unsigned long>(height));
  for (int i = 0; i < width * height; ++i) {
    const FXColor c = pixels[i];
    cardinals.push_back(static_cast<unsigned long>(FXALPHAVAL(c)) << 24 | static_cast<unsigned long>(FXREDVAL(c)) << 16 |
                        static_cast<unsigned long>(FXGREENVAL(c)) << 8 | FXBLUEVAL(c));
  }
}

WindowIcon::WindowIcon(FXApp* app) {
  // IMAGE_KEEP: the pixels stay on the client after create(), for _NET_WM_ICON.
  for (const unsigned char* png : {kelvaro16, kelvaro32, kelvaro48})
    sizes_.push_back(new FXPNGIcon(app, png, 0, IMAGE_KEEP));
}

WindowIcon::~WindowIcon() {
  for (FXIcon* icon : sizes_) delete icon;
}

// Windows takes the icon FOX sets and the one of the program's resources; only X11 has a
// property for the other sizes.
void WindowIcon::applyTo(FXTopWindow* window) const {
#ifdef WIN32
  (void)window;
#else
  std::vector<unsigned long> cardinals;
  for (const FXIcon* icon : sizes_)
    append_net_wm_icon(cardinals, icon->getData(), icon->getWidth(), icon->getHeight());
  auto* display = static_cast<Display*>(window->getApp()->getDisplay());
  // Format 32 properties travel as arrays of long, whatever the width of long.
  XChangeProperty(display, window->id(), XInternAtom(display, "_NET_WM_ICON", False), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(cardinals.data()),
                  static_cast<int>(cardinals.size()));
#endif
}
