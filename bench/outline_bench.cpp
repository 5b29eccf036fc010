// From page mask to shapes: the outline stage of a scanned 1024 x 1024 page
// (gap closing, then the region tree) and the medial-axis meshing of one
// outline, as the command center and the level start pay for them.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <random>

#include "capture/Outline.h"
#include "capture/Outliner.h"
#include "capture/Voronoi.h"
#include "tests/capture/MaskDrawing.h"

namespace {

// A closed pen loop around (cx, cy): an ellipse with a hand's wobble, drawn
// as a stroke, optionally with a gap in it.
void DrawLoop(TTestMask& mask, std::mt19937& random, float cx, float cy, float rx, float ry, float pen, bool gap) {
  std::uniform_real_distribution<float> wobble(-0.06f, 0.06f);
  const int32 segments = 48;
  float radiusScale[segments];
  for (float& s : radiusScale) {
    s = 1.0f + wobble(random);
  }
  for (int32 i = 0; i < segments; ++i) {
    if (gap && (i == 5 || i == 6)) {
      continue;  // about 20 pixels left open
    }
    const float a0 = 6.2831853f * float(i) / segments;
    const float a1 = 6.2831853f * float(i + 1) / segments;
    const float s0 = radiusScale[i];
    const float s1 = radiusScale[(i + 1) % segments];
    mask.Stroke(cx + std::cos(a0) * rx * s0, cy + std::sin(a0) * ry * s0, cx + std::cos(a1) * rx * s1,
                cy + std::sin(a1) * ry * s1, pen);
  }
}

void Specks(TTestMask& mask, std::mt19937& random, int32 count) {
  std::uniform_int_distribution<int> pos(0, 1020), size(0, 2);
  for (int32 i = 0; i < count; ++i) {
    const int x = pos(random), y = pos(random);
    mask.Rect(x, y, x + size(random), y + size(random));
  }
}

// A level page as players draw it: eight platform outlines (two of them not
// quite closed), one drawn inside another, a few marks and some scan noise.
TTestMask TypicalLevelPage() {
  TTestMask mask;
  std::mt19937 random(11);
  DrawLoop(mask, random, 200, 200, 120, 70, 5, false);
  DrawLoop(mask, random, 520, 180, 90, 90, 5, true);
  DrawLoop(mask, random, 830, 230, 110, 80, 5, false);
  DrawLoop(mask, random, 230, 520, 140, 90, 5, false);
  DrawLoop(mask, random, 230, 520, 75, 45, 5, false);
  DrawLoop(mask, random, 600, 520, 160, 110, 5, true);
  DrawLoop(mask, random, 300, 830, 200, 90, 5, false);
  DrawLoop(mask, random, 800, 820, 120, 120, 5, false);
  mask.Stroke(430, 380, 480, 430, 4);
  mask.Stroke(700, 700, 760, 690, 4);
  mask.Disc(900, 520, 6);
  Specks(mask, random, 300);
  return mask;
}

// A crowded page: many small and nested outlines, scribbles, filled blobs
// and heavy noise.
TTestMask DenseLevelPage() {
  TTestMask mask;
  std::mt19937 random(23);
  std::uniform_real_distribution<float> pos(60.0f, 964.0f), size(30.0f, 70.0f), any(0.0f, 1023.0f);
  for (int32 i = 0; i < 45; ++i) {
    const float cx = pos(random), cy = pos(random);
    const float r = size(random);
    DrawLoop(mask, random, cx, cy, r, r * 0.8f, 4, i % 4 == 0);
    if (i % 3 == 0) {
      DrawLoop(mask, random, cx, cy, r * 0.5f, r * 0.4f, 3, false);
    }
  }
  for (int32 i = 0; i < 40; ++i) {
    const float x = any(random), y = any(random);
    mask.Stroke(x, y, x + size(random), y + size(random) * 0.5f, 4);
  }
  for (int32 i = 0; i < 15; ++i) {
    mask.Disc(any(random), any(random), size(random) * 0.6f);
  }
  Specks(mask, random, 3000);
  return mask;
}

// A page shaded with hatching: 1200 short pen strokes side by side, every
// one with two ends for the gap closing to weigh against its neighbours'.
TTestMask HatchedPage() {
  TTestMask mask;
  for (int32 row = 0; row < 16; ++row) {
    for (int32 i = 0; i < 75; ++i) {
      const float x = 10.0f + 13.5f * float(i), y = 6.0f + 64.0f * float(row);
      mask.Stroke(x, y, x + 20.0f, y + 54.0f, 4);
    }
  }
  return mask;
}

// A badly lit scan: three pixels in ten read as ink at random, which makes
// clusters with ragged outlines and thousands of tips and specks.
TTestMask NoisyPage() {
  TTestMask mask;
  std::mt19937 random(31);
  std::uniform_int_distribution<int> chance(0, 9);
  for (uint8& v : mask.pixels) {
    v = chance(random) < 3 ? 1 : 0;
  }
  return mask;
}

int32 CountRegions(const TOutline& node) {
  int32 count = node.children.Count();
  for (const TOutline& child : node.children) {
    count += CountRegions(child);
  }
  return count;
}

void OutlineStage(benchmark::State& state, const TTestMask& mask) {
  int32 regions = 0;
  int32 topRegions = 0;
  for (auto _ : state) {
    TOutliner outliner(mask.pixels, TTestMask::kSize, TTestMask::kSize);
    outliner.CloseGaps();
    TOutline root;
    outliner.FindOutlines(root);
    topRegions = root.children.Count();
    regions = CountRegions(root);
    benchmark::DoNotOptimize(root.children.Data());
  }
  state.counters["topRegions"] = float(topRegions);
  state.counters["regions"] = float(regions);
}

void FindOutlinesOnly(benchmark::State& state, const TTestMask& mask) {
  TOutliner outliner(mask.pixels, TTestMask::kSize, TTestMask::kSize);
  for (auto _ : state) {
    TOutline root;
    outliner.FindOutlines(root);
    benchmark::DoNotOptimize(root.children.Data());
  }
}

void BM_OutlineStageTypical(benchmark::State& state) { OutlineStage(state, TypicalLevelPage()); }
void BM_OutlineStageDense(benchmark::State& state) { OutlineStage(state, DenseLevelPage()); }
void BM_FindOutlinesTypical(benchmark::State& state) { FindOutlinesOnly(state, TypicalLevelPage()); }
void BM_FindOutlinesDense(benchmark::State& state) { FindOutlinesOnly(state, DenseLevelPage()); }

// Gap closing alone: stroke ends and dots found and paired.
void CloseGapsOnly(benchmark::State& state, const TTestMask& mask) {
  TOutliner outliner(mask.pixels, TTestMask::kSize, TTestMask::kSize);
  int32 candidates = 0;
  for (auto _ : state) {
    outliner.CloseGaps();
    benchmark::DoNotOptimize(outliner.SourceImage().Data());
  }
  std::memcpy(outliner.WorkImage().Data(), mask.pixels.data(), mask.pixels.size());
  TArray<TOutliner::TStrokeEnd> found;
  outliner.CollectCandidates(found);
  candidates = found.Count();
  state.counters["candidates"] = float(candidates);
}

void BM_CloseGapsHatched(benchmark::State& state) { CloseGapsOnly(state, HatchedPage()); }
void BM_CloseGapsNoisy(benchmark::State& state) { CloseGapsOnly(state, NoisyPage()); }
void BM_OutlineStageHatched(benchmark::State& state) { OutlineStage(state, HatchedPage()); }
void BM_OutlineStageNoisy(benchmark::State& state) { OutlineStage(state, NoisyPage()); }
// Region finding on a page with nothing drawn, as the level start reads a
// blank page: with the thread's outliner kept from call to call, and with a
// fresh one each time, whose megabyte images fault in page by page.
void BM_FindPageRegionsBlank(benchmark::State& state) {
  TArray<uint8> page;
  page.SetCount(TTestMask::kSize * TTestMask::kSize);
  std::memset(page.Data(), 255, size_t(page.Count()));
  TOutline root;
  const bool fresh = state.range(0) != 0;
  for (auto _ : state) {
    if (fresh) {
      TOutliner outliner;
      FindPageRegions(outliner, page.Data(), TTestMask::kSize, TTestMask::kSize, root);
    } else {
      FindPageRegions(page.Data(), TTestMask::kSize, TTestMask::kSize, root);
    }
    benchmark::DoNotOptimize(root.children.Data());
  }
}
BENCHMARK(BM_FindPageRegionsBlank)->Arg(0)->ArgName("fresh")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindPageRegionsBlank)->Arg(1)->ArgName("fresh")->Unit(benchmark::kMillisecond);

BENCHMARK(BM_CloseGapsHatched)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CloseGapsNoisy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OutlineStageHatched)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OutlineStageNoisy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OutlineStageTypical)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OutlineStageDense)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindOutlinesTypical)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindOutlinesDense)->Unit(benchmark::kMillisecond);

// An outline of n points as the level and the balloon inflation mesh them:
// a lumpy blob of about 300 pixels across with a few arms, evenly resampled.
TArray<TVec2> BlobOutline(int32 n) {
  TArray<TVec2> outline;
  const int32 dense = 4096;
  for (int32 i = 0; i < dense; ++i) {
    // Counter-clockwise on the page image, like traced outlines.
    const float a = -6.2831853f * float(i) / float(dense);
    const float r = 150.0f + 35.0f * std::sin(3.0f * a) + 12.0f * std::cos(7.0f * a) + 5.0f * std::sin(17.0f * a);
    outline.Append({512.0f + r * std::cos(a), 512.0f + r * std::sin(a)});
  }
  ResamplePolyline(outline, PolylinePerimeter(outline) / float(n) + 1e-4f);
  return outline;
}

void BM_VoronoiGenerate(benchmark::State& state) {
  const TArray<TVec2> outline = BlobOutline(int32(state.range(0)));
  int32 triangles = 0;
  for (auto _ : state) {
    TVoronoi voronoi;
    voronoi.AddLoop(outline);
    voronoi.Generate();
    triangles = voronoi.triangles.Count();
    benchmark::DoNotOptimize(voronoi.pointInfo.Data());
  }
  state.counters["points"] = float(outline.Count());
  state.counters["triangles"] = float(triangles);
}
BENCHMARK(BM_VoronoiGenerate)->Arg(200)->Arg(500)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);

}  // namespace
