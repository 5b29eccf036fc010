// Saves what a window shows as a PNG, for the end-to-end runs' artefacts.
// Usage: e2e_screenshot <window id> <file.png>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

// Copies a window's pixels from the X server into a packed RGB buffer, top row first, and writes
// that as the PNG. The exit status is 2 for a wrong argument count, 1 for a failed step and 0 once
// the picture is written.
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
  // Base 0 takes decimal as well as 0x-prefixed ids: "0x1f" gives 31.
  const Window window = static_cast<Window>(std::strtoul(argv[1], nullptr, 0));
  XWindowAttributes attributes = {};
  if (XGetWindowAttributes(display, window, &attributes) == 0) {
    std::fprintf(stderr, "no such window\n");
    return 1;
  }
  XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                            static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  if (image == nullptr) {
    std::fprintf(stderr, "cannot read the window\n");
    return 1;
  }
  const int width = attributes.width;
  const int height = attributes.height;
  std::vector<unsigned char> rgb(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const unsigned long pixel = XGetPixel(image, x, y);
      unsigned char* out = &rgb[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3];
      // The shifts fit masks of 0xff0000, 0xff00 and 0xff: pixel 0x336699 becomes 0x33, 0x66,
      // 0x99.
      out[0] = static_cast<unsigned char>((pixel & image->red_mask) >> 16);
      out[1] = static_cast<unsigned char>((pixel & image->green_mask) >> 8);
      out[2] = static_cast<unsigned char>(pixel & image->blue_mask);
    }
  }
  // This frees the pixel data too, so the copy into rgb has to come first.
  XDestroyImage(image);
  XCloseDisplay(display);
  return stbi_write_png(argv[2], width, height, 3, rgb.data(), width * 3) != 0 ? 0 : 1;
}
