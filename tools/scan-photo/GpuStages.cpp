/*
 * Offers a list of scan stages in which the steps from dots to threshold run through the capture
 * process on the GPU. The stages share one TGpuScan: RunOpen fills it, the following ones use it
 * in list order, and CloseGpu empties it, either in the last GPU stage or as soon as one of them
 * stops early. Each stage copies its results into the scan context, so the borrowed stages that
 * come after the close do not depend on the capture process.
 */
#include "tools/scan-photo/GpuStages.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "capture/CaptureProcess.h"
#include "core/Resource.h"
#include "media/Renderer.h"
#include "platform/CameraHandFed.h"
#include "tools/pagesim/SyntheticFrame.h"

namespace {

// The window is never shown; the capture process draws into its own targets.
constexpr int32 kWindowSide = 256;

// What lives between the stages of one GPU run. The kit belongs to the
// capture process's camera; the pointer stays valid while that lives.
struct TGpuScan {
  std::unique_ptr<TCaptureProcess> process;
  platform::THandFedCameraKit* kit = nullptr;
};

// The one instance is made on first use and shared by all stages. Between RunOpen and CloseGpu its
// pointers are set; outside that span they are null.
TGpuScan& Gpu() {
  static TGpuScan gpu;
  return gpu;
}

// The capture process goes before the renderer it draws with.
void CloseGpu() {
  TGpuScan& gpu = Gpu();
  // A null process means nothing is open, so a second call does nothing.
  if (gpu.process == nullptr) {
    return;
  }
  // Destroying the process ends the life of the kit, so the plain pointer is cleared with it.
  gpu.process.reset();
  gpu.kit = nullptr;
  TRenderer::Instance().Shutdown();
  TResManager::Instance().Flush();
}

// Finds a stage by name in the shared list. An unknown name gives a stage with null functions
// instead of failing, so a renamed stage shows up as "missing" in the GPU list.
const TScanStage& Stage(const char* name) {
  const TArray<TScanStage>& stages = ScanStages();
  for (const TScanStage& stage : stages) {
    if (std::strcmp(stage.name, name) == 0) {
      return stage;
    }
  }
  static const TScanStage missing{"missing", nullptr, nullptr};
  return missing;
}

TStageResult RunOpen(TScanContext& context) {
  // The last argument 0 keeps a value already set in the environment, so a user can still choose
  // another video driver.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  if (!TRenderer::Instance().Init(false, kWindowSide, kWindowSide)) {
    context.error = "no OpenGL 3.3 device for --gpu";
    return TStageResult::kFailed;
  }
  TGpuScan& gpu = Gpu();
  auto kit = std::make_unique<platform::THandFedCameraKit>();
  // The pointer is taken before the kit is moved into Start, since the local unique_ptr is empty
  // afterwards.
  gpu.kit = kit.get();
  gpu.process = std::make_unique<TCaptureProcess>();
  if (!gpu.process->Start(std::move(kit))) {
    // The process is already stored at this point, so CloseGpu also shuts down the renderer opened
    // above.
    CloseGpu();
    context.error = "the capture process found no camera";
    return TStageResult::kFailed;
  }
  return TStageResult::kContinue;
}

// The frame as the camera kit delivers it (rows from the top), through the
// capture process's per-frame step.
TStageResult RunFrame(TScanContext& context) {
  TGpuScan& gpu = Gpu();
  // The rows are reversed because the kit wants the top row first; the 3 is the number of bytes a
  // pixel.
  const TArray<uint8> rows = pagesim::ReverseRows(context.frame, TDotDetector::kWidth, TDotDetector::kHeight, 3);
  if (!gpu.kit->Deliver(rows.Data())) {
    CloseGpu();
    context.error = "the camera frame was not taken";
    return TStageResult::kFailed;
  }
  gpu.process->UpdateFromCamera();
  const TDotDetector& detector = *gpu.process->dotDetector;
  // The findings are copied because the detector belongs to the capture process and is destroyed
  // with it.
  context.detector.blobCount = detector.blobCount;
  for (int32 k = 0; k <= detector.blobCount; ++k) {
    context.detector.blobs[k] = detector.blobs[k];
  }
  return TStageResult::kContinue;
}

TStageResult RunPose(TScanContext& context) {
  // The pose is copied before the test, so the context still holds it when the GPU is closed for
  // want of a fit. That case ends as kDone without an error text, not as a failure.
  context.pose = Gpu().process->pose;
  if (!context.pose.HasFit()) {
    CloseGpu();
    return TStageResult::kDone;
  }
  return TStageResult::kContinue;
}

TStageResult RunRectify(TScanContext& context) {
  TCaptureProcess& process = *Gpu().process;
  TRenderer& renderer = TRenderer::Instance();
  if (!renderer.BeginScene()) {
    CloseGpu();
    context.error = "the renderer cannot begin a frame";
    return TStageResult::kFailed;
  }
  // Drawing has to stay between BeginScene and EndScene. The page target filled here is what the
  // threshold stage works from.
  process.RectifyInto(process.pageTarget.Get());
  renderer.EndScene();
  return TStageResult::kContinue;
}

TStageResult RunThreshold(TScanContext& context) {
  TCaptureProcess& process = *Gpu().process;
  // This has to come before the reads below, which take the page, the mask and the ink value from
  // the process.
  context.inkThreshold = process.ThresholdPage();
  const int32 count = TCaptureProcess::kPageSize * TCaptureProcess::kPageSize;
  context.page.SetCount(count);
  const uint8* pixels = process.pageReadback.Lock();
  if (pixels == nullptr) {
    // The readback is unlocked even after a failed lock, and before CloseGpu destroys the process
    // that owns it.
    process.pageReadback.Unlock();
    CloseGpu();
    context.error = "the straightened page could not be read back";
    return TStageResult::kFailed;
  }
  // The copy takes four bytes for each pixel of the square page.
  std::memcpy(context.page.Data(), pixels, size_t(count) * 4);
  process.pageReadback.Unlock();
  // The mask and ink value are taken over while the process still exists, as the next stage closes
  // it.
  context.mask = process.maskBytes;
  context.thresholder.inkValue = process.inkThresholder.inkValue;
  return TStageResult::kContinue;
}

TStageResult RunClose(TScanContext&) {
  CloseGpu();
  return TStageResult::kContinue;
}

}  // namespace

const TArray<TScanStage>& GpuScanStages() {
  // Built once, on the first call, from the shared list as it stands then.
  static const TArray<TScanStage> stages = [] {
    TArray<TScanStage> list;
    list.Append(Stage("load"));
    list.Append({"gpu", RunOpen, nullptr});
    // The run function is replaced but the report is borrowed from the stage of the same name, so
    // both ways of scanning report in the same form.
    list.Append({"dots", RunFrame, Stage("dots").report});
    list.Append({"pose", RunPose, Stage("pose").report});
    list.Append({"rectify", RunRectify, nullptr});
    list.Append({"threshold", RunThreshold, Stage("threshold").report});
    list.Append({"gpu_close", RunClose, nullptr});
    // These come after gpu_close and are taken over whole, working from what the GPU stages left
    // in the context.
    for (const char* name : {"write", "regions", "inflate"}) {
      list.Append(Stage(name));
    }
    return list;
  }();
  return stages;
}
