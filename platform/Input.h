#pragma once
// Keyboard, mouse and game pad on SDL2, in the game's own terms.
//
// Key and mouse state is kept from the events SDL delivers (a watch sees
// every event as it is queued, whoever pumps the queue), so events that tests
// push without a display count like real ones. Keys are reported under the
// Windows virtual-key numbers of platform/KeyCodes.h. The game pad is the
// first game controller SDL knows, read the way the game reads a classic PC
// joystick: raw axes in one range, twelve buttons and a POV hat.
//
// Game thread only.
#include <cstdint>
#include <functional>

union SDL_Event;
struct _SDL_GameController;

namespace platform {

// Starts SDL's event and game controller subsystems and begins watching
// events. False when SDL's events cannot start; the controller subsystem may
// fail on its own (PadSubsystemReady then says so).
bool InputOpen();
void InputClose();
bool PadSubsystemReady();

// Feeds one event into the kept state. The watch does this for every queued
// event; it is public for a window that filters events before they queue.
void InputHandleEvent(const SDL_Event& event);

// Down state of a virtual-key code 0..255 as the key events left it; codes 1,
// 2, 4, 5 and 6 are the mouse buttons, 0x10-0x12 either Shift, Ctrl or Alt.
// A key or button that went down since the last ForgetShortPresses is down
// even when it was let go again: on a slow machine a quick press falls
// between two frames, and would be lost otherwise.
bool IsKeyDown(int32_t virtualKey);
// Ends the grace of the presses already let go; the game's input snapshot
// calls it once it has read the keys and the mouse (ReadMouse's buttons keep
// such presses too).
void ForgetShortPresses();

// Called when the window gains (true) or loses (false) the input focus.
void SetFocusHandler(std::function<void(bool active)> handler);

// Shows the system cursor as the four-way move arrow, or hides it.
void ShowSystemCursor(bool show);

// ---- mouse ----------------------------------------------------------------

struct TMouseReading {
  bool buttons[3] = {};  // left, right, middle
  // Movement since the previous read, in mouse counts; the wheel in the
  // Windows unit of 120 a notch, forward positive.
  int32_t dx = 0;
  int32_t dy = 0;
  int32_t wheel = 0;
  // The pointer in the window's client pixels.
  int32_t x = 0;
  int32_t y = 0;
};

// While a level is played the game turns by mouse movement alone: the
// pointer is captured (hidden, held by the window, never stopped at its
// edge). Everywhere else (menus, the command center, the sketch pad) it is
// the ordinary absolute pointer. The wish is kept across focus changes: the
// pointer is given back while the window has no focus and captured again
// when the focus returns.
void SetPointerCaptured(bool captured);
// Whether the pointer is captured now: asked for, and the window has focus.
bool IsPointerCaptured();

// Takes what the mouse did since the last read. Movement that happens while
// the mouse is not acquired is dropped, as an unacquired device reports none.
void SetMouseAcquired(bool acquired);
bool ReadMouse(TMouseReading& reading);

// ---- game pad ---------------------------------------------------------------

constexpr int32_t kPadAxes = 8;      // X, Y, Z, Rx, Ry, Rz, slider 0, slider 1
constexpr int32_t kPadButtons = 12;  // buttons 1..12

struct TPadReading {
  int32_t axes[kPadAxes] = {};
  bool buttons[kPadButtons] = {};
  // The POV hat in hundredths of degrees clockwise from up; -1 when centred.
  int32_t pov = -1;
};

class TPadDevice {
 public:
  TPadDevice() = default;
  ~TPadDevice();
  TPadDevice(const TPadDevice&) = delete;
  TPadDevice& operator=(const TPadDevice&) = delete;

  // Opens the first game controller; false when there is none.
  bool Open();
  void Close();
  bool IsOpen() const { return m_controller != nullptr; }

  const char* ProductName() const;
  // The raw range every axis reports.
  void AxisRange(int32_t* minimum, int32_t* maximum) const;

  // Brings SDL's controller state up to date and reads it; false when the
  // controller is gone.
  bool Read(TPadReading& reading);

 private:
  _SDL_GameController* m_controller = nullptr;
};

}  // namespace platform
