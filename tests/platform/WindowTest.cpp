// Opening the window where it cannot be seen or has no size.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/Window.h"

namespace {

// Sets or removes environment variables for as long as it lives.
class ScopedEnvironment {
 public:
  void Set(const char* name, const char* value) {
    const char* old = std::getenv(name);
    m_saved.push_back({name, old != nullptr ? std::optional<std::string>(old) : std::nullopt});
    if (value != nullptr) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnvironment() {
    for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
      if (it->second) {
        ::setenv(it->first.c_str(), it->second->c_str(), 1);
      } else {
        ::unsetenv(it->first.c_str());
      }
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

TEST(Window, SizeOfZeroOrBelowIsWrong) {
  for (const auto& [width, height] : {std::pair{0, 768}, std::pair{1024, -1}, std::pair{-5, 0}}) {
    std::string error;
    EXPECT_FALSE(platform::OpenWindow("Zephrane", width, height, false, &error));
    EXPECT_EQ(error, "the window size " + std::to_string(width) + " x " + std::to_string(height) + " is wrong");
    EXPECT_FALSE(platform::IsWindowOpen());
  }
}

TEST(Window, NoDisplayGivesNoHiddenWindow) {
  ScopedEnvironment environment;
  environment.Set("DISPLAY", nullptr);
  environment.Set("WAYLAND_DISPLAY", nullptr);
  environment.Set("SDL_VIDEODRIVER", nullptr);
  std::string error;
  // SDL may find no driver at all, or fall back to its offscreen one: either
  // way no window opens, and the reason says there is no display.
  EXPECT_FALSE(platform::OpenWindow("Zephrane", 320, 200, false, &error));
  EXPECT_FALSE(platform::IsWindowOpen());
  EXPECT_NE(error.find("no display"), std::string::npos) << error;
  platform::CloseWindow();

  // Asked for by name, in a list too, the offscreen driver is used.
  environment.Set("SDL_VIDEODRIVER", "x11,offscreen");
  error.clear();
  EXPECT_TRUE(platform::OpenWindow("Zephrane", 320, 200, false, &error)) << error;
  platform::CloseWindow();
}

}  // namespace
