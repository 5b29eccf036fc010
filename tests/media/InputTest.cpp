// The input snapshot: actions from the binding table, pressed edges, and the
// release of every device when the window loses the focus. Events are pushed
// into SDL as a player's keyboard and mouse would deliver them, and a virtual
// game controller serves as the pad.
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Log.h"
#include "media/Input.h"
#include "platform/Window.h"
#include "support/SdlEvents.h"

namespace {

using namespace sdlevents;

class InputSystemTest : public ::testing::Test {
 protected:
  // The order matters: the window must be open before Init, and the virtual pad must be attached
  // and opened by then too. A failed ASSERT ends SetUp early, and TearDown still runs.
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(platform::OpenWindow("input", 320, 240, false, &error)) << error;
    // The sink captures this fixture, so TearDown has to remove it before the fixture is
    // destroyed.
    SetErrorSink([this](const char*, const char* message) { m_errors.push_back(message); });
    // The offscreen window never has the keyboard focus, and SDL ignores
    // controllers of an application without it unless told otherwise.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    // The controller has to be there before the input system looks for one.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0);
    // Returns the device index, or a negative number on failure. The index is used to open the pad
    // here and to detach it in TearDown.
    m_padIndex = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                           SDL_CONTROLLER_BUTTON_MAX, 0);
    ASSERT_GE(m_padIndex, 0);
    m_joystick = SDL_JoystickOpen(m_padIndex);
    // Triggers rest at the bottom of the raw range.
    Axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, -32768);
    // A raw value of 0 would be a trigger pulled halfway, not one at rest.
    Axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -32768);
    ASSERT_TRUE(Input().Init(1.0f, true));
  }

  // Undoes SetUp from the inside out: the input system lets go of its devices before the pad is
  // detached and the window closes. Flushing the queue keeps events left over from one test out of
  // the next.
  void TearDown() override {
    Input().Close();
    SDL_JoystickClose(m_joystick);
    SDL_JoystickDetachVirtual(m_padIndex);
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    platform::CloseWindow();
    SetErrorSink(nullptr);
  }

  // One instance serves all the tests, so its state outlives a fixture; each Init is paired with a
  // Close for that reason.
  static TInputSystem& Input() { return TInputSystem::Instance(); }
  // SDL stores the value and applies it at its next joystick update, so a change shows up in the
  // input system only after that.
  void Axis(SDL_GameControllerAxis axis, int16_t value) { SDL_JoystickSetVirtualAxis(m_joystick, axis, value); }
  void Button(SDL_GameControllerButton button, bool down) {
    SDL_JoystickSetVirtualButton(m_joystick, button, down ? SDL_PRESSED : SDL_RELEASED);
  }

  int m_padIndex = -1;
  SDL_Joystick* m_joystick = nullptr;
  std::vector<std::string> m_errors;
};

TEST_F(InputSystemTest, FindsTheControllerAndTheMouse) {
  ASSERT_NE(Input().GetGamePad(), nullptr);
  EXPECT_TRUE(Input().GetGamePad()->IsFound());
  EXPECT_TRUE(Input().GetGamePad()->IsAcquired());
  // The range is that of a signed 16-bit SDL axis, so the raw values the tests set reach both ends
  // of it.
  EXPECT_EQ(Input().GetGamePad()->rangeMin, -32768.0f);
  EXPECT_EQ(Input().GetGamePad()->rangeMax, 32767.0f);
  ASSERT_NE(Input().GetMouse(), nullptr);
  EXPECT_TRUE(Input().GetMouse()->IsAcquired());
  EXPECT_TRUE(m_errors.empty());
}

// What the player does in one frame, and the action that must result.
struct TBindingCase {
  const char* what;
  std::vector<SDL_Scancode> keys;
  // Relative motion, where one unit is worth 5 / 100: 20 gives 1.0, and -40 upwards gives 2.0
  // because the vertical sign is turned round.
  int mouseDx = 0;
  int mouseDy = 0;
  std::vector<uint8_t> mouseButtons;
  std::vector<std::pair<SDL_GameControllerAxis, int16_t>> padAxes;
  std::vector<SDL_GameControllerButton> padButtons;
  float turnSensitivity = 1.0f;
  // Index into the input system's actions; only this one is checked for the case.
  int32 action = 0;
  float expected = 0.0f;
};

TEST_F(InputSystemTest, BindingTableMixesKeysMouseAndPad) {
  // Keys bound to the same direction count once, so W with Up gives 1, while opposite keys cancel
  // to 0. Mouse and pad buttons add up instead, so three held pad buttons give 3. The sensitivity
  // multiplies the finished sum: arrow 1 plus mouse 20 * 0.05 = 1, times 0.5, is 1.
  const TBindingCase cases[] = {
      {"right arrow turns", {SDL_SCANCODE_RIGHT}, 0, 0, {}, {}, {}, 1.0f, 0, 1.0f},
      {"left arrow turns back", {SDL_SCANCODE_LEFT}, 0, 0, {}, {}, {}, 1.0f, 0, -1.0f},
      {"mouse x turns, scaled by the sensitivity", {}, 20, 0, {}, {}, {}, 2.0f, 0, 2.0f},
      {"arrow and mouse add up before the sensitivity", {SDL_SCANCODE_RIGHT}, 20, 0, {}, {}, {}, 0.5f, 0, 1.0f},
      {"right stick x turns", {}, 0, 0, {}, {{SDL_CONTROLLER_AXIS_RIGHTX, 32767}}, {}, 1.0f, 0, 1.0f},
      {"mouse up is positive", {}, 0, -40, {}, {}, {}, 1.0f, 1, 2.0f},
      {"right stick y", {}, 0, 0, {}, {{SDL_CONTROLLER_AXIS_RIGHTY, -32768}}, {}, 1.0f, 1, -1.0f},
      {"D moves right", {SDL_SCANCODE_D}, 0, 0, {}, {}, {}, 1.0f, 2, 1.0f},
      {"A moves left", {SDL_SCANCODE_A}, 0, 0, {}, {}, {}, 1.0f, 2, -1.0f},
      {"left stick x moves sideways", {}, 0, 0, {}, {{SDL_CONTROLLER_AXIS_LEFTX, -32768}}, {}, 1.0f, 2, -1.0f},
      {"E and C", {SDL_SCANCODE_C}, 0, 0, {}, {}, {}, 1.0f, 3, -1.0f},
      {"W and Up count once", {SDL_SCANCODE_W, SDL_SCANCODE_UP}, 0, 0, {}, {}, {}, 1.0f, 4, 1.0f},
      {"W and S cancel", {SDL_SCANCODE_W, SDL_SCANCODE_S}, 0, 0, {}, {}, {}, 1.0f, 4, 0.0f},
      {"Down moves back", {SDL_SCANCODE_DOWN}, 0, 0, {}, {}, {}, 1.0f, 4, -1.0f},
      {"stick up moves forward", {}, 0, 0, {}, {{SDL_CONTROLLER_AXIS_LEFTY, -32768}}, {}, 1.0f, 4, 1.0f},
      {"right arrow on row 5", {SDL_SCANCODE_RIGHT}, 0, 0, {}, {}, {}, 1.0f, 5, 1.0f},
      {"stick down on row 6", {}, 0, 0, {}, {{SDL_CONTROLLER_AXIS_LEFTY, 32767}}, {}, 1.0f, 6, -1.0f},
      {"Return on row 7", {SDL_SCANCODE_RETURN}, 0, 0, {}, {}, {}, 1.0f, 7, 1.0f},
      {"Space and Return accept once", {SDL_SCANCODE_SPACE, SDL_SCANCODE_RETURN}, 0, 0, {}, {}, {}, 1.0f, 8, 1.0f},
      {"both mouse buttons accept twice", {}, 0, 0, {SDL_BUTTON_LEFT, SDL_BUTTON_RIGHT}, {}, {}, 1.0f, 8, 2.0f},
      {"every pad button held counts", {}, 0, 0, {}, {},
       {SDL_CONTROLLER_BUTTON_A, SDL_CONTROLLER_BUTTON_B, SDL_CONTROLLER_BUTTON_START}, 1.0f, 8, 3.0f},
      {"P", {SDL_SCANCODE_P}, 0, 0, {}, {}, {}, 1.0f, 9, 1.0f},
      {"Escape cancels", {SDL_SCANCODE_ESCAPE}, 0, 0, {}, {}, {}, 1.0f, 10, 1.0f},
      {"left button draws", {}, 0, 0, {SDL_BUTTON_LEFT}, {}, {}, 1.0f, 11, 1.0f},
      {"right button is not the left pen", {}, 0, 0, {SDL_BUTTON_RIGHT}, {}, {}, 1.0f, 11, 0.0f},
      {"right button erases", {}, 0, 0, {SDL_BUTTON_RIGHT}, {}, {}, 1.0f, 12, 1.0f},
      {"F1 starts the trailer", {SDL_SCANCODE_F1}, 0, 0, {}, {}, {}, 1.0f, 13, 1.0f},
      {"nothing held", {}, 0, 0, {}, {}, {}, 1.0f, 8, 0.0f},
  };
  // The cases share one running input system, so each has to leave everything released for the
  // next.
  for (const TBindingCase& c : cases) {
    SCOPED_TRACE(c.what);
    Input().turnSensitivity = c.turnSensitivity;
    for (SDL_Scancode key : c.keys) {
      PushKey(key, true);
    }
    // The position is the same in each case; only the relative part feeds the actions.
    if (c.mouseDx != 0 || c.mouseDy != 0) {
      PushMotion(300, 200, c.mouseDx, c.mouseDy);
    }
    for (uint8_t button : c.mouseButtons) {
      PushButton(button, true);
    }
    for (const auto& [axis, value] : c.padAxes) {
      Axis(axis, value);
    }
    for (SDL_GameControllerButton button : c.padButtons) {
      Button(button, true);
    }
    // One Update stands for one frame and takes in everything pushed since the last.
    Input().Update();
    EXPECT_FLOAT_EQ(Input().actions[c.action], c.expected);

    for (SDL_Scancode key : c.keys) {
      PushKey(key, false);
    }
    for (uint8_t button : c.mouseButtons) {
      PushButton(button, false);
    }
    // Zero is the centre of a stick. It would not do for a trigger, which rests at -32768, but the
    // table moves only sticks.
    for (const auto& [axis, value] : c.padAxes) {
      Axis(axis, 0);
    }
    for (SDL_GameControllerButton button : c.padButtons) {
      Button(button, false);
    }
    // Mouse motion needs no release, as it counts for a single frame. This second frame has no new
    // motion, so its action has to fall back to 0 along with the keys and buttons.
    Input().Update();
    EXPECT_FLOAT_EQ(Input().actions[c.action], 0.0f) << "released";
  }
}

TEST_F(InputSystemTest, ActionCountsAsPressedOnItsFirstFrameOnly) {
  PushKey(SDL_SCANCODE_SPACE, true);
  std::vector<bool> pressed;
  // The key stays down in all three snapshots, but only the first follows a frame in which the
  // action was at rest.
  for (int frame = 0; frame < 3; ++frame) {
    Input().Update();
    pressed.push_back(Input().ActionPressed(8));
    EXPECT_EQ(Input().keys[VK_SPACE], 1);
  }
  EXPECT_EQ(pressed, (std::vector<bool>{true, false, false}));
  PushKey(SDL_SCANCODE_SPACE, false);
  Input().Update();
  EXPECT_FALSE(Input().ActionPressed(8));
  // The release frame still has the key down in the previous snapshot, which is what tells a
  // change from a steady state.
  EXPECT_EQ(Input().previousKeys[VK_SPACE], 1);
  EXPECT_EQ(Input().keys[VK_SPACE], 0);
  // After one released frame the same key makes a new edge.
  PushKey(SDL_SCANCODE_SPACE, true);
  Input().Update();
  EXPECT_TRUE(Input().ActionPressed(8));
  PushKey(SDL_SCANCODE_SPACE, false);
}

TEST_F(InputSystemTest, LosingTheFocusReleasesEveryDevice) {
  PushKey(SDL_SCANCODE_W, true);
  Axis(SDL_CONTROLLER_AXIS_RIGHTX, 32767);  // a stick held as the window goes
  Input().Update();
  ASSERT_EQ(Input().actions[4], 1.0f);
  ASSERT_EQ(Input().actions[0], 1.0f);

  // The release happens with the focus event itself: the checks below run before another Update.
  PushFocus(false);
  EXPECT_FALSE(Input().GetMouse()->IsAcquired());
  EXPECT_FALSE(Input().GetGamePad()->IsAcquired());
  EXPECT_EQ(Input().actions[4], 0.0f);
  // The previous actions are cleared as well, so a key still held when the focus returns makes a
  // fresh edge.
  EXPECT_EQ(Input().previousActions[4], 0.0f);
  EXPECT_EQ(Input().keys['W'], 0);

  // While inactive, neither the mouse nor the held stick acts.
  PushMotion(300, 200, 50, 0);
  // Motion of 50 would turn by 2.5 and the stick, still at its end, by 1.0, so a 0 shows that both
  // are ignored.
  Input().Update();
  EXPECT_EQ(Input().actions[0], 0.0f);
  EXPECT_EQ(Input().GetGamePad()->values[TGamePad::kAxisZ], 0.0f);
  EXPECT_FALSE(Input().GetGamePad()->valid);
  // Both are let go while inactive, so that only Escape is held when the focus comes back.
  PushKey(SDL_SCANCODE_W, false);
  Axis(SDL_CONTROLLER_AXIS_RIGHTX, 0);

  // A key held across the return of the focus counts as newly pressed.
  PushKey(SDL_SCANCODE_ESCAPE, true);
  Input().Update();
  PushFocus(true);
  EXPECT_TRUE(Input().GetMouse()->IsAcquired());
  EXPECT_TRUE(Input().GetGamePad()->IsAcquired());
  Input().Update();
  EXPECT_TRUE(Input().ActionPressed(10));
  PushMotion(300, 200, 40, 0);
  Input().Update();
  // 40 * 5 / 100 = 2.0; the 50 pushed while inactive is not made up for.
  EXPECT_FLOAT_EQ(Input().actions[0], 2.0f);
  PushKey(SDL_SCANCODE_ESCAPE, false);
}

TEST_F(InputSystemTest, MouseKeepsItsCursorAndScalesTheWheel) {
  // A motion with no relative part, so it only places the cursor.
  PushMotion(300, 200, 0, 0);
  // The braces zero the rest of the event, which leaves no horizontal scroll and the normal wheel
  // direction.
  SDL_Event wheel{};
  wheel.type = SDL_MOUSEWHEEL;
  wheel.wheel.y = 1;
  SDL_PushEvent(&wheel);
  Input().Update();
  EXPECT_EQ(Input().GetMouse()->cursorX, 300);
  EXPECT_EQ(Input().GetMouse()->cursorY, 200);
  EXPECT_FLOAT_EQ(Input().GetMouse()->values[TMouse::kWheel], 6.0f);  // 120 a notch × 5 / 100
  PushFocus(false);
  Input().Update();
  EXPECT_EQ(Input().GetMouse()->cursorX, 300);  // an unacquired mouse leaves the cursor where it was
  PushFocus(true);
}

TEST(GamePadValues, AxesHaveADeadZoneAndTheHatItsEightDirections) {
  struct TAxisCase {
    float rangeMin, rangeMax;
    int32_t raw;
    float expected;
  };
  // The middle of the range maps to 0 and its ends to -1 and 1. In -1000..1000 a raw 199 still
  // falls in the dead zone, while 500 gives exactly 0.5, so values beyond the zone are not
  // stretched to start from 0. In 0..65535 the middle is 32767.5, and 32767 lies close enough to
  // read as 0.
  const TAxisCase axes[] = {
      {-1000, 1000, 0, 0.0f},     {-1000, 1000, 100, 0.0f},   {-1000, 1000, -199, 0.0f},
      {-1000, 1000, 1000, 1.0f},  {-1000, 1000, -1000, -1.0f}, {-1000, 1000, 500, 0.5f},
      {0, 65535, 65535, 1.0f},    {0, 65535, 32767, 0.0f},
      {500, 500, 500, 0.0f},      {500, 500, 9000, 0.0f},  // an empty range reads as centred
  };
  for (const TAxisCase& c : axes) {
    platform::TPadReading reading;
    for (int32_t& axis : reading.axes) {
      axis = c.raw;
    }
    float values[TGamePad::kValueCount] = {};
    TGamePad::ComputeValues(reading, c.rangeMin, c.rangeMax, values);
    // Relies on the axis slots running from kAxisX to the end of the array; all of them got the
    // same raw value.
    for (int i = TGamePad::kAxisX; i < TGamePad::kValueCount; ++i) {
      EXPECT_NEAR(values[i], c.expected, 1e-4) << c.raw << " in " << c.rangeMin << ".." << c.rangeMax;
    }
  }

  struct THatCase {
    int32_t pov;
    bool up, down, left, right;
  };
  // Angles are hundredths of a degree, clockwise from up, and -1 is a centred hat. A diagonal sets
  // two directions: 13500 is down and right.
  const THatCase hats[] = {
      {-1, false, false, false, false},  {0, true, false, false, false},    {4500, true, false, false, true},
      {9000, false, false, false, true}, {13500, false, true, false, true}, {18000, false, true, false, false},
      {22500, false, true, true, false}, {27000, false, false, true, false}, {31500, true, false, true, false},
  };
  for (const THatCase& c : hats) {
    platform::TPadReading reading;
    reading.pov = c.pov;
    // Two buttons are held at every angle, so the count has to stay 2 even when the hat sets two
    // directions of its own.
    reading.buttons[0] = reading.buttons[11] = true;
    float values[TGamePad::kValueCount] = {};
    TGamePad::ComputeValues(reading, -1000, 1000, values);
    EXPECT_EQ(values[TGamePad::kPovUp], c.up ? 1.0f : 0.0f) << c.pov;
    EXPECT_EQ(values[TGamePad::kPovDown], c.down ? 1.0f : 0.0f) << c.pov;
    EXPECT_EQ(values[TGamePad::kPovLeft], c.left ? 1.0f : 0.0f) << c.pov;
    EXPECT_EQ(values[TGamePad::kPovRight], c.right ? 1.0f : 0.0f) << c.pov;
    EXPECT_EQ(values[0], 1.0f);
    EXPECT_EQ(values[11], 1.0f);
    EXPECT_EQ(values[TGamePad::kButtonsHeld], 2.0f);
  }
}

// Uses no fixture, so no window is open when Init is called.
TEST(InputWithoutWindow, ReportsAndStaysUninitialised) {
  std::vector<std::string> errors;
  // The sink writes to a local vector and has to be removed before that goes out of scope. The
  // checks are EXPECT, not ASSERT, so a failed one still reaches the removal at the end.
  SetErrorSink([&](const char*, const char* message) { errors.push_back(message); });
  EXPECT_FALSE(TInputSystem::Instance().Init(1.0f, true));
  EXPECT_FALSE(TInputSystem::Instance().initialised);
  EXPECT_EQ(errors, (std::vector<std::string>{"Can't initialize the Input System without an active window!"}));
  // Nothing happens on a system that never opened.
  TInputSystem::Instance().AcquireAll();
  TInputSystem::Instance().Update();
  EXPECT_EQ(TInputSystem::Instance().actions[8], 0.0f);
  SetErrorSink(nullptr);
}

TEST_F(InputSystemTest, PadDisabledLeavesOnlyTheMouseAndKeys) {
  Input().Close();
  ASSERT_TRUE(Input().Init(1.0f, false));
  EXPECT_EQ(Input().GetGamePad(), nullptr);
  // Stick up would add 1 to action 4 and cancel the S key, so the -1 below shows that the pad is
  // not read.
  Axis(SDL_CONTROLLER_AXIS_LEFTY, -32768);
  PushKey(SDL_SCANCODE_S, true);
  Input().Update();
  EXPECT_EQ(Input().actions[4], -1.0f);
  PushKey(SDL_SCANCODE_S, false);
}

TEST_F(InputSystemTest, DeveloperKeysAreTestedByCharacter) {
  TKeyboard& keyboard = TKeyboard::Instance();
  EXPECT_FALSE(keyboard.IsKeyDown('u'));
  PushKey(SDL_SCANCODE_U, true);
  // The keyboard sees the press without an Update, and a lower-case letter finds the entry stored
  // under its capital.
  EXPECT_TRUE(keyboard.IsKeyDown('u'));
  EXPECT_TRUE(keyboard.keyDown['U']);
  EXPECT_NE(keyboard.keyState['U'], 0);
  PushKey(SDL_SCANCODE_LSHIFT, true);
  EXPECT_TRUE(keyboard.IsKeyDown(VK_SHIFT));
  PushKey(SDL_SCANCODE_LSHIFT, false);
  PushKey(SDL_SCANCODE_U, false);
  // A release counts once the frame's snapshot has been taken: a press let
  // go before it is still seen by that frame.
  Input().Update();
  EXPECT_FALSE(keyboard.IsKeyDown('U'));
  EXPECT_FALSE(keyboard.keyDown['U']);
}

// A key pressed and let go between two frames is down in the next snapshot,
// as a press on its first frame, and up in the one after it.
TEST_F(InputSystemTest, APressBetweenTwoFramesIsSeenByTheNext) {
  // An empty frame first, so the press below is compared with a snapshot in which the key is up.
  Input().Update();
  PushKey(SDL_SCANCODE_SPACE, true);
  PushKey(SDL_SCANCODE_SPACE, false);
  Input().Update();
  EXPECT_NE(Input().keys[VK_SPACE], 0);
  EXPECT_EQ(Input().previousKeys[VK_SPACE], 0);
  // The release was held back for one frame and takes effect here, with no further event.
  Input().Update();
  EXPECT_EQ(Input().keys[VK_SPACE], 0);
}

}  // namespace
