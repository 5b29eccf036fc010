/*
 * Turns SDL events into a kept picture of keyboard and mouse that callers poll, and reads a game
 * controller directly. InputOpen registers an event watch that hands events to InputHandleEvent;
 * this updates the one state behind State(), from which IsKeyDown and ReadMouse answer. Presses
 * are latched apart from the held state, so a snapshot reads keys and mouse first and calls
 * ForgetShortPresses last. Pointer capture follows from two inputs, the game's wish and the
 * window's focus. TPadDevice owns its controller and needs InputOpen to have started the
 * controller subsystem.
 */
#include "platform/Input.h"

#include <SDL.h>

#include <algorithm>
#include <iterator>

#include "platform/KeyCodes.h"

namespace platform {
namespace {

// A default-constructed value is the closed state; InputClose relies on this to reset everything
// at once.
struct TInputState {
  bool open = false;
  bool padReady = false;
  // Indexed by virtual-key code. Index 0 stays false, because VirtualKeyOf returns 0 for unmapped
  // keys and InputHandleEvent drops that value.
  bool keys[256] = {};
  bool mouseButtons[5] = {};  // left, middle, right, X1, X2 in SDL's order
  // Went down since the game's last snapshot: a press let go again before
  // the game read it still counts as down for that one read.
  bool keysPressed[256] = {};
  bool mouseButtonsPressed[5] = {};
  bool mouseAcquired = false;
  // Movement and wheel add up over events until ReadMouse takes them or SetMouseAcquired discards
  // them; x and y are simply the latest position.
  int32_t dx = 0;
  int32_t dy = 0;
  int32_t wheel = 0;
  int32_t x = 0;
  int32_t y = 0;
  std::function<void(bool)> focusHandler;
  SDL_Cursor* moveCursor = nullptr;
  bool pointerWanted = false;  // the game asked for a captured pointer
  // Starts true so that a capture asked for before the first focus event takes effect at once.
  bool focused = true;
  bool pointerCaptured = false;
};

// Built on first use, and InputOpen keeps what is already there, so a focus handler may be set
// before input opens.
TInputState& State() {
  static TInputState state;
  return state;
}

// Down now, or pressed and let go since the last snapshot: a short click
// between two frames still counts for the next.
bool ButtonHeld(const TInputState& s, int32_t button) {
  return s.mouseButtons[button] || s.mouseButtonsPressed[button];
}

// Captures or frees the pointer as the wish and the focus say.
void ApplyPointerCapture() {
  TInputState& s = State();
  const bool capture = s.pointerWanted && s.focused;
  if (capture == s.pointerCaptured) {
    return;
  }
  // Recorded whether or not SDL can comply, so IsPointerCaptured reports the wanted mode even
  // without a video subsystem.
  s.pointerCaptured = capture;
  if (SDL_WasInit(SDL_INIT_VIDEO) != 0) {
    // Without a display that supports it (the offscreen driver) SDL refuses;
    // the game then still reads relative movement from the motion events.
    SDL_SetRelativeMouseMode(capture ? SDL_TRUE : SDL_FALSE);
  }
}

// SDL ignores the return value of a watch, so the 0 does not take the event out of the queue.
int SDLCALL WatchEvent(void* /*userdata*/, SDL_Event* event) {
  InputHandleEvent(*event);
  return 0;
}

void SetMouseButton(uint8_t button, bool down) {
  // SDL counts buttons from 1; the test keeps the index inside the five entries.
  if (button >= 1 && button <= 5) {
    State().mouseButtons[button - 1] = down;
    // Or-ing lets a release leave the latch set: down then up before a read gives mouseButtons
    // false but mouseButtonsPressed true, which ButtonHeld reports as down.
    State().mouseButtonsPressed[button - 1] |= down;
  }
}

}  // namespace

// Tries the symbol first, then the position. On a French layout the key at the US Q position sends
// 'a' and so becomes 'A'.
int32_t VirtualKeyOf(int32_t scancode, int32_t keySymbol) {
  if (keySymbol >= 'a' && keySymbol <= 'z') {
    return keySymbol - 'a' + 'A';
  }
  // Reached when the symbol is no Latin letter, as on a Cyrillic layout; the key then counts as
  // the letter a US keyboard has in that place.
  if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) {
    return 'A' + (scancode - SDL_SCANCODE_A);
  }
  // SDL orders digits 1 to 9 and then 0, on the main row and the keypad alike, so both zeros need
  // their own case in the switch.
  if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9) {
    return '1' + (scancode - SDL_SCANCODE_1);
  }
  if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F12) {
    return VK_F1 + (scancode - SDL_SCANCODE_F1);
  }
  // Keypad 5 gives 0x60 + 1 + 4 = 0x65.
  if (scancode >= SDL_SCANCODE_KP_1 && scancode <= SDL_SCANCODE_KP_9) {
    return VK_NUMPAD0 + 1 + (scancode - SDL_SCANCODE_KP_1);
  }
  switch (scancode) {
    case SDL_SCANCODE_0: return '0';
    case SDL_SCANCODE_KP_0: return VK_NUMPAD0;
    case SDL_SCANCODE_RETURN: return VK_RETURN;
    case SDL_SCANCODE_KP_ENTER: return VK_RETURN;
    case SDL_SCANCODE_ESCAPE: return VK_ESCAPE;
    case SDL_SCANCODE_BACKSPACE: return VK_BACK;
    case SDL_SCANCODE_TAB: return VK_TAB;
    case SDL_SCANCODE_SPACE: return VK_SPACE;
    case SDL_SCANCODE_MINUS: return VK_OEM_MINUS;
    case SDL_SCANCODE_EQUALS: return VK_OEM_PLUS;
    case SDL_SCANCODE_LEFTBRACKET: return VK_OEM_4;
    case SDL_SCANCODE_RIGHTBRACKET: return VK_OEM_6;
    case SDL_SCANCODE_BACKSLASH: return VK_OEM_5;
    case SDL_SCANCODE_SEMICOLON: return VK_OEM_1;
    case SDL_SCANCODE_APOSTROPHE: return VK_OEM_7;
    case SDL_SCANCODE_GRAVE: return VK_OEM_3;
    case SDL_SCANCODE_COMMA: return VK_OEM_COMMA;
    case SDL_SCANCODE_PERIOD: return VK_OEM_PERIOD;
    case SDL_SCANCODE_SLASH: return VK_OEM_2;
    case SDL_SCANCODE_CAPSLOCK: return VK_CAPITAL;
    case SDL_SCANCODE_PRINTSCREEN: return VK_SNAPSHOT;
    case SDL_SCANCODE_SCROLLLOCK: return VK_SCROLL;
    case SDL_SCANCODE_PAUSE: return VK_PAUSE;
    case SDL_SCANCODE_INSERT: return VK_INSERT;
    case SDL_SCANCODE_HOME: return VK_HOME;
    case SDL_SCANCODE_PAGEUP: return VK_PRIOR;
    case SDL_SCANCODE_DELETE: return VK_DELETE;
    case SDL_SCANCODE_END: return VK_END;
    case SDL_SCANCODE_PAGEDOWN: return VK_NEXT;
    case SDL_SCANCODE_RIGHT: return VK_RIGHT;
    case SDL_SCANCODE_LEFT: return VK_LEFT;
    case SDL_SCANCODE_DOWN: return VK_DOWN;
    case SDL_SCANCODE_UP: return VK_UP;
    case SDL_SCANCODE_NUMLOCKCLEAR: return VK_NUMLOCK;
    case SDL_SCANCODE_KP_DIVIDE: return VK_DIVIDE;
    case SDL_SCANCODE_KP_MULTIPLY: return VK_MULTIPLY;
    case SDL_SCANCODE_KP_MINUS: return VK_SUBTRACT;
    case SDL_SCANCODE_KP_PLUS: return VK_ADD;
    case SDL_SCANCODE_KP_PERIOD: return VK_DECIMAL;
    case SDL_SCANCODE_APPLICATION: return VK_APPS;
    case SDL_SCANCODE_LCTRL: return VK_LCONTROL;
    case SDL_SCANCODE_LSHIFT: return VK_LSHIFT;
    case SDL_SCANCODE_LALT: return VK_LMENU;
    case SDL_SCANCODE_LGUI: return VK_LWIN;
    case SDL_SCANCODE_RCTRL: return VK_RCONTROL;
    case SDL_SCANCODE_RSHIFT: return VK_RSHIFT;
    case SDL_SCANCODE_RALT: return VK_RMENU;
    case SDL_SCANCODE_RGUI: return VK_RWIN;
    default: return 0;
  }
}

bool InputOpen() {
  TInputState& s = State();
  if (s.open) {
    return true;
  }
  if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0) {
    return false;
  }
  // A failure here leaves keyboard and mouse working; TPadDevice::Open then returns false.
  s.padReady = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
  // Deleting first keeps one watch however often input opens.
  SDL_DelEventWatch(WatchEvent, nullptr);
  SDL_AddEventWatch(WatchEvent, nullptr);
  s.open = true;
  return true;
}

void InputClose() {
  TInputState& s = State();
  if (!s.open) {
    return;
  }
  s.pointerWanted = false;
  // With the wish cleared this frees a captured pointer, and it has to happen before the
  // subsystems are shut down.
  ApplyPointerCapture();
  s.focused = true;
  SDL_DelEventWatch(WatchEvent, nullptr);
  if (s.moveCursor != nullptr) {
    SDL_FreeCursor(s.moveCursor);
    s.moveCursor = nullptr;
  }
  // SDL counts subsystem starts, so only a start that succeeded may be matched by a quit.
  if (s.padReady) {
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  }
  SDL_QuitSubSystem(SDL_INIT_EVENTS);
  // Also drops the focus handler and unread input; the handler must be set again after reopening.
  s = TInputState{};
}

bool PadSubsystemReady() { return State().padReady; }

void InputHandleEvent(const SDL_Event& event) {
  TInputState& s = State();
  switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      const int32_t vk = VirtualKeyOf(event.key.keysym.scancode, event.key.keysym.sym);
      if (vk > 0 && vk < 256) {
        s.keys[vk] = event.type == SDL_KEYDOWN;
        s.keysPressed[vk] |= event.type == SDL_KEYDOWN;
      }
      break;
    }
    case SDL_MOUSEMOTION:
      s.x = event.motion.x;
      s.y = event.motion.y;
      // The position is followed even while unacquired; only relative movement is dropped.
      if (s.mouseAcquired) {
        s.dx += event.motion.xrel;
        s.dy += event.motion.yrel;
      }
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      SetMouseButton(event.button.button, event.type == SDL_MOUSEBUTTONDOWN);
      break;
    case SDL_MOUSEWHEEL:
      if (s.mouseAcquired) {
        // A flipped wheel reports reversed values, and negating them keeps forward positive: two
        // notches forward arrive as 2, or as -2 when flipped, and both add 240.
        const int32_t notches = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
        s.wheel += notches * 120;
      }
      break;
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED || event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
        // Focus is stored before capture is worked out again, and the handler runs last, so it
        // already sees the new IsPointerCaptured.
        s.focused = event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED;
        ApplyPointerCapture();
        if (s.focusHandler) {
          s.focusHandler(event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED);
        }
      }
      break;
    default:
      break;
  }
}

bool IsKeyDown(int32_t virtualKey) {
  const TInputState& s = State();
  const auto key = [&s](int32_t vk) { return s.keys[vk] || s.keysPressed[vk]; };
  const auto button = [&s](int32_t b) { return ButtonHeld(s, b); };
  switch (virtualKey) {
    case VK_LBUTTON: return button(0);
    // Windows numbers right before middle, SDL middle before right, hence index 2 here and 1 for
    // the middle button.
    case VK_RBUTTON: return button(2);
    case VK_MBUTTON: return button(1);
    case VK_XBUTTON1: return button(3);
    case VK_XBUTTON2: return button(4);
    // VirtualKeyOf yields only the left and right codes, so the general modifier codes have to be
    // put together here.
    case VK_SHIFT: return key(VK_LSHIFT) || key(VK_RSHIFT);
    case VK_CONTROL: return key(VK_LCONTROL) || key(VK_RCONTROL);
    case VK_MENU: return key(VK_LMENU) || key(VK_RMENU);
    // The range test comes first, so a code outside 0..255 gives false without touching the
    // arrays.
    default: return virtualKey >= 0 && virtualKey < 256 && key(virtualKey);
  }
}

// Clears the latches only; what is still held stays down through keys and mouseButtons.
void ForgetShortPresses() {
  TInputState& s = State();
  std::fill(std::begin(s.keysPressed), std::end(s.keysPressed), false);
  std::fill(std::begin(s.mouseButtonsPressed), std::end(s.mouseButtonsPressed), false);
}

void SetFocusHandler(std::function<void(bool active)> handler) { State().focusHandler = std::move(handler); }

void ShowSystemCursor(bool show) {
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
    return;
  }
  TInputState& s = State();
  if (show) {
    // Created once and reused until InputClose. If SDL cannot create it, the cursor already set is
    // shown instead.
    if (s.moveCursor == nullptr) {
      s.moveCursor = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_SIZEALL);
    }
    if (s.moveCursor != nullptr) {
      SDL_SetCursor(s.moveCursor);
    }
  }
  SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

void SetPointerCaptured(bool captured) {
  State().pointerWanted = captured;
  ApplyPointerCapture();
}

bool IsPointerCaptured() { return State().pointerCaptured; }

void SetMouseAcquired(bool acquired) {
  TInputState& s = State();
  s.mouseAcquired = acquired;
  // Runs on acquiring and releasing alike, so the first read afterwards starts from zero.
  s.dx = s.dy = s.wheel = 0;
}

// On false the reading is left untouched.
bool ReadMouse(TMouseReading& reading) {
  TInputState& s = State();
  if (!s.open || !s.mouseAcquired) {
    return false;
  }
  reading.buttons[0] = ButtonHeld(s, 0);
  reading.buttons[1] = ButtonHeld(s, 2);
  reading.buttons[2] = ButtonHeld(s, 1);
  reading.dx = s.dx;
  reading.dy = s.dy;
  reading.wheel = s.wheel;
  reading.x = s.x;
  reading.y = s.y;
  // A second read without new events gives zero movement. The button latches stay, because
  // IsKeyDown reads them too.
  s.dx = s.dy = s.wheel = 0;
  return true;
}

// ---- game pad ---------------------------------------------------------------

TPadDevice::~TPadDevice() { Close(); }

// Gives up any controller held before, skips joysticks SDL has no controller mapping for, and goes
// on to the next one when opening fails.
bool TPadDevice::Open() {
  Close();
  if (!State().padReady) {
    return false;
  }
  const int count = SDL_NumJoysticks();
  for (int i = 0; i < count && m_controller == nullptr; ++i) {
    if (SDL_IsGameController(i) == SDL_TRUE) {
      m_controller = SDL_GameControllerOpen(i);
    }
  }
  return m_controller != nullptr;
}

void TPadDevice::Close() {
  if (m_controller != nullptr) {
    SDL_GameControllerClose(m_controller);
    m_controller = nullptr;
  }
}

const char* TPadDevice::ProductName() const {
  const char* name = m_controller != nullptr ? SDL_GameControllerName(m_controller) : nullptr;
  return name != nullptr ? name : "";
}

// The range is -32768 to 32767. SDL reports triggers from 0 up, so a released trigger reads near
// the middle.
void TPadDevice::AxisRange(int32_t* minimum, int32_t* maximum) const {
  *minimum = SDL_JOYSTICK_AXIS_MIN;
  *maximum = SDL_JOYSTICK_AXIS_MAX;
}

// On false the reading is unchanged, and an unplugged controller stays open until Close.
bool TPadDevice::Read(TPadReading& reading) {
  if (m_controller == nullptr) {
    return false;
  }
  // Refreshes the state directly, so the values do not depend on the event queue being pumped
  // first.
  SDL_GameControllerUpdate();
  if (SDL_GameControllerGetAttached(m_controller) != SDL_TRUE) {
    return false;
  }
  // The joystick layout of a common two-stick pad: the left stick on X and Y,
  // the right stick on Z and Rz, the triggers on Rx and Ry; no sliders.
  static const SDL_GameControllerAxis kAxes[kPadAxes] = {
      SDL_CONTROLLER_AXIS_LEFTX,       SDL_CONTROLLER_AXIS_LEFTY,        SDL_CONTROLLER_AXIS_RIGHTX,
      SDL_CONTROLLER_AXIS_TRIGGERLEFT, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, SDL_CONTROLLER_AXIS_RIGHTY,
      SDL_CONTROLLER_AXIS_INVALID,     SDL_CONTROLLER_AXIS_INVALID};
  for (int32_t i = 0; i < kPadAxes; ++i) {
    // An absent slider rests at the middle of the range, like a centred one.
    reading.axes[i] = kAxes[i] == SDL_CONTROLLER_AXIS_INVALID ? 0 : SDL_GameControllerGetAxis(m_controller, kAxes[i]);
  }
  // The order fixes the button numbers: A is buttons[0], MISC1 is buttons[11].
  static const SDL_GameControllerButton kButtons[kPadButtons] = {
      SDL_CONTROLLER_BUTTON_A,         SDL_CONTROLLER_BUTTON_B,          SDL_CONTROLLER_BUTTON_X,
      SDL_CONTROLLER_BUTTON_Y,         SDL_CONTROLLER_BUTTON_LEFTSHOULDER, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
      SDL_CONTROLLER_BUTTON_BACK,      SDL_CONTROLLER_BUTTON_START,      SDL_CONTROLLER_BUTTON_LEFTSTICK,
      SDL_CONTROLLER_BUTTON_RIGHTSTICK, SDL_CONTROLLER_BUTTON_GUIDE,     SDL_CONTROLLER_BUTTON_MISC1};
  for (int32_t i = 0; i < kPadButtons; ++i) {
    reading.buttons[i] = SDL_GameControllerGetButton(m_controller, kButtons[i]) != 0;
  }
  const bool up = SDL_GameControllerGetButton(m_controller, SDL_CONTROLLER_BUTTON_DPAD_UP) != 0;
  const bool down = SDL_GameControllerGetButton(m_controller, SDL_CONTROLLER_BUTTON_DPAD_DOWN) != 0;
  const bool left = SDL_GameControllerGetButton(m_controller, SDL_CONTROLLER_BUTTON_DPAD_LEFT) != 0;
  const bool right = SDL_GameControllerGetButton(m_controller, SDL_CONTROLLER_BUTTON_DPAD_RIGHT) != 0;
  // The d-pad as a hat: eight directions, clockwise from up in hundredths of degrees.
  const int32_t vertical = (up ? 1 : 0) - (down ? 1 : 0);
  // Opposite directions cancel to 0. Up with right gives kPov[2][2] = 4500; nothing pressed gives
  // kPov[1][1] = -1.
  const int32_t horizontal = (right ? 1 : 0) - (left ? 1 : 0);
  static const int32_t kPov[3][3] = {// [vertical + 1][horizontal + 1]
                                     {22500, 18000, 13500},
                                     {27000, -1, 9000},
                                     {31500, 0, 4500}};
  reading.pov = kPov[vertical + 1][horizontal + 1];
  return true;
}

}  // namespace platform
