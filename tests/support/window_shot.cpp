#include "window_shot.h"

#include <FXPNGImage.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <fstream>
#include <vector>

namespace {

// The window's pixels as the X server shows them now; empty when it cannot be read.
std::vector<FXColor> window_pixels(FXWindow* window) {
  auto* display = static_cast<Display*>(window->getApp()->getDisplay());
  const int width = window->getWidth(), height = window->getHeight();
  XImage* image = XGetImage(display, static_cast<Window>(window->id()), 0, 0, width, height, AllPlanes, ZPixmap);
  if (!image) return {};
  std::vector<FXColor> pixels(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const unsigned long p = XGetPixel(image, x, y);
      pixels[static_cast<size_t>(y) * width + x] =
          FXRGB((p & image->red_mask) >> 16, (p & image->green_mask) >> 8, p & image->blue_mask);
    }
  XDestroyImage(image);
  return pixels;
}

bool all_one_colour(const std::vector<FXColor>& pixels) {
  return std::all_of(pixels.begin(), pixels.end(), [&](FXColor c) { return c == pixels.front(); });
}

}  // namespace

bool save_window_png(FXWindow* window, const std::string& path) {
  FXApp* app = window->getApp();
  if (!window->shown() || !window->id()) return false;
  // Another program's window (a test running beside this one on the same display) may cover
  // this one, and an X server without backing store shows nothing of a covered window: raise
  // it, and take the picture once the server has it painted (a window of one colour only is
  // not painted yet).
  window->raise();
  std::vector<FXColor> pixels;
  for (int attempt = 0; attempt < 50 && (pixels.empty() || all_one_colour(pixels)); ++attempt) {
    app->forceRefresh();
    app->refresh();
    app->runWhileEvents();
    app->repaint();
    app->flush(true);
    pixels = window_pixels(window);
  }
  if (pixels.empty() || all_one_colour(pixels)) return false;
  FXFileStream stream;
  if (!stream.open(path.c_str(), FXStreamSave)) return false;
  const bool saved = FX::fxsavePNG(stream, pixels.data(), window->getWidth(), window->getHeight());
  return stream.close() && saved;
}

std::pair<int, int> png_size(const std::string& path) {
  unsigned char header[24] = {};
  std::ifstream(path, std::ios::binary).read(reinterpret_cast<char*>(header), sizeof header);
  if (header[1] != 'P' || header[2] != 'N' || header[3] != 'G') return {0, 0};
  auto number = [&](int at) { return header[at] << 24 | header[at + 1] << 16 | header[at + 2] << 8 | header[at + 3]; };
  return {number(16), number(20)};
}
