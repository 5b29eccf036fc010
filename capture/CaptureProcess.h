#pragma once
// From webcam frames to the straightened, thresholded page.
//
// Every command-center frame takes the newest camera frame, finds the red
// dots, fits the page pose and uploads the frame into a texture. On demand
// the graphics card draws the camera picture through the pose into a square
// render target (a 10 x 10 grid of textured quads), the target is read back
// and the ink is separated from the paper: at 1024 x 1024 into the page mask
// for a scan, at 256 x 256 on the thresholder thread for the live preview.
// A 256 x 512 overlay outlines the found page for the camera monitor.
//
//   TCaptureProcess capture;          // after the renderer is open
//   capture.Start();                  // false: no camera, pages still load
//   ... per command-center frame:
//   capture.UpdateFromCamera();
//   capture.ProcessPage(false);       // preview and overlay
//   capture.ProcessPage(true);        // on the frame after a scan
//   capture.Stop();                   // before the renderer closes
//
// Game thread only: the camera's thread and the thresholder thread meet it
// through their locked hand-over buffers.
#include <memory>

#include "capture/DotDetector.h"
#include "capture/InkThresholder.h"
#include "capture/PagePose.h"
#include "capture/ThresholderThread.h"
#include "capture/VideoCapture2.h"
#include "core/Array.h"
#include "core/Matrix.h"
#include "core/RefCount.h"
#include "core/String.h"
#include "core/Types.h"
#include "core/Vector.h"
#include "media/Material.h"
#include "media/QuadBatch.h"
#include "media/Texture.h"

namespace platform {
class TCameraKit;
}

class TCaptureProcess {
 public:
  static constexpr int32 kPageSize = 1024;
  static constexpr int32 kPreviewSize = TThresholderThread::kSide;
  static constexpr int32 kOverlayWidth = 256;
  static constexpr int32 kOverlayHeight = 512;
  static constexpr int32 kGridCells = 10;
  // From this many frames without the page on, the overlay shows no outline.
  static constexpr int32 kPageLostFrames = 100;

  // No camera yet, nothing allocated; the renderer must be open.
  TCaptureProcess();
  // Stop, then everything else, in reverse order of the members.
  ~TCaptureProcess();
  TCaptureProcess(const TCaptureProcess&) = delete;
  TCaptureProcess& operator=(const TCaptureProcess&) = delete;

  // Opens the program's camera and creates every buffer and texture. True
  // when a camera is connected; without one, pages can still be loaded and
  // captured from textures.
  bool Start();
  // The same with the camera kit given (the hand-fed kit of the scan
  // harness and the tests); null stands for a kit that could not be had.
  bool Start(std::unique_ptr<platform::TCameraKit> kit);
  // Stops the preview thread, closes the camera and releases the camera,
  // mask and preview textures. The render targets, the masks and the
  // read-back copies stay until destruction.
  void Stop();
  // Pauses (true) or resumes (false) the camera's frames; nothing without a
  // camera.
  void SetPause(bool pause);

  // One camera frame through dots, pose, texture and the page counters.
  void UpdateFromCamera();
  // scan: straighten at 1024 x 1024 and threshold into the page mask.
  // Otherwise: the live preview (the mask of an earlier frame) and the
  // overlay. Nothing without a camera.
  void ProcessPage(bool scan);
  // The given page image becomes the page mask.
  void CaptureFromTexture(const TRefPtr<TResTexture>& texture);
  // A saved page image becomes the page mask; one that cannot be loaded
  // gives a blank page.
  void LoadPage(const TString& path);

  // Draws the camera picture through the page pose into the current target
  // with the current camera, the page's top-left corner at (a.x, b.y) and
  // its bottom-right corner at (b.x, a.y). Nothing without a camera or
  // before the pose's first accepted fit.
  void DrawRectifiedPage(const TVec3& a, const TVec3& b);
  // Debug drawing: the camera picture from a to b with the blobs, the found
  // corners, the fit error and the pose's grid over it.
  void DrawCameraView(const TVec3& a, const TVec3& b);
  // The camera view in the lower left of the screen and the straightened
  // page beside it.
  void RenderDebugView();

  // The two halves of a scan, apart so the scan harness can time them: the
  // page straightened into a square render target (white before the first
  // fit), and the page target read back and thresholded into the mask.
  void RectifyInto(TResTexture* target);
  int32 ThresholdPage();

  TRefPtr<TResTexture> GetCameraTexture() const { return cameraTexture; }
  TRefPtr<TResTexture> GetOverlayTarget() const { return overlayTarget; }
  TRefPtr<TResTexture> GetPreviewTexture() const { return previewTexture; }
  TRefPtr<TResTexture> GetMaskTexture() const { return maskTexture; }

  // Members in the order of their construction.
  std::unique_ptr<TVideoCapture2> camera;  // null: no camera connected
  std::unique_ptr<TDotDetector> dotDetector;
  TPagePose pose;
  TQuadBatch quadBatch;
  TMatrix pageMatrix;  // the page's 4.0 x 4.8 scale, the same in every state
  int32 frameWidth = 1024;
  int32 frameHeight = 512;
  int32 frameBytesPerPixel = 4;
  // The camera frame staged for the texture: blue, green, red, alpha bytes;
  // only the top-left 640 x 480 pixels are written.
  TArray<uint8> frameBytes;
  TMaterial material;  // "diffuse-quad" with the camera texture
  int32 framesWithPage = 0;
  int32 framesWithoutPage = 0;
  float pageWidthRatio = 5.0f;
  float pageHeightRatio = 6.0f;
  TRefPtr<TResTexture> overlayTarget;
  TRefPtr<TResTexture> cameraTexture;
  TArray<uint8> maskBytes;  // 1024 x 1024, rows from the top, 255 paper, 0 ink
  TRefPtr<TResTexture> pageTarget;
  TRefPtr<TResTexture> maskTexture;
  TTextureLocal pageReadback;
  TInkThresholder inkThresholder;
  TArray<uint8> previewBytes;  // 256 x 256, the same form
  TRefPtr<TResTexture> previewTarget;
  TRefPtr<TResTexture> previewTexture;
  TTextureLocal previewReadback;
  TThresholderThread thresholderThread;

 private:
  // "diffuse-quad" showing the given texture.
  static TMaterial QuadMaterial(const TRefPtr<TResTexture>& texture);
  // A one-byte-a-pixel dynamic texture filled with paper.
  static TRefPtr<TResTexture> CreateMaskTexture(int32 side);
  // Where the page point (s, t) lies in the camera texture.
  TVec2 PageTexCoord(float s, float t) const;
  // The overlay: black, with the page's outline while it is in sight.
  void DrawOverlay();
  // The preview target read back and handed to the thresholder thread.
  void PostPreview();
};
