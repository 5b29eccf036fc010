#pragma once
// A level built as a level start builds it, for the benchmarks that time the
// build itself or run queries on what it leaves: the region tree of a typical
// scanned page with eight platform shapes (two nested) and their markers,
// the page mask as a texture, and TPlatforms with the planet loaded. The
// build runs on the null device, so the GPU shadow passes record nothing,
// unless the fixture opens the real one to draw what it built.
//
//   levelbench::TLevelFixture& level = levelbench::SharedLevel();
//   level.Build();  // platforms, meshes, columns, ground with pits, grid
#include <memory>

#include "capture/Outliner.h"
#include "core/Log.h"
#include "core/Path.h"
#include "media/Renderer.h"
#include "tools/pagesim/LevelPage.h"
#include "world/Level.h"
#include "world/Platforms.h"

namespace levelbench {

struct TLevelFixture {
  static constexpr int32 kPage = 1024;

  // The null device, or with a screen the real one at that size (a display
  // or SDL_VIDEODRIVER=offscreen needed); `opened` says whether it opened.
  explicit TLevelFixture(int32 screenWidth = 0, int32 screenHeight = 0) {
    // The build's log lines go nowhere: the figures are the build and the
    // queries, not the disk of a busy machine.
    OpenLogFile("/dev/null");
    opened = screenWidth > 0 ? TRenderer::Instance().Init(false, screenWidth, screenHeight)
                             : TRenderer::Instance().InitNull(800, 600);
    SetDataFolder(TString(ZEPHRANE_BENCH_DATA_DIR) + "/");
    pagesim::DrawLevelPage(mask, marks);
    FindPageRegions(mask.Data(), kPage, kPage, root);
    static const int32 kTypes[] = {MARKER_PLATFORM_ABS, MARKER_PLATFORM_REL, MARKER_PLATFORM_RAMP_ABS};
    for (const pagesim::TLevelPageMark& m : marks) {
      TMarker& marker = markers.AppendNew();
      marker.type = kTypes[m.kind];
      marker.x = m.x;
      marker.y = m.y;
      marker.height0 = m.height0;
      marker.height1 = m.height1;
      marker.angle = m.angleDegrees * 3.14159265f / 180.0f;
    }
    maskTexture = TRefPtr<TResTexture>(new TResTexture(
        TRenderer::Instance().CreateTexture(TEXFMT_L8, TEXKIND_FILE, kPage, kPage, mask.Data())));
    platforms = std::make_unique<TPlatforms>();
    platforms->LoadPlanet("planet.sce");
  }

  // Without the generated scenes the columns and the planet's collision
  // fence would be missing from the grid, and the level would look cheaper.
  bool HasScenes() const { return platforms->poleMesh != nullptr && platforms->planetScene.GetScene() != nullptr; }

  bool Build() {
    return platforms->Build(TLevel::DefaultPageMatrix(), maskTexture.Get(), markers.Data(), markers.Count(), root,
                            false);
  }

  bool opened = false;
  TArray<uint8> mask;
  TArray<pagesim::TLevelPageMark> marks;
  TOutline root;
  TArray<TMarker> markers;
  TRefPtr<TResTexture> maskTexture;
  std::unique_ptr<TPlatforms> platforms;
};

// Built once for every benchmark and repetition of the program.
inline TLevelFixture& SharedLevel() {
  static TLevelFixture* level = new TLevelFixture();
  return *level;
}

}  // namespace levelbench
