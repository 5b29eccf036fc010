// The window's events: close, focus, and Alt+Enter for full screen.
#include <SDL2/SDL.h>

#include "GlFixture.h"
#include "platform/Window.h"
#include "support/SdlEvents.h"

namespace gltest {
namespace {

using sdlevents::PushWindowEvent;

// Pushes hand-made SDL events into the queue, lets PumpWindowEvents take them out, and checks the
// full-screen state, the pump's result and what this listener recorded. The pump returns true
// until a close event arrives and false from then on. Focus changes are kept in arrival order, so
// a test can check their sequence as well as their number.
class RecordingListener : public platform::TWindowListener {
 public:
  void OnCloseRequested() override { ++closes; }
  void OnFocusChanged(bool active) override { focus.push_back(active); }
  int closes = 0;
  std::vector<bool> focus;
};

TEST_F(GlTest, AltEnterTogglesFullScreen) {
  ASSERT_FALSE(platform::IsFullScreen());
  SDL_Event event = {};
  event.type = SDL_KEYDOWN;
  event.key.keysym.scancode = SDL_SCANCODE_RETURN;
  event.key.keysym.mod = KMOD_LALT;
  SDL_PushEvent(&event);
  // With no listener given, the pump has to handle the shortcut itself.
  EXPECT_TRUE(platform::PumpWindowEvents(nullptr));
  EXPECT_TRUE(platform::IsFullScreen());
  // Enter alone does nothing.
  event.key.keysym.mod = KMOD_NONE;
  SDL_PushEvent(&event);
  platform::PumpWindowEvents(nullptr);
  EXPECT_TRUE(platform::IsFullScreen());
  // Switches back to a window, the state the test began in.
  platform::ToggleFullScreen();
  EXPECT_FALSE(platform::IsFullScreen());
}

TEST_F(GlTest, FocusAndCloseReachTheListener) {
  RecordingListener listener;
  PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
  PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
  EXPECT_TRUE(platform::PumpWindowEvents(&listener));
  EXPECT_EQ(listener.focus, (std::vector<bool>{false, true}));
  EXPECT_EQ(listener.closes, 0);

  PushWindowEvent(SDL_WINDOWEVENT_CLOSE);
  EXPECT_FALSE(platform::PumpWindowEvents(&listener));
  EXPECT_EQ(listener.closes, 1);
  EXPECT_FALSE(platform::PumpWindowEvents(&listener));  // and it stays asked
}

}  // namespace
}  // namespace gltest
