// Linked into the test programs of the sanitizer build only.
//
// SDL loads the GL driver and D-Bus while a window opens and unloads them
// when it closes. The few bytes they keep for ever are then reported at exit
// from a module that is gone, so no suppression can name it. Loading them
// once more, never to be unloaded, keeps their names in the leak reports;
// the suppression file (LeakSuppressions.txt) lists them.
#include <dlfcn.h>

namespace {

const bool g_kept = [] {
  const char* const libraries[] = {
      "libGLX_mesa.so.0", "libEGL_mesa.so.0", "libglapi.so.0", "libdbus-1.so.3",
      "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", "/usr/lib/x86_64-linux-gnu/dri/kms_swrast_dri.so",
  };
  for (const char* library : libraries) {
    // A library that is missing is simply not used by this machine's SDL.
    dlopen(library, RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
  }
  return true;
}();

}  // namespace
