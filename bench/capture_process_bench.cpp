// The capture process on the graphics card (Mesa's llvmpipe where there is
// no GPU): one scan (straighten at 1024 x 1024, read back, threshold, upload
// the mask) and one live-preview frame (fetch the last preview mask,
// straighten at 256 x 256, read back, hand over to the thresholder thread,
// draw the overlay), on a synthetic page held up to the camera. The per-frame
// camera step (dots, pose, texture upload) is measured too.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "capture/CaptureProcess.h"
#include "core/Resource.h"
#include "media/Renderer.h"
#include "platform/CameraHandFed.h"
#include "tools/pagesim/SyntheticFrame.h"

namespace {

// A renderer on an offscreen window and a capture process that has seen a
// page. Built per benchmark so each runs on a fresh device.
class TCaptureRig {
 public:
  TCaptureRig() {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    opened = TRenderer::Instance().Init(false, 256, 256);
    if (!opened) {
      return;
    }
    pagesim::TFrameParams params;
    params.tiltDegrees = 25.0f;
    params.turnDegrees = 10.0f;
    params.rollDegrees = 8.0f;
    params.distance = 9.5f;
    params.ink = pagesim::DefaultInk();
    pagesim::RenderFrame(params, frame);

    auto owned = std::make_unique<platform::THandFedCameraKit>();
    kit = owned.get();
    process = std::make_unique<TCaptureProcess>();
    process->Start(std::move(owned));
    Feed();
  }

  ~TCaptureRig() {
    process.reset();
    if (opened) {
      TRenderer::Instance().Shutdown();
      TResManager::Instance().Flush();
    }
  }

  void Feed() {
    kit->Deliver(frame.rgb.Data());
    process->UpdateFromCamera();
  }

  bool Ready() const { return opened && process != nullptr && process->camera != nullptr && process->pose.HasFit(); }

  bool opened = false;
  pagesim::TSyntheticFrame frame;
  platform::THandFedCameraKit* kit = nullptr;
  std::unique_ptr<TCaptureProcess> process;
};

// Page processing on a fresh rig: the scan (1024 x 1024 mask) or the live
// preview (256 x 256).
void ProcessPages(benchmark::State& state, bool scan) {
  TCaptureRig rig;
  if (!rig.Ready()) {
    state.SkipWithError("no OpenGL device or no page found");
    return;
  }
  TRenderer& renderer = TRenderer::Instance();
  const TArray<uint8>& mask = scan ? rig.process->maskBytes : rig.process->previewBytes;
  for (auto _ : state) {
    renderer.BeginScene();
    rig.process->ProcessPage(scan);
    renderer.EndScene();
    benchmark::DoNotOptimize(mask.Data());
  }
}

void BM_Scan1024(benchmark::State& state) { ProcessPages(state, true); }
BENCHMARK(BM_Scan1024)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_Preview256(benchmark::State& state) { ProcessPages(state, false); }
BENCHMARK(BM_Preview256)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_CameraFrame(benchmark::State& state) {
  TCaptureRig rig;
  if (!rig.Ready()) {
    state.SkipWithError("no OpenGL device or no page found");
    return;
  }
  for (auto _ : state) {
    rig.Feed();
    benchmark::DoNotOptimize(rig.process->framesWithPage);
  }
}
BENCHMARK(BM_CameraFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
