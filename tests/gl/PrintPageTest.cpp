// The printable page drawn on the real device with the game's data: the
// print layout's size and dots, the title and continue code, icons turned by
// their angles and labelled, nothing dark between the dots, the screen and
// print colours, and the saved sheet. Pictures go under the build folder
// ("print-page-*.png") to be looked at.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <memory>
#include <string>
#include <vector>

#include "capture/CharacterScene.h"
#include "capture/DesignKind.h"
#include "core/Memory.h"
#include "core/Path.h"
#include "core/Resource.h"
#include "media/Renderer.h"
#include "platform/Image.h"
#include "game/ModemBox.h"
#include "media/Printer.h"
#include "media/Sound.h"
#include "media/Texture.h"
#include "world/PrintPage.h"
#include "world/Task.h"

namespace {

namespace fs = std::filesystem;

constexpr float kPi = std::numbers::pi_v<float>;
constexpr int32 kW = TPrintPage::kPrintWidth;
constexpr int32 kH = TPrintPage::kPrintHeight;

struct TRgb {
  int32 r, g, b;
};

// A pixel of the printed picture at (column, row from the top).
TRgb At(const TArray<uint8>& image, int32 x, int32 y) {
  const uint8* p = image.Data() + size_t(kH - 1 - y) * kW * 3 + size_t(x) * 3;
  return {p[2], p[1], p[0]};
}

// The printed pixel of a page point (page units, y up).
void PagePixel(float px, float py, int32& x, int32& y) {
  x = int32(std::lround(395.0f + px));
  y = int32(std::lround(554.0f - py));
}

void MarkerPixel(float fx, float fy, int32& x, int32& y) { PagePixel((fx - 0.5f) * 750.0f, (fy - 0.5f) * -900.0f, x, y); }

TMarker Marker(int32 type, float x, float y, float angleDegrees = 0.0f, int32 h0 = 0, int32 h1 = 1,
               const char* text = "") {
  TMarker m;
  m.type = type;
  m.x = x;
  m.y = y;
  m.angle = angleDegrees * kPi / 180.0f;
  m.height0 = h0;
  m.height1 = h1;
  m.text = text;
  return m;
}

void SavePng(const TArray<uint8>& image, const char* name) {
  TArray<uint8> rgb;
  rgb.SetCount(kW * kH * 3);
  for (int32 y = 0; y < kH; ++y) {
    for (int32 x = 0; x < kW; ++x) {
      const TRgb c = At(image, x, y);
      uint8* o = rgb.Data() + (size_t(y) * kW + x) * 3;
      o[0] = uint8(c.r), o[1] = uint8(c.g), o[2] = uint8(c.b);
    }
  }
  std::string error;
  std::vector<uint32_t> words(size_t(kW) * kH);
  for (size_t i = 0; i < words.size(); ++i) {
    words[i] = 0xff000000u | uint32_t(rgb[int32(i * 3)]) << 16 | uint32_t(rgb[int32(i * 3 + 1)]) << 8 | rgb[int32(i * 3 + 2)];
  }
  platform::WritePngFile((fs::path(ZEPHRANE_BUILD_DIR) / name).c_str(), platform::TGpuFormat::XRGB8, kW, kH,
                         words.data(), &error);
}

class PrintPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetDataFolder(TString((fs::path(ZEPHRANE_BUILD_DIR) / "bin/Data/").string().c_str()));
    ASSERT_TRUE(TRenderer::Instance().Init(false, 800, 600)) << "no OpenGL 3.3 device";
    g_assertFailed = 0;
    page = new TPrintPage();
    page->Init(nullptr, nullptr);
  }
  void TearDown() override {
    delete page;
    TResManager::Instance().Flush();
    TRenderer::Instance().Shutdown();
    TResManager::Instance().Flush();
    SetDataFolder("");
  }

  // A task of a few markers of every kind that prints something.
  void FillTask(TTask& task) {
    task.name = "Rocket Ridge";
    task.continue_ = "ZX42";
    const TMarker markers[] = {
        Marker(MARKER_PLATFORM_ABS, 0.5f, 0.5f, 0, 3),
        Marker(MARKER_PLATFORM_REL, 0.25f, 0.3f, 0, -2),
        Marker(MARKER_PLATFORM_RAMP_ABS, 0.75f, 0.3f, 135, 1, 2),
        Marker(MARKER_ARROW, 0.25f, 0.75f, 0),
        Marker(MARKER_ARROW, 0.5f, 0.75f, 90),
        Marker(MARKER_STAR, 0.75f, 0.75f, 0, 2),
        Marker(MARKER_ELEVATOR, 0.85f, 0.55f, 0, 1, 3),
        Marker(MARKER_GOAL, 0.15f, 0.55f, 0, 4),
        Marker(MARKER_TEXT, 0.05f, 0.9f, 0, 0, 1, "Draw a ring round each platform"),
        Marker(MARKER_TRIGGER, 0.5f, 0.1f),
    };
    for (const TMarker& m : markers) {
      task.markers.markers[task.markers.count++] = m;
    }
  }

  TPrintPage* page = nullptr;
};

TEST_F(PrintPageTest, PrintLayoutPlacesDotsTitleCodeAndTurnedIcons) {
  TTask task;
  FillTask(task);
  page->SetTask(task);
  TArray<uint8> image;
  ASSERT_TRUE(page->RenderPrintImage(image));
  ASSERT_EQ(image.Count(), kW * 3 * kH) << "792 x 1024, rows of 2376 bytes";
  SavePng(image, "print-page-task.png");

  // The five dots, solid pure red at their centres.
  const float dots[5][2] = {{-375, 450}, {-187.5f, 450}, {375, 450}, {375, -450}, {-375, -450}};
  for (const auto& d : dots) {
    int32 x, y;
    PagePixel(d[0], d[1], x, y);
    const TRgb c = At(image, x, y);
    EXPECT_TRUE(c.r > 240 && c.g < 20 && c.b < 20) << x << "," << y;
  }

  // Above the top dots: the title in black, centred on the page; the code in
  // grey, ending at the page's right edge.
  int32 titleMin = kW, titleMax = -1, codeMax = -1;
  for (int32 y = 0; y < 84; ++y) {
    for (int32 x = 0; x < kW; ++x) {
      const TRgb c = At(image, x, y);
      if (c.r < 60 && c.g < 60 && c.b < 60) {
        titleMin = std::min(titleMin, x), titleMax = std::max(titleMax, x);
      } else if (std::abs(c.r - 128) < 24 && std::abs(c.g - c.r) < 8 && std::abs(c.b - c.r) < 8 && x > 600) {
        codeMax = std::max(codeMax, x);
      }
    }
  }
  ASSERT_GE(titleMax, 0) << "no title";
  EXPECT_NEAR((titleMin + titleMax) / 2.0f, 395.0f, 4.0f);
  EXPECT_NEAR(codeMax, 770, 4) << "code right-aligned at the page's edge";

  // Arrows (peach) point right at angle 0 and up at 90 degrees.
  auto peach = [&](int32 x, int32 y) {
    const TRgb c = At(image, x, y);
    return c.r > 240 && c.b < 235 && c.b > 150;
  };
  int32 ax, ay;
  MarkerPixel(0.25f, 0.75f, ax, ay);
  EXPECT_TRUE(peach(ax + 20, ay));
  EXPECT_FALSE(peach(ax, ay - 20));
  MarkerPixel(0.5f, 0.75f, ax, ay);
  EXPECT_TRUE(peach(ax, ay - 20));
  EXPECT_FALSE(peach(ax + 20, ay));

  // The platform's height sits in the ring's open middle in the icon's own
  // light cyan; the star's is white over its yellow.
  auto cyan = [&](int32 x, int32 y) {
    const TRgb c = At(image, x, y);
    return c.r < 240 && c.r > 180 && c.g > 240 && c.b > 240;
  };
  int32 px, py, middleCyan = 0, ringCyan = 0;
  MarkerPixel(0.5f, 0.5f, px, py);
  for (int32 dy = -8; dy <= 8; ++dy)
    for (int32 dx = -8; dx <= 8; ++dx) middleCyan += cyan(px + dx, py + dy) ? 1 : 0;
  EXPECT_GT(middleCyan, 10) << "the label '3'";
  for (int32 dx = 22; dx <= 28; ++dx) ringCyan += cyan(px + dx, py) ? 1 : 0;
  EXPECT_GT(ringCyan, 3) << "the ring";

  // Nothing between the dots that a scan reads as dark, the TEXT marker's
  // peach text included: the scan's ink measure (grey level, with saturated
  // colours counting lighter) stays well above any ink.
  int32 dark = 0;
  for (int32 y = 104 + 24; y <= 1004 - 24; ++y) {
    for (int32 x = 20 + 24; x <= 770 - 24; ++x) {
      const TRgb c = At(image, x, y);
      const int32 intensity = (c.r + c.g + c.b) / 3;
      const int32 hi = std::max({c.r, c.g, c.b}), lo = std::min({c.r, c.g, c.b});
      const int32 k = 255 + (lo - hi) * 255 / (hi + 1) / 3;
      if (255 - k * (255 - intensity) / 255 < 190) ++dark;
    }
  }
  EXPECT_EQ(dark, 0);
}

TEST_F(PrintPageTest, LabelsFollowTheMarkerTypeAndRampsTurnTheMirroredIcon) {
  struct TCase {
    TMarker marker;
    int32 glyphs;
  };
  const TCase cases[] = {
      {Marker(MARKER_PLATFORM_REL, 0.5f, 0.5f, 0, -2), 2},   // "-2"
      {Marker(MARKER_PLATFORM_REL, 0.5f, 0.5f, 0, 3), 2},    // "+3"
      {Marker(MARKER_PLATFORM_ABS, 0.5f, 0.5f, 0, 3), 1},    // "3"
      {Marker(MARKER_PLATFORM_RAMP_REL, 0.5f, 0.5f, 0, 1, 12), 5},  // "+1", "+12"
      {Marker(MARKER_ENEMY, 0.5f, 0.5f, 0, 5), 0},
      {Marker(MARKER_ELEVATOR, 0.5f, 0.5f, 0, 1, 3), 2},
  };
  for (const TCase& c : cases) {
    TTask task;
    task.markers.markers[task.markers.count++] = c.marker;
    page->SetTask(task);
    EXPECT_EQ(page->batch.GetEntry(1).vertexCount / 4, c.glyphs) << c.marker.type << " " << c.marker.height0;
    EXPECT_EQ(page->batch.GetEntry(0).vertexCount / 4, c.glyphs >= 0 ? 1 : 0);
  }
  float angle = 0.0f;
  EXPECT_EQ(TPrintPage::IconCellForMarker(MARKER_PLATFORM_RAMP_ABS, 3 * kPi / 4, &angle), 5);
  EXPECT_NEAR(angle, -kPi / 4, 1e-5f);
  EXPECT_EQ(TPrintPage::IconCellForMarker(MARKER_PLATFORM_RAMP_REL, 3 * kPi / 2, &angle), 5);
  EXPECT_NEAR(angle, kPi / 2, 1e-5f);
  EXPECT_EQ(TPrintPage::IconCellForMarker(MARKER_PLATFORM_RAMP_ABS, kPi / 2, &angle), 4);
  EXPECT_EQ(TPrintPage::IconCellForMarker(MARKER_TEXT, 0, &angle), -1);
  EXPECT_EQ(TPrintPage::IconCellForMarker(MARKER_TRIGGER, 0, &angle), -1);

  // A marker whose type text named none of the known types prints nothing.
  TTask unknown;
  unknown.markers.markers[unknown.markers.count++] = Marker(MARKER_UNKNOWN, 0.5f, 0.5f, 0, 3);
  page->SetTask(unknown);
  EXPECT_EQ(TPrintPage::IconCellForMarker(MARKER_UNKNOWN, 0, &angle), -1);
  EXPECT_EQ(page->batch.GetEntry(0).vertexCount, 0);
  EXPECT_EQ(page->batch.GetEntry(1).vertexCount, 0);
}

TEST_F(PrintPageTest, ScreenColoursComeAndGoWithTheLayout) {
  TTask task;
  task.markers.markers[task.markers.count++] = Marker(MARKER_PLATFORM_ABS, 0.5f, 0.5f, 0, 3);
  task.markers.markers[task.markers.count++] = Marker(MARKER_ARROW, 0.3f, 0.3f);
  page->SetTask(task);
  auto firstColours = [&]() {
    page->batch.Lock();
    const uint32 icon = page->batch.GetEntry(0).vertices[0].color;
    const uint32 arrow = page->batch.GetEntry(0).vertices[4].color;
    page->batch.Unlock();
    return std::make_pair(icon, arrow);
  };
  page->Render(1);
  page->Render(1);
  EXPECT_EQ(firstColours(), std::make_pair(TPrintPage::kScreenCyan, TPrintPage::kScreenPeach));
  page->Render(2);
  EXPECT_EQ(firstColours(), std::make_pair(TPrintPage::kPrintCyan, TPrintPage::kPrintPeach));
}

TEST_F(PrintPageTest, MissingOrNarrowIconSheetDrawsNoIcon) {
  // A sheet narrower than one cell has no cells to cut: nothing is drawn
  // (and nothing divides by zero).
  TTask task;
  task.markers.markers[task.markers.count++] = Marker(MARKER_PLATFORM_ABS, 0.5f, 0.5f, 0, 3);
  page->iconTexture.Release();
  TPrintPage narrow;
  narrow.Init(nullptr, nullptr);
  narrow.iconTexture.Release();
  narrow.SetTask(task);
  EXPECT_EQ(narrow.batch.GetEntry(0).vertexCount, 0);
  EXPECT_EQ(narrow.batch.GetEntry(1).vertexCount, 0) << "no labels without their icon";
  EXPECT_EQ(g_assertFailed, 0);
}

TEST_F(PrintPageTest, SavesTheWholeSheetAsBmp) {
  TTask task;
  FillTask(task);
  page->SetTask(task);
  page->Render(1);
  const fs::path file = fs::path(ZEPHRANE_BUILD_DIR) / "print-page-sheet.bmp";
  fs::remove(file);
  ASSERT_TRUE(page->SaveToFile(TString(file.c_str())));
  platform::TImage bmp;
  std::string error;
  ASSERT_TRUE(platform::ReadImageFile(file.c_str(), &bmp, &error)) << error;
  EXPECT_EQ(bmp.width, 1024);
  EXPECT_EQ(bmp.height, 1024);
  EXPECT_EQ(page->layout, 1) << "the screen view is back";
}

TEST_F(PrintPageTest, DesignSheetsPrintTheirFrameLightWhereItsPointsAre) {
  for (const int32 kind : {int32(DESIGN_VOVUDERIR), int32(DESIGN_JETPACK), int32(DESIGN_TREE)}) {
    SCOPED_TRACE(g_designKinds[kind].displayName);
    auto scenes = std::make_unique<TCharacterScene[]>(kDesignKindCount);
    scenes[kind].Init(g_designKinds[kind].displayName, g_designKinds[kind].sceneFile);
    ASSERT_GT(scenes[kind].framePoints.Count(), 2);
    TPrintPage sheet;
    sheet.Init(scenes.get(), nullptr);
    sheet.SetDesign(kind);
    TArray<uint8> image;
    ASSERT_TRUE(sheet.RenderPrintImage(image));
    SavePng(image, (std::string("print-page-design-") + g_designKinds[kind].displayName + ".png").c_str());
    // Each frame point (page-mask pixels) lies on the printed frame, in
    // light cyan; the dots are there and the jump rulers are not.
    for (const TVec2& p : scenes[kind].framePoints) {
      const int32 x = 20 + int32(p.x / 1024.0f * 750.0f), y = 104 + int32(p.y / 1024.0f * 900.0f);
      bool onFrame = false;
      for (int32 dy = -2; dy <= 2; ++dy) {
        for (int32 dx = -2; dx <= 2; ++dx) {
          const TRgb c = At(image, std::clamp(x + dx, 0, kW - 1), std::clamp(y + dy, 0, kH - 1));
          onFrame = onFrame || (c.r < 250 && c.r > 200 && c.g > 245 && c.b > 245);
        }
      }
      EXPECT_TRUE(onFrame) << p.x << ", " << p.y;
    }
    int32 ruler = 0;
    for (int32 y = 0; y < 84; ++y)
      for (int32 x = 0; x < 120; ++x) ruler += At(image, x, y).r < 200 ? 1 : 0;
    EXPECT_EQ(ruler, 0);
  }
}

// The page's target as the sketch pad shows it (rows from the top, bytes
// blue, green, red, unused), after a Render(1).
std::vector<TRgb> ScreenView(const TPrintPage& sheet) {
  constexpr int32 n = TPrintPage::kTargetSize;
  std::vector<TRgb> pixels;
  TTextureLocal copy;
  copy.Create(TEXFMT_X8R8G8B8, n, n);
  copy.CopyFrom(*sheet.target->GetTexture());
  if (const uint8* bytes = copy.Lock()) {
    pixels.resize(size_t(n) * n);
    for (size_t i = 0; i < pixels.size(); ++i) {
      pixels[i] = {bytes[i * 4 + 2], bytes[i * 4 + 1], bytes[i * 4 + 0]};
    }
    copy.Unlock();
  }
  return pixels;
}

void SaveScreenPng(const std::vector<TRgb>& pixels, const std::string& name) {
  constexpr int32 n = TPrintPage::kTargetSize;
  std::vector<uint32_t> words(pixels.size());
  for (size_t i = 0; i < words.size(); ++i) {
    words[i] = 0xff000000u | uint32_t(pixels[i].r) << 16 | uint32_t(pixels[i].g) << 8 | uint32_t(pixels[i].b);
  }
  std::string error;
  platform::WritePngFile((fs::path(ZEPHRANE_BUILD_DIR) / name).c_str(), platform::TGpuFormat::XRGB8, n, n,
                         words.data(), &error);
}

bool NotWhite(const TRgb& c) { return c.r < 250 || c.g < 250 || c.b < 250; }

// A tint the scan reads as paper, by the plain mean and by luminance.
bool LightTint(const TRgb& c) {
  return (c.r + c.g + c.b) / 3.0 >= 230.0 && 0.299 * c.r + 0.587 * c.g + 0.114 * c.b >= 230.0;
}

// A design that stands shows where it stands: the ground line at the
// default body's feet (where the sheet's "Ground" node is), reaching past
// the frame, labelled underneath, all in tints the scan reads as paper; in
// the sketch pad's view too. A worn or flying design prints nothing below
// its frame.
TEST_F(PrintPageTest, StandingDesignsPrintALightLabelledGroundLineAtTheirFeet) {
  for (int32 kind = 0; kind < kDesignKindCount; ++kind) {
    const std::string name = g_designKinds[kind].displayName;
    SCOPED_TRACE(name);
    auto scenes = std::make_unique<TCharacterScene[]>(kDesignKindCount);
    scenes[kind].Init(g_designKinds[kind].displayName, g_designKinds[kind].sceneFile);
    const TCharacterScene& scene = scenes[kind];
    ASSERT_GT(scene.framePoints.Count(), 2);
    float left = 1.0f, right = -1.0f, bottom = 1.0f;
    for (const TVec2& p : scene.framePoints) {
      left = std::min(left, p.x / 512.0f - 1.0f);
      right = std::max(right, p.x / 512.0f - 1.0f);
      bottom = std::min(bottom, 1.0f - p.y / 512.0f);
    }
    const bool standing = kind == DESIGN_VOVUDERIR || kind == DESIGN_FLOWER || kind == DESIGN_TREE ||
                          kind == DESIGN_STATUE;
    EXPECT_EQ(scene.hasGround, standing);
    TPrintPage sheet;
    sheet.Init(scenes.get(), nullptr);
    sheet.SetDesign(kind);
    TArray<uint8> image;
    ASSERT_TRUE(sheet.RenderPrintImage(image));
    SavePng(image, ("print-page-ground-" + name + ".png").c_str());
    // Printed: sheet (x', y') is page (375 x', 450 y').
    const auto printed = [&](float sx, float sy) {
      int32 x = 0, y = 0;
      PagePixel(sx * 375.0f, sy * 450.0f, x, y);
      return At(image, std::clamp(x, 0, kW - 1), std::clamp(y, 0, kH - 1));
    };
    // The band from just above the ground (or just under the frame) down to
    // a little above the dot rectangle's bottom: the line, its hatching and
    // the label.
    const float bandTop = standing ? scene.groundPoint.y + 10.0f / 450.0f : bottom - 8.0f / 450.0f;
    int32 marked = 0, dark = 0;
    for (float sy = bandTop; sy > -0.95f; sy -= 1.0f / 450.0f) {
      for (float sx = left - 0.1f; sx <= right + 0.1f; sx += 1.0f / 375.0f) {
        const TRgb c = printed(sx, sy);
        marked += NotWhite(c) ? 1 : 0;
        dark += LightTint(c) ? 0 : 1;
      }
    }
    EXPECT_EQ(dark, 0) << "everything printed there reads as paper";
    if (!standing) {
      EXPECT_EQ(marked, 0) << "nothing under the frame of a design that does not stand";
      continue;
    }
    EXPECT_NEAR(scene.groundPoint.y, bottom, 0.01f) << "the default bodies stand on the frame's bottom";
    // The line beyond the frame's sides, at the ground's height.
    for (const float sx : {left - 0.04f, right + 0.04f}) {
      bool onLine = false;
      for (float dy = -3.0f; dy <= 3.0f; dy += 1.0f) {
        onLine = onLine || NotWhite(printed(sx, scene.groundPoint.y + dy / 450.0f));
      }
      EXPECT_TRUE(onLine) << "at sheet x " << sx;
      EXPECT_FALSE(NotWhite(printed(sx, scene.groundPoint.y + 12.0f / 450.0f))) << "a thin line";
    }
    // The label: some hundreds of tinted pixels under the line's middle.
    int32 label = 0;
    for (float sy = scene.groundPoint.y - 22.0f / 450.0f; sy > scene.groundPoint.y - 60.0f / 450.0f;
         sy -= 1.0f / 450.0f) {
      for (float sx = scene.groundPoint.x - 0.15f; sx <= scene.groundPoint.x + 0.15f; sx += 1.0f / 375.0f) {
        label += NotWhite(printed(sx, sy)) ? 1 : 0;
      }
    }
    EXPECT_GT(label, 100);

    // The sketch pad's view: the dot rectangle fills the target.
    sheet.Render(1);
    const std::vector<TRgb> screen = ScreenView(sheet);
    ASSERT_FALSE(screen.empty());
    SaveScreenPng(screen, "print-page-ground-" + name + "-screen.png");
    const auto shown = [&](float sx, float sy) {
      const int32 x = std::clamp(int32((0.5f * sx + 0.5f) * 1024.0f), 0, 1023);
      const int32 y = std::clamp(int32((0.5f - 0.5f * sy) * 1024.0f), 0, 1023);
      return screen[size_t(y) * 1024 + size_t(x)];
    };
    bool lineShown = false;
    for (float dy = -4.0f; dy <= 4.0f; dy += 1.0f) {
      lineShown = lineShown || NotWhite(shown(right + 0.04f, scene.groundPoint.y + dy / 512.0f));
    }
    EXPECT_TRUE(lineShown);
    int32 labelShown = 0;
    for (float sy = scene.groundPoint.y - 0.04f; sy > scene.groundPoint.y - 0.14f; sy -= 1.0f / 512.0f) {
      for (float sx = scene.groundPoint.x - 0.15f; sx <= scene.groundPoint.x + 0.15f; sx += 1.0f / 512.0f) {
        labelShown += NotWhite(shown(sx, sy)) ? 1 : 0;
      }
    }
    EXPECT_GT(labelShown, 100);
  }
}

TEST_F(PrintPageTest, FaxBoxShowsItsMessageAndButtons) {
  TSoundManager::Instance().Init(nullptr, true);
  setenv("CUPS_SERVER", "/nonexistent/zephrane-cups.sock", 1);
  TPrinter printer("Zephrane", "");
  {
    TModemBox box;
    box.Load(&printer);
    box.OpenIncoming();
    for (int32 i = 0; i < 20; ++i) {
      box.Update(0.016f);
    }
    ASSERT_EQ(box.machine.CurrentState(), &box.stateIncomingIdle);
    const TModemBox::TRect yes = box.stateIncomingIdle.rects[TModemBox::kYes];
    box.UpdateIncoming((yes.minX + yes.maxX) / 2, (yes.minY + yes.maxY) / 2);
    TRenderer& renderer = TRenderer::Instance();
    ASSERT_TRUE(renderer.BeginScene());
    renderer.SetRenderTarget(nullptr);
    renderer.Clear(TColor(0.2f, 0.3f, 0.2f, 1.0f));
    box.Render();
    TArray<uint32> pixels;
    ASSERT_TRUE(renderer.ReadBackBuffer(pixels));
    renderer.EndScene();
    std::string error;
    platform::WritePngFile((fs::path(ZEPHRANE_BUILD_DIR) / "print-faxbox.png").c_str(), platform::TGpuFormat::XRGB8,
                           800, 600, pixels.Data(), &error);
    // The lit YES in orange at its button's place (y up in interface units).
    int32 orange = 0;
    for (int32 y = 600 - yes.maxY; y <= 600 - yes.minY; ++y) {
      for (int32 x = yes.minX; x <= yes.maxX; ++x) {
        const uint32 p = pixels[y * 800 + x];
        if (((p >> 16) & 0xff) > 200 && ((p >> 8) & 0xff) > 100 && ((p >> 8) & 0xff) < 180 && (p & 0xff) < 80) {
          ++orange;
        }
      }
    }
    EXPECT_GT(orange, 10);
  }
  TSoundManager::Instance().Close();
}

}  // namespace
