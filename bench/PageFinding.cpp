// Per camera frame: red-dot detection plus the page pose search, on a clean
// page, a page among red clutter and a room without a page. Per scan and per
// live-preview frame: ink thresholding at 1024 x 1024 and 256 x 256.
#include <benchmark/benchmark.h>

#include <memory>

#include "capture/DotDetector.h"
#include "capture/InkThresholder.h"
#include "capture/PagePose.h"
#include "tools/pagesim/CpuRectifier.h"
#include "tools/pagesim/SyntheticFrame.h"

namespace {

enum TScene { kCleanPage, kPageAmongClutter, kNoPage };

pagesim::TFrameParams SceneParams(TScene scene) {
  pagesim::TFrameParams p;
  p.tiltDegrees = 25.0f;
  p.turnDegrees = 10.0f;
  p.rollDegrees = 8.0f;
  p.distance = 9.5f;
  p.ink = pagesim::DefaultInk();
  if (scene != kCleanPage) {
    p.clutter = pagesim::DefaultClutter();
  }
  p.drawPage = scene != kNoPage;
  return p;
}

// The frame in the camera connection's row order.
TArray<uint8> CameraFrame(TScene scene) {
  pagesim::TSyntheticFrame frame;
  pagesim::RenderFrame(SceneParams(scene), frame);
  return pagesim::ReverseRows(frame.rgb, pagesim::kFrameWidth, pagesim::kFrameHeight, 3);
}

void BM_DotsAndPose(benchmark::State& state) {
  const TScene scene = TScene(state.range(0));
  const TArray<uint8> frame = CameraFrame(scene);
  auto detector = std::make_unique<TDotDetector>();
  TPagePose pose;
  for (auto _ : state) {
    detector->Detect(frame);
    pose.Search(*detector, 5.0f, 6.0f);
    // A const copy: the writable form of DoNotOptimize may hand a float
    // back through an integer register and garble it.
    const float fit = pose.fitError;
    benchmark::DoNotOptimize(fit);
  }
  state.counters["blobs"] = detector->blobCount;
  state.counters["found"] = pose.FoundThisFrame() ? 1 : 0;
}
BENCHMARK(BM_DotsAndPose)->Arg(kCleanPage)->ArgName("clean_page")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DotsAndPose)->Arg(kPageAmongClutter)->ArgName("red_clutter")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DotsAndPose)->Arg(kNoPage)->ArgName("no_page")->Unit(benchmark::kMicrosecond);

void BM_Threshold(benchmark::State& state) {
  const int32 size = int32(state.range(0));
  // A page straightened from a camera frame, as the capture process reads
  // it back.
  const TArray<uint8> frame = CameraFrame(kPageAmongClutter);
  auto detector = std::make_unique<TDotDetector>();
  TPagePose pose;
  detector->Detect(frame);
  pose.Search(*detector, 5.0f, 6.0f);
  TArray<uint32> page;
  if (!pagesim::RectifyPage(pose, frame.Data(), pagesim::kFrameWidth, pagesim::kFrameHeight, size, page)) {
    state.SkipWithError("no page found in the synthetic frame");
    return;
  }
  auto thresholder = std::make_unique<TInkThresholder>();
  thresholder->Init(size, size);
  TArray<uint8> mask;
  mask.SetCount(size * size);
  for (auto _ : state) {
    const int32 threshold = thresholder->Process(page, mask);
    benchmark::DoNotOptimize(threshold);
  }
}
BENCHMARK(BM_Threshold)->Arg(1024)->ArgName("size")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Threshold)->Arg(256)->ArgName("size")->Unit(benchmark::kMicrosecond);

}  // namespace
