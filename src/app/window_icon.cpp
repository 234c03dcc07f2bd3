/*
 * Loads the program icon in three sizes from embedded PNG data and turns them into the
 * _NET_WM_ICON property. The constructor owns the images, and applyTo packs them one after another
 * into a single array of cardinals that it passes to set_desktop_icon.
 */
#include "app/window_icon.h"

#include <FXPNGIcon.h>

#include "app/desktop_properties.h"
#include "icons.h"

void append_net_wm_icon(std::vector<unsigned long>& cardinals, const FXColor* pixels, int width, int height) {
  cardinals.push_back(static_cast<unsigned long>(width));
  cardinals.push_back(static_cast<unsigned long>(height));
  // Each pixel gets its own unsigned long, as Xlib takes 32-bit property data; opaque red gives
  // 0xFFFF0000.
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

void WindowIcon::applyTo(FXTopWindow* window) const {
  std::vector<unsigned long> cardinals;
  for (const FXIcon* icon : sizes_)
    append_net_wm_icon(cardinals, icon->getData(), icon->getWidth(), icon->getHeight());
  set_desktop_icon(window, cardinals);
}
