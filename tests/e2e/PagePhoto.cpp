// e2e_page_photo DATA_DIR OUT.png task=N
// e2e_page_photo DATA_DIR OUT.png design=KIND
//
// The photo a player's webcam takes of a drawn page, for the runs of the real
// program through the picture-file camera. The page is what the game prints:
// task N of "tasks.xml" with its marker icons, or the design sheet of KIND
// (display name, e.g. Vovuderir). On a task page a closed felt-pen loop, a
// little wobbly and closing over its start, is drawn around every platform
// mark and the mark printed just above it; on a design sheet a figure fills
// the character's drawing frame. The sheet is then held up tilted, turned
// and rolled in front of the camera, lit unevenly, with sensor noise and a
// little blur, and written as a 640 x 480 PNG.
//
// Prints the number of loops or strokes drawn. Exits with 1 and a message
// when the data cannot be read or the picture cannot be written.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>

#include "capture/CharacterScene.h"
#include "capture/DesignKind.h"
#include "core/Array.h"
#include "core/Path.h"
#include "core/Resource.h"
#include "media/Renderer.h"
#include "tools/pagesim/ImageFiles.h"
#include "tools/pagesim/SyntheticFrame.h"
#include "world/Marker.h"
#include "world/PrintPage.h"
#include "world/Task.h"

namespace {

// Page heights per page width of the dot rectangle (900 / 750): ink
// positions are fractions of the width across and of the height down.
constexpr float kAspect = 1.2f;

pagesim::TInkShape Stroke(float x0, float y0, float x1, float y1, float width) {
  pagesim::TInkShape s;
  s.kind = pagesim::TInkShape::kStroke;
  s.x0 = x0, s.y0 = y0, s.x1 = x1, s.y1 = y1;
  s.width = width;
  return s;
}

// A hand-drawn loop of radius r (page widths) around (cx, cy): the radius
// wanders a little, and the pen runs on past its start so that it closes.
void AddLoop(TArray<pagesim::TInkShape>& ink, float cx, float cy, float r, float phase) {
  constexpr int32 kSteps = 40;
  constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;
  auto at = [&](int32 i, float& x, float& y) {
    const float a = phase + kTwoPi * float(i) / float(kSteps);
    const float wobble = 1.0f + 0.06f * std::sin(3.0f * a + phase) + 0.03f * std::cos(5.0f * a);
    x = cx + r * wobble * std::cos(a);
    y = cy + r * wobble * std::sin(a) / kAspect;
  };
  for (int32 i = 0; i < kSteps + 3; ++i) {
    float x0, y0, x1, y1;
    at(i, x0, y0);
    at(i + 1, x1, y1);
    ink.Append(Stroke(x0, y0, x1, y1, 0.012f));
  }
}

// Loops around each platform mark of the task; the loop's centre sits a
// little above the mark, so that the star printed over a platform lies on
// it too. Returns the number of loops.
int32 InkTaskPage(const TTask& task, TArray<pagesim::TInkShape>& ink) {
  int32 loops = 0;
  for (int32 i = 0; i < task.markers.count; ++i) {
    const TMarker& m = task.markers.markers[i];
    if (!IsPlatformMarker(m.type)) {
      continue;
    }
    AddLoop(ink, m.x, m.y - 0.035f, 0.095f, 0.7f * float(loops));
    ++loops;
  }
  return loops;
}

// A figure in the drawing frame (mask pixels of a 1024 page): head, body,
// arms and legs in thick felt pen. Returns the number of shapes.
int32 InkDesignSheet(const TArray<TVec2>& frame, TArray<pagesim::TInkShape>& ink) {
  float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
  for (const TVec2& p : frame) {
    x0 = std::fmin(x0, p.x / 1024.0f), y0 = std::fmin(y0, p.y / 1024.0f);
    x1 = std::fmax(x1, p.x / 1024.0f), y1 = std::fmax(y1, p.y / 1024.0f);
  }
  const float cx = (x0 + x1) * 0.5f, w = x1 - x0, h = y1 - y0;
  pagesim::TInkShape head;
  head.kind = pagesim::TInkShape::kDisk;
  head.x0 = cx;
  head.y0 = y0 + h * 0.17f;
  head.radius = h * 0.1f * kAspect * 0.8f;
  ink.Append(head);
  ink.Append(Stroke(cx, y0 + h * 0.27f, cx, y0 + h * 0.55f, w * 0.28f));                      // body
  ink.Append(Stroke(cx - w * 0.1f, y0 + h * 0.32f, cx - w * 0.36f, y0 + h * 0.5f, w * 0.08f));  // arms
  ink.Append(Stroke(cx + w * 0.1f, y0 + h * 0.32f, cx + w * 0.36f, y0 + h * 0.5f, w * 0.08f));
  ink.Append(Stroke(cx - w * 0.07f, y0 + h * 0.55f, cx - w * 0.1f, y0 + h * 0.9f, w * 0.1f));   // legs
  ink.Append(Stroke(cx + w * 0.07f, y0 + h * 0.55f, cx + w * 0.1f, y0 + h * 0.9f, w * 0.1f));
  return ink.Count();
}

int Fail(const char* what) {
  std::fprintf(stderr, "e2e_page_photo: %s\n", what);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: e2e_page_photo DATA_DIR OUT.png task=N | design=KIND\n");
    return 2;
  }
  const char* out = argv[2];
  const bool design = std::strncmp(argv[3], "design=", 7) == 0;
  if (!design && std::strncmp(argv[3], "task=", 5) != 0) {
    return Fail("the third argument is task=N or design=KIND");
  }
  SetDataFolder(PathJoin(TString(argv[1]), ""));
  if (!TRenderer::Instance().Init(false, 800, 600)) {
    return Fail("no OpenGL device");
  }

  TArray<uint8> printed;
  TArray<pagesim::TInkShape> ink;
  int32 shapes = 0;
  {
    // Scoped: the page, the tasks and the characters let go of their
    // resources before the renderer closes.
    TPrintPage page;
    TTaskList tasks;
    TCharacterScene characters[kDesignKindCount];
    if (design) {
      const int32 kind = FindDesignKindByName(argv[3] + 7);
      if (kind < 0) {
        return Fail("unknown design kind");
      }
      TCharacterScene::InitAll(characters);
      page.Init(characters, nullptr);
      page.SetDesign(kind);
      shapes = InkDesignSheet(characters[kind].framePoints, ink);
    } else {
      tasks.Load();
      const int32 index = std::atoi(argv[3] + 5);
      if (index < 0 || index >= tasks.GetCount()) {
        return Fail("no such task");
      }
      TTask& task = tasks.GetTask(index);
      task.LoadMarkers();
      page.Init(nullptr, nullptr);
      page.SetTask(task);
      shapes = InkTaskPage(task, ink);
    }
    if (shapes == 0) {
      return Fail("nothing to draw on this page");
    }
    if (!page.RenderPrintImage(printed)) {
      return Fail("the printed page could not be read back");
    }
  }
  TResManager::Instance().Flush();
  TRenderer::Instance().Shutdown();
  TResManager::Instance().Flush();

  // The printer's picture (blue, green, red, bottom row first) as paper
  // colours with the top row first.
  TArray<uint8> sheet;
  sheet.SetCount(pagesim::kPrintedWidth * pagesim::kPrintedHeight * 3);
  for (int32 y = 0; y < pagesim::kPrintedHeight; ++y) {
    const uint8* row = printed.Data() + size_t(pagesim::kPrintedHeight - 1 - y) * pagesim::kPrintedWidth * 3;
    for (int32 x = 0; x < pagesim::kPrintedWidth; ++x) {
      uint8* o = sheet.Data() + (size_t(y) * pagesim::kPrintedWidth + x) * 3;
      o[0] = row[x * 3 + 2], o[1] = row[x * 3 + 1], o[2] = row[x * 3 + 0];
    }
  }

  // Held up by hand at a slant, a lamp to one side.
  pagesim::TFrameParams params;
  params.printedPage = sheet.Data();
  params.ink = ink;
  params.distance = 10.5f;
  params.tiltDegrees = 16.0f;
  params.turnDegrees = -9.0f;
  params.rollDegrees = 6.0f;
  params.lightHigh = 1.0f;
  params.lightLow = 0.7f;
  params.lightAngleDegrees = 35.0f;
  params.noise = 3.0f;
  params.blurRadius = 1;
  params.seed = 7;
  pagesim::TSyntheticFrame frame;
  pagesim::RenderFrame(params, frame);
  if (!frame.pageInFront) {
    return Fail("the page is not in front of the camera");
  }
  if (!pagesim::WritePng(out, pagesim::kFrameWidth, pagesim::kFrameHeight, 3, frame.rgb.Data())) {
    return Fail("the picture could not be written");
  }
  std::printf("%d\n", shapes);
  return 0;
}
