/*
 * Checks the fader's arithmetic with no renderer set up: speed times step gives the change, so at
 * speed 4 a step of 0.1 s moves 0.4, and an overshoot ends on the target.
 */
#include <gtest/gtest.h>

#include "game/Fader.h"

namespace {

TEST(Fader, MovesTowardItsTargetWithoutPassingIt) {
  TFader fader;
  fader.Init(4.0f, 1.0f);
  EXPECT_EQ(fader.current, 1.0f);
  EXPECT_EQ(fader.target, 1.0f);
  fader.Update(0.05f);
  EXPECT_EQ(fader.current, 1.0f);

  fader.Init(4.0f, 0.0f);
  fader.target = 1.0f;
  fader.Update(0.1f);
  EXPECT_FLOAT_EQ(fader.current, 0.4f);
  fader.Update(0.1f);
  fader.Update(0.066f);  // would pass 1
  EXPECT_EQ(fader.current, 1.0f);

  fader.target = 0.0f;
  fader.Update(0.2f);
  EXPECT_FLOAT_EQ(fader.current, 0.2f);
  fader.Update(0.2f);
  EXPECT_EQ(fader.current, 0.0f);
}

}  // namespace
