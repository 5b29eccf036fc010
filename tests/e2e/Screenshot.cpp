// Saves a window of the X display as a PNG: the screenshots the runs of the
// real program keep as artefacts.
// Usage: e2e_screenshot <window id> <file.png>
// platform/ first: Xlib's macros (None, Always) would break its enums.
#include "platform/Image.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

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
  const Window window = static_cast<Window>(std::strtoul(argv[1], nullptr, 0));
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display, window, &attributes) == 0) {
    std::fprintf(stderr, "no window %s\n", argv[1]);
    XCloseDisplay(display);
    return 1;
  }
  XImage* image = XGetImage(display, window, 0, 0, unsigned(attributes.width), unsigned(attributes.height), AllPlanes,
                            ZPixmap);
  if (image == nullptr) {
    std::fprintf(stderr, "cannot read window %s\n", argv[1]);
    XCloseDisplay(display);
    return 1;
  }
  std::vector<uint32_t> pixels(size_t(attributes.width) * size_t(attributes.height));
  for (int y = 0; y < attributes.height; ++y) {
    for (int x = 0; x < attributes.width; ++x) {
      pixels[size_t(y) * size_t(attributes.width) + size_t(x)] =
          0xff000000u | (uint32_t(XGetPixel(image, x, y)) & 0xffffffu);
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
