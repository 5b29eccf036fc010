#pragma once
// The game's one window, on SDL2. It carries the OpenGL context the device
// draws with. Alt+Enter toggles full screen and the system cursor stays
// hidden over the window (the game draws its own).
#include <cstdint>
#include <string>

namespace platform {

// What the window reports to the game while its events are pumped.
class TWindowListener {
 public:
  virtual ~TWindowListener() = default;
  // The player closed the window (the window manager's close).
  virtual void OnCloseRequested() {}
  // The window gained (true) or lost (false) the keyboard focus.
  virtual void OnFocusChanged(bool active) {}
};

// Opens the window with the title at the system's default position, client
// size width × height, in full screen or not. False, with the reason in
// `error`, when the size is not positive, when the video system or the window
// cannot be had, and when only SDL's offscreen or dummy driver is there
// unless SDL_VIDEODRIVER names it (a window nobody could see or close).
bool OpenWindow(const char* title, int32_t width, int32_t height, bool fullScreen, std::string* error);
void CloseWindow();

// The size in pixels of the display a window opens on (the first one); false
// when there is none OpenWindow would open a window on.
bool GetDisplaySize(int32_t* width, int32_t* height);
bool IsWindowOpen();

bool IsFullScreen();
void ToggleFullScreen();

// Handles every pending window event; returns false once the window has been
// asked to close (then and on every later call). The listener may be null.
bool PumpWindowEvents(TWindowListener* listener);

// A modal message box (with or without the window); false when none can be
// shown, as on a machine without a display.
bool ShowMessageBox(const char* caption, const char* message);

}  // namespace platform
