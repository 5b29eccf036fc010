#pragma once
// Input: the mouse, an optional game pad and the keyboard, turned once a
// frame into one snapshot of 14 game actions and 256 key flags, each with its
// value from the frame before, so any code can ask whether an action is held
// (non-zero) or was just pressed.
//
// Actions come from a fixed binding table that mixes mouse values, pad values
// and keys (see Input.cpp). Keys are numbered by the Windows virtual-key
// codes of platform/KeyCodes.h. TKeyboard is the small separate table of the
// developer keys that code tests directly.
//
// Game thread only; focus changes arrive on it too, while events are pumped.
#include "core/Types.h"
#include "platform/Input.h"
#include "platform/KeyCodes.h"

// Base of the two devices. A device that was not found stays inert: acquire,
// unacquire and poll do nothing and its values stay zero.
class TInputDevice {
 public:
  TInputDevice() = default;
  virtual ~TInputDevice() = default;
  TInputDevice(const TInputDevice&) = delete;
  TInputDevice& operator=(const TInputDevice&) = delete;

  virtual void Acquire();
  virtual void Unacquire();
  virtual void Poll() {}

  bool IsAcquired() const { return m_acquired; }
  bool IsFound() const { return m_found; }
  // The device's product name, at most 255 characters.
  const char* GetProductName() const { return m_productName; }

 protected:
  void SetProductName(const char* name);

  bool m_acquired = false;
  bool m_found = false;
  char m_productName[256] = {};
};

class TMouse : public TInputDevice {
 public:
  // Indexes of values, as the binding table names them.
  enum { kLeft = 0, kRight = 1, kMiddle = 2, kDx = 3, kDy = 4, kWheel = 5, kValueCount = 6 };

  TMouse();

  // Hides the system cursor while the game has the mouse and shows the
  // four-way arrow when it lets go.
  void Acquire() override;
  void Unacquire() override;
  // Buttons are 1 or 0; dx, dy (up positive) and the wheel are the counts
  // since the last poll × scale / 100. A failed read (unacquired) leaves the
  // values zero and the cursor where it was.
  void Poll() override;

  float scale = 5.0f;
  float values[kValueCount] = {};
  // The pointer in the window's client pixels.
  int32 cursorX = 0;
  int32 cursorY = 0;
};

class TGamePad : public TInputDevice {
 public:
  // Indexes of values: 0-11 buttons 1-12, 12 how many of them are held,
  // 13-16 the hat up, down, left, right, 17-24 the axes X, Y, Z, Rx, Ry, Rz,
  // slider 0, slider 1 in -1..1.
  enum {
    kButtonCount = 12,
    kButtonsHeld = 12,
    kPovUp = 13,
    kPovDown = 14,
    kPovLeft = 15,
    kPovRight = 16,
    kAxisX = 17,
    kAxisY = 18,
    kAxisZ = 19,
    kAxisRx = 20,
    kAxisRy = 21,
    kAxisRz = 22,
    kValueCount = 25
  };
  // Axis values nearer the middle than this read 0.
  static constexpr float kDeadZone = 0.2f;

  // Opens the first game controller; reports when controllers cannot be
  // listed at all. Without one the pad stays inert.
  TGamePad();

  // Letting go of the pad also releases what it last read, so a stick held
  // at that moment does not keep acting while the window is inactive.
  void Unacquire() override;
  // Reads the controller; a failed read keeps the values as they are.
  void Poll() override;

  // Turns one raw reading into values. An empty axis range reads as centred.
  static void ComputeValues(const platform::TPadReading& reading, float rangeMin, float rangeMax,
                            float values[kValueCount]);

  bool valid = false;  // the last read succeeded
  float rangeMin = -1000.0f;
  float rangeMax = 1000.0f;
  float values[kValueCount] = {};

 private:
  platform::TPadDevice m_device;
};

// One row of the binding table.
struct TActionBinding {
  int32 padIndex;      // pad value, -1 none
  float padScale;
  int32 mouseA;        // mouse values, -1 none
  int32 mouseB;
  int32 keyPlusA;      // virtual keys adding 1 (either counts once), -1 none
  int32 keyPlusB;
  int32 keyMinusA;     // virtual keys taking 1 away
  int32 keyMinusB;
};

class TInputSystem {
 public:
  static constexpr int32 kActionCount = 14;
  static constexpr int32 kKeyCount = 256;

  static TInputSystem& Instance();

  // Opens the devices for the game's window: the mouse, and the first game
  // controller when gamePadEnabled. False without a window (reported) or when
  // input cannot start.
  bool Init(float turnSensitivity, bool gamePadEnabled);
  // Lets go of the devices and deletes them ("Closing Input").
  void Close();

  // Once a frame, at its start: the new snapshot.
  void Update();
  // actions[i] is non-zero now and was zero in the previous snapshot.
  bool ActionPressed(int32 i) const;

  // When initialised: clear keys, actions and their previous values, then
  // acquire (or let go of) the mouse and the pad. Called when the window
  // gains and loses the focus.
  void AcquireAll();
  void UnacquireAll();

  // While a level is played the pointer is captured and only its movement
  // turns the camera; everywhere else it is the absolute pointer. Losing the
  // window's focus frees it until the focus returns.
  void SetPointerCaptured(bool captured) { platform::SetPointerCaptured(captured); }
  bool IsPointerCaptured() const { return platform::IsPointerCaptured(); }
  TMouse* GetMouse() const { return m_mouse; }
  TGamePad* GetGamePad() const { return m_gamePad; }

  static const TActionBinding& GetBinding(int32 action);

  // Read directly by their users: non-zero means held.
  bool initialised = false;
  float actions[kActionCount] = {};
  float previousActions[kActionCount] = {};
  uint8 keys[kKeyCount] = {};
  uint8 previousKeys[kKeyCount] = {};
  float turnSensitivity = 1.0f;

 private:
  TInputSystem() = default;
  ~TInputSystem();
  TInputSystem(const TInputSystem&) = delete;
  TInputSystem& operator=(const TInputSystem&) = delete;

  void ClearSnapshot();
  // AcquireAll (true) or UnacquireAll (false).
  void SetAcquired(bool acquired);
  void DeleteDevices();

  TMouse* m_mouse = nullptr;
  TGamePad* m_gamePad = nullptr;
};

// The developer keys: each test reads the key's state at that moment and
// records it.
class TKeyboard {
 public:
  static TKeyboard& Instance();

  // Whether the key of the character (its upper-case form, or a virtual-key
  // code such as VK_SHIFT) is down now.
  bool IsKeyDown(int32 character);

  bool debugMode = true;
  bool keyDown[256] = {};
  int32 keyState[256] = {};

 private:
  TKeyboard() = default;
};
