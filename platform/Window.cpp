#include "platform/Window.h"

#include <SDL2/SDL.h>

#include <string>

#include "platform/SdlWindow.h"

namespace platform {
namespace {

SDL_Window* g_window = nullptr;
bool g_closeRequested = false;

// True when SDL_VIDEODRIVER names the driver (it may hold a comma-separated list).
bool IsDriverRequested(const char* driver) {
  const char* requested = SDL_getenv("SDL_VIDEODRIVER");
  if (requested == nullptr) {
    return false;
  }
  const std::string list = std::string(",") + requested + ",";
  return list.find(std::string(",") + driver + ",") != std::string::npos;
}

// Starts SDL's video system on a driver that shows what it draws. Without a
// display SDL falls back to drivers that draw where nobody can see or close
// the window; only a run that asks for them (the tests) gets them.
bool InitVideo(std::string* error) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    *error = std::string("SDL video failed: ") + SDL_GetError();
    return false;
  }
  const char* driver = SDL_GetCurrentVideoDriver();
  for (const char* hidden : {"offscreen", "dummy"}) {
    if (driver != nullptr && std::string(driver) == hidden && !IsDriverRequested(hidden)) {
      *error = std::string("no display to open a window on (SDL found only its ") + hidden +
               " video driver; is DISPLAY or WAYLAND_DISPLAY set?)";
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
      return false;
    }
  }
  return true;
}

}  // namespace

SDL_Window* GetSdlWindow() { return g_window; }

bool OpenWindow(const char* title, int32_t width, int32_t height, bool fullScreen, std::string* error) {
  if (g_window != nullptr) {
    return true;
  }
  if (width <= 0 || height <= 0) {
    *error = "the window size " + std::to_string(width) + " x " + std::to_string(height) + " is wrong";
    return false;
  }
  if (!InitVideo(error)) {
    return false;
  }
  // The device asks for exactly this context; the attributes must be in
  // place before the window exists.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  // The device draws its frames straight into the window's framebuffer when
  // the sizes agree, so it needs the back buffer's depth and stencil. The
  // back buffer is X8R8G8B8: no alpha, so the window is opaque on a
  // compositing desktop without a pass over every pixel to make it so.
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);

  uint32_t flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
  if (fullScreen) {
    flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  }
  g_window = SDL_CreateWindow(title, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height, flags);
  if (g_window == nullptr) {
    *error = std::string("SDL_CreateWindow failed: ") + SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return false;
  }
  SDL_ShowCursor(SDL_DISABLE);
  g_closeRequested = false;
  return true;
}

bool GetDisplaySize(int32_t* width, int32_t* height) {
  std::string error;
  if (!InitVideo(&error)) {
    return false;
  }
  SDL_DisplayMode mode;
  const bool found = SDL_GetDesktopDisplayMode(0, &mode) == 0 && mode.w > 0 && mode.h > 0;
  if (found) {
    *width = mode.w;
    *height = mode.h;
  }
  // The video subsystem stays up for the window that follows: SDL's X11
  // driver, shut down and started again in one process, can come back as
  // the offscreen driver.
  return found;
}

void CloseWindow() {
  if (g_window == nullptr) {
    return;
  }
  SDL_DestroyWindow(g_window);
  g_window = nullptr;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool IsWindowOpen() { return g_window != nullptr; }

bool IsFullScreen() {
  return g_window != nullptr && (SDL_GetWindowFlags(g_window) & SDL_WINDOW_FULLSCREEN) != 0;
}

void ToggleFullScreen() {
  if (g_window == nullptr) {
    return;
  }
  SDL_SetWindowFullscreen(g_window, IsFullScreen() ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

bool PumpWindowEvents(TWindowListener* listener) {
  if (g_window == nullptr) {
    return false;
  }
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    switch (event.type) {
      case SDL_QUIT:
        g_closeRequested = true;
        if (listener != nullptr) {
          listener->OnCloseRequested();
        }
        break;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
          g_closeRequested = true;
          if (listener != nullptr) {
            listener->OnCloseRequested();
          }
        } else if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED && listener != nullptr) {
          listener->OnFocusChanged(true);
        } else if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST && listener != nullptr) {
          listener->OnFocusChanged(false);
        }
        break;
      case SDL_KEYDOWN:
        if (event.key.keysym.scancode == SDL_SCANCODE_RETURN && (event.key.keysym.mod & KMOD_ALT) != 0 &&
            event.key.repeat == 0) {
          ToggleFullScreen();
        }
        break;
      default:
        break;
    }
  }
  return !g_closeRequested;
}

bool ShowMessageBox(const char* caption, const char* message) {
  return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption, message, g_window) == 0;
}

}  // namespace platform
