/*
 * Reads the mouse, pad and keyboard and reduces them to per-frame actions through a fixed binding
 * table. Init creates the devices and hooks the window's focus changes, which acquire or release
 * them and clear the snapshot. Each Update moves the current snapshot to the previous one, polls
 * the devices, reads the key flags and sums every binding row into its action. ActionPressed
 * compares the two snapshots, so its answer holds until the next Update. TKeyboard stands apart
 * and asks the platform directly.
 */
#include "media/Input.h"

#include <cmath>
#include <cstring>

#include "core/Log.h"
#include "core/Memory.h"
#include "platform/Window.h"

namespace {

// Negative, so the index tests in Update pass over the slot.
constexpr int32 kNone = -1;

// The binding table: what makes each action. Rows without a user in the game
// are computed like the others.
const TActionBinding g_bindings[TInputSystem::kActionCount] = {
    // 0: turn (scaled by the turn sensitivity)
    {TGamePad::kAxisZ, 1.0f, TMouse::kDx, kNone, VK_RIGHT, kNone, VK_LEFT, kNone},
    {TGamePad::kAxisRz, 1.0f, TMouse::kDy, kNone, kNone, kNone, kNone, kNone},
    // 2: sideways
    {TGamePad::kAxisX, 1.0f, kNone, kNone, 'D', kNone, 'A', kNone},
    {kNone, 1.0f, kNone, kNone, 'E', kNone, 'C', kNone},
    // 4: forward; pushing the stick up gives a negative Y
    {TGamePad::kAxisY, -1.0f, kNone, kNone, 'W', VK_UP, 'S', VK_DOWN},
    {TGamePad::kAxisX, 1.0f, kNone, kNone, VK_RIGHT, kNone, VK_LEFT, kNone},
    {TGamePad::kAxisY, -1.0f, kNone, kNone, VK_UP, kNone, VK_DOWN, kNone},
    {kNone, 1.0f, kNone, kNone, VK_SPACE, VK_RETURN, kNone, kNone},
    // 8: accept and jump: any pad button, either mouse button, Space or Return
    {TGamePad::kButtonsHeld, 1.0f, TMouse::kLeft, TMouse::kRight, VK_SPACE, VK_RETURN, kNone, kNone},
    {kNone, 1.0f, kNone, kNone, 'P', kNone, kNone, kNone},
    // 10: cancel
    {kNone, 1.0f, kNone, kNone, VK_ESCAPE, kNone, kNone, kNone},
    // 11, 12: draw with the left and the right button
    {kNone, 1.0f, TMouse::kLeft, kNone, kNone, kNone, kNone, kNone},
    {kNone, 1.0f, TMouse::kRight, kNone, kNone, kNone, kNone, kNone},
    // 13: the trailer in kiosk mode
    {kNone, 1.0f, kNone, kNone, VK_F1, kNone, kNone, kNone},
};

}  // namespace

// ---- devices ------------------------------------------------------------------

void TInputDevice::Acquire() {
  if (m_found) {
    m_acquired = true;
  }
}

void TInputDevice::Unacquire() {
  if (m_found) {
    m_acquired = false;
  }
}

void TInputDevice::SetProductName(const char* name) {
  // strncpy writes no terminator when the name fills the space it is given, so the last byte is
  // set by hand. A null name becomes an empty one.
  std::strncpy(m_productName, name != nullptr ? name : "", sizeof(m_productName) - 1);
  m_productName[sizeof(m_productName) - 1] = '\0';
}

TMouse::TMouse() {
  // SDL always has a pointer; its events feed the input layer.
  m_found = true;
  SetProductName("Mouse");
}

void TMouse::Acquire() {
  TInputDevice::Acquire();
  platform::SetMouseAcquired(true);
  platform::ShowSystemCursor(false);
}

void TMouse::Unacquire() {
  TInputDevice::Unacquire();
  platform::SetMouseAcquired(false);
  platform::ShowSystemCursor(true);
}

void TMouse::Poll() {
  for (float& value : values) {
    value = 0.0f;
  }
  platform::TMouseReading reading;
  if (!m_found || !platform::ReadMouse(reading)) {
    return;
  }
  values[kLeft] = reading.buttons[0] ? 1.0f : 0.0f;
  values[kRight] = reading.buttons[1] ? 1.0f : 0.0f;
  values[kMiddle] = reading.buttons[2] ? 1.0f : 0.0f;
  // 40 counts at the default scale of 5 give 40 * 5 / 100 = 2.
  values[kDx] = static_cast<float>(reading.dx) * scale / 100.0f;
  values[kDy] = -static_cast<float>(reading.dy) * scale / 100.0f;
  values[kWheel] = static_cast<float>(reading.wheel) * scale / 100.0f;
  cursorX = reading.x;
  cursorY = reading.y;
}

TGamePad::TGamePad() {
  // The two early exits differ: a failed subsystem is reported, while a missing controller is
  // normal and passes silently. Both leave m_found false, which keeps Acquire and Poll from doing
  // anything.
  if (!platform::PadSubsystemReady()) {
    ShowErrorBox("Enum GamePad Devices failed!");
    return;
  }
  if (!m_device.Open()) {
    return;  // no controller: the pad stays inert
  }
  m_found = true;
  int32_t low = 0;
  int32_t high = 0;
  // The range is asked for once; Poll maps every later reading with it.
  m_device.AxisRange(&low, &high);
  rangeMin = static_cast<float>(low);
  rangeMax = static_cast<float>(high);
  SetProductName(m_device.ProductName());
}

void TGamePad::Unacquire() {
  TInputDevice::Unacquire();
  valid = false;
  for (float& value : values) {
    value = 0.0f;
  }
}

void TGamePad::Poll() {
  valid = false;
  platform::TPadReading reading;
  // An unacquired pad stops here, so the zeros written by Unacquire stay until the pad is acquired
  // again.
  if (!m_found || !m_acquired || !m_device.Read(reading)) {
    return;
  }
  valid = true;
  ComputeValues(reading, rangeMin, rangeMax, values);
}

void TGamePad::ComputeValues(const platform::TPadReading& reading, float rangeMin, float rangeMax,
                             float values[kValueCount]) {
  // Maps the raw range onto -1..1. With -1000..1000, a raw 500 gives 2 * 1500 / 2000 - 1 = 0.5,
  // and a raw 100 gives 0.1, which the dead zone turns into 0. Values outside the dead zone are
  // not rescaled, so an axis jumps from 0 to about 0.2.
  const float span = rangeMax - rangeMin;
  for (int32 i = 0; i < platform::kPadAxes; ++i) {
    float v = 0.0f;
    if (span != 0.0f) {
      v = 2.0f * (static_cast<float>(reading.axes[i]) - rangeMin) / span - 1.0f;
    }
    // The axes fill consecutive slots from kAxisX, so kAxisX + platform::kPadAxes must not exceed
    // kValueCount.
    values[kAxisX + i] = std::fabs(v) < kDeadZone ? 0.0f : v;
  }
  float held = 0.0f;
  for (int32 i = 0; i < kButtonCount; ++i) {
    values[i] = reading.buttons[i] ? 1.0f : 0.0f;
    held += values[i];
  }
  // A count rather than a flag: an action bound to it reads 3 while three buttons are held.
  values[kButtonsHeld] = held;
  // The hat angle is in hundredths of a degree, clockwise from up. Diagonals set two flags, so
  // 4500 is both up and right; a value outside the eight directions sets none.
  const int32 pov = reading.pov;
  values[kPovUp] = (pov == 0 || pov == 4500 || pov == 31500) ? 1.0f : 0.0f;
  values[kPovRight] = (pov == 4500 || pov == 9000 || pov == 13500) ? 1.0f : 0.0f;
  values[kPovDown] = (pov == 13500 || pov == 18000 || pov == 22500) ? 1.0f : 0.0f;
  values[kPovLeft] = (pov == 22500 || pov == 27000 || pov == 31500) ? 1.0f : 0.0f;
}

// ---- input system ---------------------------------------------------------------

TInputSystem& TInputSystem::Instance() {
  static TInputSystem instance;
  return instance;
}

TInputSystem::~TInputSystem() { DeleteDevices(); }

const TActionBinding& TInputSystem::GetBinding(int32 action) {
  // A bad index gets row 0, so the returned reference is always to a real row.
  if (!Check(action >= 0 && action < kActionCount)) {
    return g_bindings[0];
  }
  return g_bindings[action];
}

bool TInputSystem::Init(float sensitivity, bool gamePadEnabled) {
  turnSensitivity = sensitivity;
  if (!platform::IsWindowOpen()) {
    ShowErrorBox("Can't initialize the Input System without an active window!");
    return false;
  }
  if (!platform::InputOpen()) {
    return false;
  }
  ClearSnapshot();
  // Frees the devices of an earlier Init that was not followed by Close.
  DeleteDevices();
  m_mouse = new TMouse();
  if (gamePadEnabled) {
    m_gamePad = new TGamePad();
  }
  // The window's focus changes take and release the devices.
  platform::SetFocusHandler([this](bool active) { SetAcquired(active); });
  // Must be set before AcquireAll, because SetAcquired does nothing until it is.
  initialised = true;
  AcquireAll();
  return true;
}

void TInputSystem::Close() {
  // Comes first, while initialised is still true and the devices exist; otherwise the mouse would
  // not be released and the system cursor would stay hidden.
  UnacquireAll();
  initialised = false;
  DeleteDevices();
  // The handler holds this object's pointer, so it is removed when the input system closes.
  platform::SetFocusHandler(nullptr);
  platform::InputClose();
}

// The pointers are nulled because this runs from Init, Close and the destructor, and deleting null
// does nothing.
void TInputSystem::DeleteDevices() {
  delete m_mouse;
  m_mouse = nullptr;
  delete m_gamePad;
  m_gamePad = nullptr;
}

void TInputSystem::ClearSnapshot() {
  std::memset(actions, 0, sizeof(actions));
  std::memset(previousActions, 0, sizeof(previousActions));
  std::memset(keys, 0, sizeof(keys));
  std::memset(previousKeys, 0, sizeof(previousKeys));
}

void TInputSystem::AcquireAll() { SetAcquired(true); }

void TInputSystem::UnacquireAll() { SetAcquired(false); }

void TInputSystem::SetAcquired(bool acquired) {
  if (!initialised) {
    return;
  }
  // Keeps input from before the change from lingering. The previous values are cleared too, so
  // whatever is down at the next Update counts as newly pressed.
  ClearSnapshot();
  auto apply = [acquired](TInputDevice* device) {
    if (device == nullptr) {
      return;
    }
    if (acquired) {
      device->Acquire();
    } else {
      device->Unacquire();
    }
  };
  apply(m_mouse);
  apply(m_gamePad);
}

bool TInputSystem::ActionPressed(int32 i) const {
  if (!Check(i >= 0 && i < kActionCount)) {
    return false;
  }
  // Looks at the summed value, not at single keys: with D and A both down the sideways action is 0
  // and does not count as pressed.
  return actions[i] != 0.0f && previousActions[i] == 0.0f;
}

void TInputSystem::Update() {
  // The old values must be saved before anything is polled, or a press could not be told from a
  // hold.
  std::memcpy(previousActions, actions, sizeof(actions));
  std::memset(actions, 0, sizeof(actions));
  std::memcpy(previousKeys, keys, sizeof(keys));

  if (m_mouse != nullptr) {
    m_mouse->Poll();
  }
  if (m_gamePad != nullptr) {
    m_gamePad->Poll();
  }
  for (int32 code = 0; code < kKeyCount; ++code) {
    keys[code] = platform::IsKeyDown(code) ? 1 : 0;
  }
  // A press already let go has now been seen once.
  platform::ForgetShortPresses();
  // Reads the flags just stored, so actions and keys agree within a frame. The lower bound rejects
  // kNone.
  auto down = [this](int32 key) { return key >= 0 && key < kKeyCount && keys[key] != 0; };
  for (int32 i = 0; i < kActionCount; ++i) {
    const TActionBinding& row = g_bindings[i];
    // The sources add up and the sum is not clamped. For action 4, a stick pushed fully up gives
    // -1 * -1 = 1, and W adds 1 more, making 2. W and the up arrow together still add only 1.
    float value = 0.0f;
    if (m_mouse != nullptr && row.mouseA >= 0) {
      value += m_mouse->values[row.mouseA];
    }
    if (m_mouse != nullptr && row.mouseB >= 0) {
      value += m_mouse->values[row.mouseB];
    }
    if (m_gamePad != nullptr && row.padIndex >= 0) {
      value += m_gamePad->values[row.padIndex] * row.padScale;
    }
    if (down(row.keyPlusA) || down(row.keyPlusB)) {
      value += 1.0f;
    }
    if (down(row.keyMinusA) || down(row.keyMinusB)) {
      value -= 1.0f;
    }
    actions[i] = value;
  }
  // Scales the whole sum, arrow keys included. A sensitivity of 0 therefore keeps this action at
  // 0, and it never counts as pressed.
  actions[0] *= turnSensitivity;
}

// ---- developer keys -------------------------------------------------------------

TKeyboard& TKeyboard::Instance() {
  static TKeyboard instance;
  return instance;
}

bool TKeyboard::IsKeyDown(int32 character) {
  // Letter keys are numbered by their capitals, so 'w' (119) becomes 'W' (87).
  int32 key = character;
  if (key >= 'a' && key <= 'z') {
    key -= 'a' - 'A';
  }
  // The key indexes both 256-entry tables below, so the range is checked after the case change.
  if (!Check(key >= 0 && key < 256)) {
    return false;
  }
  const bool down = platform::IsKeyDown(key);
  keyDown[key] = down;
  keyState[key] = down ? 1 : 0;
  return down;
}
