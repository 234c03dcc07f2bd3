#include "window_shot.h"

#include <FXPNGImage.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <fstream>
#include <vector>

bool save_window_png(FXWindow* window, const std::string& path) {
  FXApp* app = window->getApp();
  app->forceRefresh();
  app->refresh();
  app->runWhileEvents();
  app->repaint();
  app->flush(true);
  if (!window->shown() || !window->id()) return false;
  auto* display = static_cast<Display*>(app->getDisplay());
  const int width = window->getWidth(), height = window->getHeight();
  XImage* image = XGetImage(display, static_cast<Window>(window->id()), 0, 0, width, height, AllPlanes, ZPixmap);
  if (!image) return false;
  std::vector<FXColor> pixels(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const unsigned long p = XGetPixel(image, x, y);
      pixels[static_cast<size_t>(y) * width + x] =
          FXRGB((p & image->red_mask) >> 16, (p & image->green_mask) >> 8, p & image->blue_mask);
    }
  XDestroyImage(image);
  FXFileStream stream;
  if (!stream.open(path.c_str(), FXStreamSave)) return false;
  const bool saved = FX::fxsavePNG(stream, pixels.data(), width, height);
  return stream.close() && saved;
}

std::pair<int, int> png_size(const std::string& path) {
  unsigned char header[24] = {};
  std::ifstream(path, std::ios::binary).read(reinterpret_cast<char*>(header), sizeof header);
  if (header[1] != 'P' || header[2] != 'N' || header[3] != 'G') return {0, 0};
  auto number = [&](int at) { return header[at] << 24 | header[at + 1] << 16 | header[at + 2] << 8 | header[at + 3]; };
  return {number(16), number(20)};
}
