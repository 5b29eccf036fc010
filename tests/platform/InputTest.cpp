// The input layer keeps keyboard and mouse state from SDL events, so these
// tests push events without any window, and read a virtual game controller.
#include <SDL.h>
#include <gtest/gtest.h>

#include "platform/Input.h"
#include "platform/KeyCodes.h"
#include "support/SdlEvents.h"

namespace {

using namespace sdlevents;

// Opens the input layer afresh for each test. TearDown also empties SDL's event queue, so events
// pushed by one test cannot reach the next.
class InputTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(platform::InputOpen()); }
  void TearDown() override {
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    platform::InputClose();
  }
};

TEST_F(InputTest, KeysAreKeptUnderTheirVirtualKeyNumbers) {
  struct TCase {
    SDL_Scancode scancode;
    SDL_Keycode symbol;
    int32_t virtualKey;
  };
  // Letters and digits use their ASCII code as key number, while function keys and keypad digits
  // count on from the first of their row: F12 is VK_F1 + 11.
  const TCase cases[] = {
      {SDL_SCANCODE_W, SDLK_w, 'W'},
      {SDL_SCANCODE_Q, SDLK_a, 'A'},  // a French layout: letters follow the layout
      {SDL_SCANCODE_5, SDLK_5, '5'},
      {SDL_SCANCODE_0, SDLK_0, '0'},
      {SDL_SCANCODE_SPACE, SDLK_SPACE, VK_SPACE},
      {SDL_SCANCODE_RETURN, SDLK_RETURN, VK_RETURN},
      {SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, VK_ESCAPE},
      {SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, VK_BACK},
      {SDL_SCANCODE_LEFT, SDLK_LEFT, VK_LEFT},
      {SDL_SCANCODE_UP, SDLK_UP, VK_UP},
      {SDL_SCANCODE_RIGHT, SDLK_RIGHT, VK_RIGHT},
      {SDL_SCANCODE_DOWN, SDLK_DOWN, VK_DOWN},
      {SDL_SCANCODE_F1, SDLK_F1, VK_F1},
      {SDL_SCANCODE_F12, SDLK_F12, VK_F1 + 11},
      {SDL_SCANCODE_KP_7, SDLK_KP_7, VK_NUMPAD0 + 7},
      {SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, VK_LSHIFT},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.virtualKey);
    EXPECT_FALSE(platform::IsKeyDown(c.virtualKey));
    PushKey(c.scancode, c.symbol, true);
    EXPECT_TRUE(platform::IsKeyDown(c.virtualKey));
    PushKey(c.scancode, c.symbol, false);
    // The press was let go before this call, and such a press still reads as down until it is
    // forgotten. Without this line the check below would fail.
    platform::ForgetShortPresses();
    EXPECT_FALSE(platform::IsKeyDown(c.virtualKey));
  }
  // A key without a virtual-key number gives 0.
  EXPECT_EQ(platform::VirtualKeyOf(SDL_SCANCODE_AUDIOPLAY, SDLK_AUDIOPLAY), 0);
}

// A press let go before the game read the keys (a slow frame) is still seen
// down at the next read, and only then; a held key stays down through it.
TEST_F(InputTest, APressLetGoBeforeTheReadIsSeenOnce) {
  PushKey(SDL_SCANCODE_SPACE, SDLK_SPACE, true);
  PushKey(SDL_SCANCODE_SPACE, SDLK_SPACE, false);
  // Up is pressed and never let go, which makes it the held key to set against space and the left
  // button.
  PushKey(SDL_SCANCODE_UP, SDLK_UP, true);
  PushButton(SDL_BUTTON_LEFT, true);
  PushButton(SDL_BUTTON_LEFT, false);
  // The button was pressed before the mouse was acquired and still has to show in the reading;
  // unlike movement, it is not dropped.
  platform::SetMouseAcquired(true);
  platform::TMouseReading reading;
  ASSERT_TRUE(platform::ReadMouse(reading));
  EXPECT_TRUE(reading.buttons[0]);
  // Reading does not use up a short press: the mouse reading has shown the left button, and the
  // key query below must show it too. Only ForgetShortPresses ends it, and it leaves held keys
  // alone.
  EXPECT_TRUE(platform::IsKeyDown(VK_SPACE));
  EXPECT_TRUE(platform::IsKeyDown(VK_LBUTTON));
  EXPECT_TRUE(platform::IsKeyDown(VK_UP));

  platform::ForgetShortPresses();
  ASSERT_TRUE(platform::ReadMouse(reading));
  EXPECT_FALSE(reading.buttons[0]);
  EXPECT_FALSE(platform::IsKeyDown(VK_SPACE));
  EXPECT_FALSE(platform::IsKeyDown(VK_LBUTTON));
  EXPECT_TRUE(platform::IsKeyDown(VK_UP));
  platform::SetMouseAcquired(false);
}

TEST_F(InputTest, EitherSideKeyAndMouseButtonsReportAsKeys) {
  PushKey(SDL_SCANCODE_RSHIFT, SDLK_RSHIFT, true);
  PushKey(SDL_SCANCODE_LCTRL, SDLK_LCTRL, true);
  // A press of the right shift or the left control must also answer to the code that names no
  // side.
  EXPECT_TRUE(platform::IsKeyDown(VK_SHIFT));
  EXPECT_TRUE(platform::IsKeyDown(VK_CONTROL));
  EXPECT_FALSE(platform::IsKeyDown(VK_MENU));
  PushButton(SDL_BUTTON_LEFT, true);
  PushButton(SDL_BUTTON_RIGHT, true);
  EXPECT_TRUE(platform::IsKeyDown(VK_LBUTTON));
  EXPECT_TRUE(platform::IsKeyDown(VK_RBUTTON));
  EXPECT_FALSE(platform::IsKeyDown(VK_MBUTTON));
  // Key numbers run from 0 to 255, so these are the nearest ones outside at either end; they must
  // simply read as not down.
  EXPECT_FALSE(platform::IsKeyDown(-1));
  EXPECT_FALSE(platform::IsKeyDown(256));
}

TEST_F(InputTest, MouseReportsMovementSinceTheLastReadOnlyWhileAcquired) {
  platform::TMouseReading reading;
  EXPECT_FALSE(platform::ReadMouse(reading));  // not acquired yet
  PushMotion(100, 50, 30, 5);                  // dropped: not acquired
  platform::SetMouseAcquired(true);
  PushMotion(120, 40, 20, -10);
  PushMotion(125, 42, 5, 2);
  PushButton(SDL_BUTTON_MIDDLE, true);
  SDL_Event wheel{};
  wheel.type = SDL_MOUSEWHEEL;
  wheel.wheel.y = 2;
  SDL_PushEvent(&wheel);
  ASSERT_TRUE(platform::ReadMouse(reading));
  // Relative moves are added up: 20 + 5 = 25 across and -10 + 2 = -8 down. The 30 and 5 pushed
  // before the mouse was acquired are not in the sums.
  EXPECT_EQ(reading.dx, 25);
  EXPECT_EQ(reading.dy, -8);
  // One wheel step counts as 120, so the event's 2 steps give 240.
  EXPECT_EQ(reading.wheel, 240);
  // The position is not a sum; the last event's coordinates stand.
  EXPECT_EQ(reading.x, 125);
  EXPECT_EQ(reading.y, 42);
  EXPECT_FALSE(reading.buttons[0]);
  EXPECT_TRUE(reading.buttons[2]);
  ASSERT_TRUE(platform::ReadMouse(reading));
  // The read before took the movement and the wheel with it, so a second read without new events
  // finds 0.
  EXPECT_EQ(reading.dx, 0);
  EXPECT_EQ(reading.wheel, 0);
  platform::SetMouseAcquired(false);
  EXPECT_FALSE(platform::ReadMouse(reading));
}

TEST_F(InputTest, FocusChangesReachTheHandler) {
  std::vector<bool> seen;
  platform::SetFocusHandler([&](bool active) { seen.push_back(active); });
  PushFocus(false);
  // A window event that has nothing to do with focus, placed between the two that do, must not
  // reach the handler.
  PushWindowEvent(SDL_WINDOWEVENT_MOVED);
  PushFocus(true);
  EXPECT_EQ(seen, (std::vector<bool>{false, true}));
  // The handler refers to a local vector, so it has to be taken out before the test returns.
  platform::SetFocusHandler(nullptr);
}

// The pointer is captured only while the game asks for it and the window
// has the focus; the wish outlives a focus change.
TEST_F(InputTest, PointerCaptureFollowsTheWishAndTheFocus) {
  EXPECT_FALSE(platform::IsPointerCaptured());
  platform::SetPointerCaptured(true);
  EXPECT_TRUE(platform::IsPointerCaptured());
  PushFocus(false);
  EXPECT_FALSE(platform::IsPointerCaptured());
  PushFocus(true);
  EXPECT_TRUE(platform::IsPointerCaptured());
  platform::SetPointerCaptured(false);
  EXPECT_FALSE(platform::IsPointerCaptured());
  // The wish has been withdrawn, so getting the focus back must not capture the pointer again.
  PushFocus(false);
  PushFocus(true);
  EXPECT_FALSE(platform::IsPointerCaptured());
  // Closing input gives the pointer back.
  platform::SetPointerCaptured(true);
  platform::InputClose();
  EXPECT_FALSE(platform::IsPointerCaptured());
  // TearDown closes the input layer, so it is opened again to hand the fixture the state it
  // expects.
  ASSERT_TRUE(platform::InputOpen());
}

// A virtual controller stands in for the pad: sticks, triggers, buttons and
// d-pad as a player would move them.
class PadTest : public InputTest {
 protected:
  void SetUp() override {
    InputTest::SetUp();
    // SDL needs its joystick subsystem running before a virtual device can be attached.
    ASSERT_TRUE(platform::PadSubsystemReady());
    // The last argument asks for no hats: the d-pad reaches SDL as four buttons, and the reading
    // has to make a direction of them.
    m_index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                        SDL_CONTROLLER_BUTTON_MAX, 0);
    ASSERT_GE(m_index, 0) << SDL_GetError();
    // This is the test's own handle for moving the controls; m_pad opens the device separately.
    m_joystick = SDL_JoystickOpen(m_index);
    ASSERT_NE(m_joystick, nullptr);
  }
  // Undoes SetUp in reverse: the pad lets go first, then the test's handle and the device, and the
  // input layer closes last.
  void TearDown() override {
    m_pad.Close();
    SDL_JoystickClose(m_joystick);
    SDL_JoystickDetachVirtual(m_index);
    InputTest::TearDown();
  }
  // SDL keeps a value set this way until its next joystick update, so a reading shows it only
  // after one has run.
  void Axis(SDL_GameControllerAxis axis, int16_t value) { SDL_JoystickSetVirtualAxis(m_joystick, axis, value); }
  void Button(SDL_GameControllerButton button, bool down) {
    SDL_JoystickSetVirtualButton(m_joystick, button, down ? SDL_PRESSED : SDL_RELEASED);
  }

  int m_index = -1;
  SDL_Joystick* m_joystick = nullptr;
  platform::TPadDevice m_pad;
};

TEST_F(PadTest, ReadsSticksTriggersButtonsAndHat) {
  ASSERT_TRUE(m_pad.Open());
  int32_t low = 0;
  int32_t high = 0;
  m_pad.AxisRange(&low, &high);
  EXPECT_EQ(low, -32768);
  EXPECT_EQ(high, 32767);

  Axis(SDL_CONTROLLER_AXIS_LEFTX, 1000);
  Axis(SDL_CONTROLLER_AXIS_LEFTY, -2000);
  Axis(SDL_CONTROLLER_AXIS_RIGHTX, 3000);
  Axis(SDL_CONTROLLER_AXIS_RIGHTY, -4000);
  // A controller's trigger travels the whole raw range; SDL halves it to 0..32767.
  Axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 2 * 5000 - 32768);
  // The raw value is 12000 - 32768 = -20768; SDL moves it up by 32768 and halves it, which gives
  // 6000 again.
  Axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 2 * 6000 - 32768);
  Button(SDL_CONTROLLER_BUTTON_A, true);
  Button(SDL_CONTROLLER_BUTTON_START, true);
  Button(SDL_CONTROLLER_BUTTON_DPAD_UP, true);
  Button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);
  platform::TPadReading reading;
  ASSERT_TRUE(m_pad.Read(reading));
  // The order is the reading's own: left x and y, right x, left and right trigger, right y. The
  // last two axes have no source and stay 0.
  const int32_t axes[platform::kPadAxes] = {1000, -2000, 3000, 5000, 6000, -4000, 0, 0};
  for (int i = 0; i < platform::kPadAxes; ++i) {
    EXPECT_NEAR(reading.axes[i], axes[i], 1) << "axis " << i;  // SDL's trigger scaling rounds down
  }
  EXPECT_TRUE(reading.buttons[0]);   // button 1
  EXPECT_TRUE(reading.buttons[7]);   // button 8
  EXPECT_FALSE(reading.buttons[1]);
  // Directions are hundredths of a degree clockwise from up, so up and right together make 45
  // degrees.
  EXPECT_EQ(reading.pov, 4500);

  struct THat {
    bool up, right, down, left;
    int32_t pov;
  };
  // The centre is -1 because 0 already means up. Two neighbouring buttons give the angle between
  // them: right at 9000 and down at 18000 make 13500.
  const THat hats[] = {{false, false, false, false, -1}, {true, false, false, false, 0},
                       {false, true, true, false, 13500}, {false, false, true, true, 22500},
                       {true, false, false, true, 31500}, {false, false, false, true, 27000}};
  for (const THat& hat : hats) {
    // All four buttons are set in each round, so none stays pressed from the round before.
    Button(SDL_CONTROLLER_BUTTON_DPAD_UP, hat.up);
    Button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, hat.right);
    Button(SDL_CONTROLLER_BUTTON_DPAD_DOWN, hat.down);
    Button(SDL_CONTROLLER_BUTTON_DPAD_LEFT, hat.left);
    ASSERT_TRUE(m_pad.Read(reading));
    EXPECT_EQ(reading.pov, hat.pov);
  }
}

TEST_F(PadTest, ControllerThatGoesAwayStopsReading) {
  ASSERT_TRUE(m_pad.Open());
  platform::TPadReading reading;
  ASSERT_TRUE(m_pad.Read(reading));
  SDL_JoystickClose(m_joystick);
  // Cleared so that TearDown does not pass SDL a handle that is already closed.
  m_joystick = nullptr;
  SDL_JoystickDetachVirtual(m_index);
  // The pad was never closed by the test; Read itself has to notice the loss and report it.
  EXPECT_FALSE(m_pad.Read(reading));
}

TEST_F(InputTest, NoControllerLeavesThePadClosed) {
  platform::TPadDevice pad;
  EXPECT_FALSE(pad.Open());
  platform::TPadReading reading;
  EXPECT_FALSE(pad.Read(reading));
  // With nothing open the name is an empty string and not null, so a caller can print it without a
  // check.
  EXPECT_STREQ(pad.ProductName(), "");
}

}  // namespace
