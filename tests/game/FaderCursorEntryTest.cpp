// The fader's timing and its quad, the cursor's mapping and hot spots, and
// the text entry's typing rules.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "ScreenFixture.h"
#include "game/Cursor.h"
#include "game/Fader.h"
#include "game/MainLoop.h"
#include "game/TextEntry.h"
#include "platform/KeyCodes.h"

namespace {

using screentest::ScreenTest;

// The colour of the first vertex of quad q of a batch's first entry.
uint32 QuadColour(TQuadBatch& batch, int32 q) {
  batch.Lock();
  const uint32 color = batch.GetEntry(0).vertices[4 * q].color;
  batch.Unlock();
  return color;
}

int32 QuadCount(const TQuadBatch& batch) {
  return batch.GetUsedEntries() > 0 ? batch.GetEntry(0).vertexCount / 4 : 0;
}

using FaderTest = ScreenTest;

TEST_F(FaderTest, MovesAtItsSpeedAndStopsOnTheTarget) {
  struct TCase {
    const char* name;
    float start;
    float target;
    float step;
    std::vector<float> expected;  // after each step
  };
  const TCase cases[] = {
      {"out in a quarter second", 0.0f, 1.0f, 0.05f, {0.2f, 0.4f, 0.6f, 0.8f, 1.0f, 1.0f}},
      {"in", 1.0f, 0.0f, 0.1f, {0.6f, 0.2f, 0.0f, 0.0f}},
      {"a step past the target stops on it", 0.0f, 0.5f, 0.1f, {0.4f, 0.5f, 0.5f}},
      {"half way back", 1.0f, 0.5f, 0.2f, {0.5f, 0.5f}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TFader fader;
    fader.Init(4.0f, c.start);
    fader.target = c.target;
    for (const float expected : c.expected) {
      fader.Update(c.step);
      EXPECT_NEAR(fader.current, expected, 1e-5f);
      EXPECT_LE(std::fabs(fader.current - c.start), std::fabs(c.target - c.start) + 1e-6f);
    }
  }
}

TEST_F(FaderTest, TheQuadIsBlackWithTheValueAsAlpha) {
  TFader fader;
  fader.Init(4.0f, 1.0f);
  ASSERT_EQ(QuadCount(fader.quad), 1);
  EXPECT_EQ(QuadColour(fader.quad, 0), 0xff000000u);
  // The whole target in clip space.
  fader.quad.Lock();
  const TVert* v = fader.quad.GetEntry(0).vertices;
  float minX = 9, maxX = -9, minY = 9, maxY = -9;
  for (int32 k = 0; k < 4; ++k) {
    minX = std::min(minX, v[k].x);
    maxX = std::max(maxX, v[k].x);
    minY = std::min(minY, v[k].y);
    maxY = std::max(maxY, v[k].y);
  }
  fader.quad.Unlock();
  EXPECT_EQ(minX, -1.0f);
  EXPECT_EQ(maxX, 1.0f);
  EXPECT_EQ(minY, -1.0f);
  EXPECT_EQ(maxY, 1.0f);

  fader.target = 0.0f;
  fader.Update(0.125f);
  EXPECT_EQ(QuadColour(fader.quad, 0), TColor(0.0f, 0.0f, 0.0f, 0.5f).ToARGB());

  // A frame that does not move the value leaves the quad alone.
  fader.quad.Lock();
  fader.quad.SetQuadColour(0, 0, 0x12345678u);
  fader.quad.Unlock();
  fader.target = fader.current;
  fader.Update(0.1f);
  EXPECT_EQ(QuadColour(fader.quad, 0), 0x12345678u);

  TFader clear;
  clear.Init(4.0f, 0.0f);
  EXPECT_EQ(QuadColour(clear.quad, 0), 0x00000000u);
}

TEST_F(FaderTest, TheMainLoopDrawsTheFadeAndTheCursor) {
  // The loop builds both in its start-up: the fade black, the cursor on its
  // pointer once the frames run.
  TMainLoop loop;
  EXPECT_EQ(QuadColour(loop.fader.quad, 0), 0xff000000u);
  EXPECT_TRUE(loop.cursor.texture);
  loop.fader.target = 0.0f;
  loop.fader.Update(0.25f);
  EXPECT_EQ(QuadColour(loop.fader.quad, 0), 0x00000000u);
}

using CursorTest = ScreenTest;

TEST_F(CursorTest, MapsTheMouseIntoTheInterfaceSpace) {
  struct TCase {
    int32 width, height, mouseX, mouseY, x, y;
  };
  const TCase cases[] = {
      {1024, 768, 0, 0, 5, 595},      {1024, 768, 1023, 767, 795, 5},  {1024, 768, 512, 384, 400, 300},
      {800, 600, 400, 300, 400, 300}, {800, 600, 3, 597, 5, 5},        {1920, 1080, 960, 540, 400, 300},
      {1920, 1080, 1919, 0, 795, 595}, {640, 480, 100, 120, 125, 450}, {1280, 960, 1280, 960, 795, 5},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " at " << c.mouseX << "," << c.mouseY);
    int32 x = 0;
    int32 y = 0;
    TCursor::MapToUi(c.mouseX, c.mouseY, c.width, c.height, x, y);
    EXPECT_EQ(x, c.x);
    EXPECT_EQ(y, c.y);
  }
}

// The texel of the sheet that lands on the mouse point (0, 0) of the quad.
void TexelAtMouse(TCursor& cursor, float& texelX, float& texelY) {
  cursor.quad.Lock();
  const TVert* v = cursor.quad.GetEntry(0).vertices;
  // Corners 0 (min x, min y) and 2 (max x, max y).
  const float fx = (0.0f - v[0].x) / (v[2].x - v[0].x);
  const float fy = (0.0f - v[0].y) / (v[2].y - v[0].y);
  const float u = v[0].u + fx * (v[2].u - v[0].u);
  const float tv = v[0].v + fy * (v[2].v - v[0].v);
  cursor.quad.Unlock();
  texelX = u * float(cursor.texture->GetWidth());
  texelY = tv * float(cursor.texture->GetHeight());
}

// The sheet's pixel as ARGB, read from the built file.
uint32 SheetPixel(int32 x, int32 y) {
  std::ifstream in(screentest::BuiltData() / "MouseCursors.dds", std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  uint32 width = 0;
  std::memcpy(&width, bytes.data() + 16, 4);
  uint32 argb = 0;
  std::memcpy(&argb, bytes.data() + 128 + (size_t(y) * width + size_t(x)) * 4, 4);
  return argb;
}

TEST_F(CursorTest, EachCellPutsItsHotSpotOnTheMouse) {
  TCursor cursor;
  cursor.Load();
  ASSERT_TRUE(cursor.texture);
  EXPECT_EQ(cursor.cell, -1);
  struct TCase {
    int32 cell;
    float scale;
    float texelX, texelY;  // in the whole sheet
    float minX, minY, maxX, maxY;
  };
  const TCase cases[] = {
      {0, 1.0f, 18.0f, 0.0f, -18.0f, -64.0f, 46.0f, 0.0f},
      {1, 1.0f, 96.0f, 32.0f, -32.0f, -32.0f, 32.0f, 32.0f},
      {0, 2.0f, 18.0f, 0.0f, -36.0f, -128.0f, 92.0f, 0.0f},
      {1, 0.5f, 96.0f, 32.0f, -16.0f, -16.0f, 16.0f, 16.0f},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "cell " << c.cell << " scale " << c.scale);
    cursor.cell = -1;
    cursor.Select(c.cell, c.scale);
    float tx = 0;
    float ty = 0;
    TexelAtMouse(cursor, tx, ty);
    EXPECT_NEAR(tx, c.texelX, 1e-3f);
    EXPECT_NEAR(ty, c.texelY, 1e-3f);
    cursor.quad.Lock();
    const TVert* v = cursor.quad.GetEntry(0).vertices;
    EXPECT_EQ(v[0].x, c.minX);
    EXPECT_EQ(v[0].y, c.minY);
    EXPECT_EQ(v[2].x, c.maxX);
    EXPECT_EQ(v[2].y, c.maxY);
    // Upright: the quad's top edge takes the cell's top row (v grows down).
    EXPECT_LT(v[2].v, v[0].v);
    cursor.quad.Unlock();
  }
  // The sheet has something to show at both hot spots.
  EXPECT_GT(SheetPixel(18, 0) >> 24, 0u);
  EXPECT_GT(SheetPixel(96, 32) >> 24, 0u);
}

TEST_F(CursorTest, SelectingTheCellShownLeavesTheQuadAlone) {
  TCursor cursor;
  cursor.Load();
  cursor.Select(0, 1.0f);
  cursor.quad.Lock();
  cursor.quad.SetQuadColour(0, 0, 0x12345678u);
  cursor.quad.Unlock();
  cursor.Select(0, 3.0f);
  EXPECT_EQ(QuadColour(cursor.quad, 0), 0x12345678u);
  cursor.Select(1, 1.0f);
  EXPECT_EQ(QuadColour(cursor.quad, 0), 0xffffffffu);
}

// --- the text entry -------------------------------------------------------

class TextEntryTest : public ScreenTest {
 protected:
  // One frame with these keys newly down (and every other key up).
  void Frame(std::initializer_list<int32> keys, float step = 0.016f) {
    screentest::ReleaseAll();
    for (const int32 key : keys) {
      TInputSystem::Instance().keys[key] = 1;
    }
    box.Update(step);
  }
  // Stops the three sounds, so the next frame shows which it played.
  void Silence() {
    for (TSoundChannel* channel : {&box.charSound, &box.backSound, &box.errorSound}) {
      platform::AudioChannelStop(channel->handle);
    }
  }
  std::string Sounds() const {
    std::string played;
    if (screentest::Played(box.charSound)) played += "c";
    if (screentest::Played(box.backSound)) played += "b";
    if (screentest::Played(box.errorSound)) played += "e";
    return played;
  }
  TTextInputBox box;
};

TEST_F(TextEntryTest, TypesDigitsAndLettersOnly) {
  struct TStep {
    std::vector<int32> keys;
    const char* text;
    const char* sounds;
  };
  struct TCase {
    const char* name;
    const char* initial;
    std::vector<TStep> steps;
  };
  const TCase cases[] = {
      {"digits are scanned before letters", "", {{{'B', '3'}, "3B", "c"}}},
      {"other keys type nothing", "", {{{VK_SPACE, 0xBD, VK_NUMPAD0 + 1, VK_RETURN}, "", ""}}},
      {"letters come as upper case", "", {{{'Z'}, "Z", "c"}, {{'Q'}, "ZQ", "c"}}},
      {"backspace", "AB", {{{VK_BACK}, "A", "b"}, {{VK_BACK}, "", "b"}, {{VK_BACK}, "", "b"}}},
      {"ten at most", "123456789", {{{'X'}, "123456789X", "c"}, {{'Y'}, "123456789X", "e"}}},
      {"two keys past the limit", "12345678", {{{'1', '2', 'A'}, "1234567812", "ce"}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    box.Init(60.0f, 360.0f);
    box.Begin("Enter code", c.initial);
    for (const TStep& step : c.steps) {
      Silence();
      screentest::ClearInput();  // every step's keys go down anew
      for (const int32 key : step.keys) {
        TInputSystem::Instance().keys[key] = 1;
      }
      box.Update(0.016f);
      EXPECT_STREQ(box.text.CStr(), step.text);
      EXPECT_EQ(Sounds(), step.sounds);
    }
    EXPECT_TRUE(box.active);
  }
}

TEST_F(TextEntryTest, AKeyHeldDownTypesOnce) {
  box.Init(60.0f, 360.0f);
  box.Begin("Enter code", "");
  Frame({'7'});
  TInputSystem::Instance().keys['7'] = 1;
  screentest::NextSnapshot();
  box.Update(0.016f);
  EXPECT_STREQ(box.text.CStr(), "7");
}

TEST_F(TextEntryTest, TheCaretBlinksAndHidesWhenTheTextIsFull) {
  box.Init(60.0f, 360.0f);
  box.Begin("Enter code", "AB");
  // "AB_": the caret shows during the first half of each second.
  EXPECT_EQ(QuadCount(box.textQuads), 3);
  Frame({}, 0.3f);
  EXPECT_EQ(QuadCount(box.textQuads), 3);
  Frame({}, 0.3f);  // 0.6 s
  EXPECT_EQ(QuadCount(box.textQuads), 2);
  Frame({}, 0.5f);  // 1.1 s: the next second's first half
  EXPECT_EQ(QuadCount(box.textQuads), 3);
  Frame({}, 0.5f);  // 0.6 s into it
  EXPECT_EQ(QuadCount(box.textQuads), 2);
  Frame({'C'}, 0.1f);  // an edit shows the caret at once
  EXPECT_EQ(QuadCount(box.textQuads), 4);
  EXPECT_FLOAT_EQ(box.caretTime, 0.0f);

  box.Begin("Enter code", "123456789");
  Frame({'0'});
  EXPECT_STREQ(box.text.CStr(), "1234567890");
  EXPECT_EQ(QuadCount(box.textQuads), 10);
  // The prompt stands above the text.
  EXPECT_EQ(QuadCount(box.promptQuads), 9);
}

TEST_F(TextEntryTest, AcceptClosesAndKeepsTheText) {
  box.Init(60.0f, 360.0f);
  EXPECT_FALSE(box.active);
  box.Begin("Enter code", "");
  screentest::PressAction(TTextInputBox::kAcceptAction);
  box.Update(0.016f);
  EXPECT_FALSE(box.active);
  EXPECT_STREQ(box.text.CStr(), "");

  box.Begin("Enter code", "QUARK");
  screentest::ReleaseAll();
  screentest::PressAction(TTextInputBox::kAcceptAction);
  TInputSystem::Instance().keys['Z'] = 1;  // a key in the same frame is not typed
  box.Update(0.016f);
  EXPECT_FALSE(box.active);
  EXPECT_STREQ(box.text.CStr(), "QUARK");
  // Closed, it ignores keys.
  Frame({'A'});
  EXPECT_STREQ(box.text.CStr(), "QUARK");
}

}  // namespace
