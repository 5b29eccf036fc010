#pragma once
// scan-photo --gpu: the picture goes through the game's own capture process
// on the graphics card instead of the processor copy of the rectification.
// The picture is handed to the capture process as one camera frame; the
// dots, the pose, the straightened page and its mask then come from
// TCaptureProcess, and the report, page.png and mask.png take the same form
// as without --gpu.
//
// The stages differ from the processor run in three places: "gpu" opens the
// renderer (SDL's offscreen driver unless SDL_VIDEODRIVER says otherwise)
// and starts the capture process, "dots" runs the camera frame through it
// (dots, pose and texture upload at once; "pose" only reads the result), and
// "gpu_close" shuts both down again. "rectify" times the drawing of the
// grid; "threshold" includes the read-back, which waits for that drawing.
#include "core/Array.h"
#include "tools/scan-photo/ScanStages.h"

const TArray<TScanStage>& GpuScanStages();
