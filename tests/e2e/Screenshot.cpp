// Saves what a window shows as a PNG, as a player's screenshot would.
// Usage: e2e_screenshot <window id, or root for the whole screen> <file.png>
// The game's image writer comes before X11, whose macros (None among them)
// would otherwise rewrite its names.
#include "platform/Image.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <window id> <file.png>\n", argv[0]);
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "no X display\n");
    return 1;
  }
  const Window window = std::string(argv[1]) == "root" ? DefaultRootWindow(display)
                                                       : static_cast<Window>(std::strtoul(argv[1], nullptr, 0));
  XWindowAttributes attributes = {};
  if (XGetWindowAttributes(display, window, &attributes) == 0) {
    std::fprintf(stderr, "no window %s\n", argv[1]);
    XCloseDisplay(display);
    return 1;
  }
  XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                            static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  if (image == nullptr) {
    std::fprintf(stderr, "cannot read window %s\n", argv[1]);
    XCloseDisplay(display);
    return 1;
  }
  std::vector<uint32_t> pixels(static_cast<size_t>(attributes.width) * static_cast<size_t>(attributes.height));
  for (int y = 0; y < attributes.height; ++y) {
    for (int x = 0; x < attributes.width; ++x) {
      const unsigned long p = XGetPixel(image, x, y);
      const uint32_t r = static_cast<uint32_t>((p & image->red_mask) >> 16) & 0xffu;
      const uint32_t g = static_cast<uint32_t>((p & image->green_mask) >> 8) & 0xffu;
      const uint32_t b = static_cast<uint32_t>(p & image->blue_mask) & 0xffu;
      pixels[static_cast<size_t>(y) * static_cast<size_t>(attributes.width) + static_cast<size_t>(x)] =
          0xff000000u | (r << 16) | (g << 8) | b;
    }
  }
  XDestroyImage(image);
  XCloseDisplay(display);
  std::string error;
  if (!platform::WritePngFile(argv[2], platform::TGpuFormat::ARGB8, attributes.width, attributes.height, pixels.data(),
                              &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  return 0;
}
