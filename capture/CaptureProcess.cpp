/*
 * Carries a page picture from the camera, a texture or an image file to a mask of ink and paper.
 * UpdateFromCamera stores the newest frame and fits the page pose; ProcessPage then draws that
 * frame through the pose and thresholds it, at once for a scan or on the thresholder thread for
 * the preview. Loaded pages and given textures skip the pose and join the scan path at pageTarget,
 * which ThresholdPage reads. Start has to come first, since it creates the targets and buffers.
 * One quad batch is shared by the drawing methods, so each fills, draws and empties it before
 * returning.
 */
#include "capture/CaptureProcess.h"

#include <cstring>

#include "core/Color.h"
#include "core/Log.h"
#include "media/Camera.h"
#include "media/DebugDraw.h"
#include "media/Renderer.h"
#include "platform/Camera.h"

namespace {

const TColor kWhite(1.0f, 1.0f, 1.0f, 1.0f);
const TColor kOpaqueBlack(0.0f, 0.0f, 0.0f, 1.0f);

// Scales x by 4.0 and z by 4.8, the 5 : 6 proportions of the page (4.0 / 4.8 = 5 / 6); y keeps its
// scale of 1.
TMatrix PageMatrix() {
  TMatrix m;
  MatrixIdentity(m);
  m.m[0][0] = 4.0f;
  m.m[2][2] = 4.8f;
  return m;
}

}  // namespace

// The batch is sized for one entry and 2 · 10 · 10 = 200, two for each cell of the grid
// DrawRectifiedPage fills. More cells need no change here, but a second entry in one batch would.
TCaptureProcess::TCaptureProcess() : pageMatrix(PageMatrix()) { quadBatch.Init(1, 2 * kGridCells * kGridCells); }

TCaptureProcess::~TCaptureProcess() { Stop(); }

TMaterial TCaptureProcess::QuadMaterial(const TRefPtr<TResTexture>& texture) {
  TMaterial quad;
  const TRenderer& renderer = TRenderer::Instance();
  const TResSceneMaterial* description = renderer.GetDefaultMaterial(TRenderer::MATERIAL_DIFFUSE_QUAD);
  if (description != nullptr) {
    quad.Init(*description, renderer.GetDefaultMaterialsScene());
  }
  // Slot 0 is written only when the material has one; otherwise the quad is returned without the
  // texture and the log tells why.
  if (quad.textureCount < 1) {
    LogLine("TCaptureProcess: the material \"diffuse-quad\" has no texture slot");
    return quad;
  }
  quad.textures[0].texture = texture;
  return quad;
}

// The wrapper is returned even when no texture could be created, so users have to test
// GetTexture() as well as the reference.
TRefPtr<TResTexture> TCaptureProcess::CreateMaskTexture(int32 side) {
  TTexture* texture = TRenderer::Instance().CreateTexture(TEXFMT_L8, TEXKIND_DYNAMIC, side, side, nullptr);
  if (texture != nullptr) {
    texture->Fill(255);
  }
  return TRefPtr<TResTexture>(new TResTexture(texture));
}

bool TCaptureProcess::Start() { return Start(platform::AcquireCameraKit()); }

// Everything is created before the connection is looked at, so a false return still leaves the
// page target, mask and thresholder ready for LoadPage and CaptureFromTexture. In that state
// camera is null while dotDetector is not.
bool TCaptureProcess::Start(std::unique_ptr<platform::TCameraKit> kit) {
  if (camera != nullptr) {
    Stop();
  }
  TRenderer& renderer = TRenderer::Instance();
  camera = std::make_unique<TVideoCapture2>(std::move(kit));
  dotDetector = std::make_unique<TDotDetector>();

  frameWidth = 1024;
  frameHeight = 512;
  frameBytesPerPixel = 4;
  frameBytes.SetCount(frameWidth * frameHeight * frameBytesPerPixel);
  std::memset(frameBytes.Data(), 0, size_t(frameBytes.Count()));
  cameraTexture = TRefPtr<TResTexture>(new TResTexture(
      renderer.CreateTexture(TEXFMT_A8R8G8B8, TEXKIND_FILE, frameWidth, frameHeight, frameBytes.Data())));
  // The material keeps its own reference to the camera texture, which is why Stop releases the
  // material as well as cameraTexture.
  material = QuadMaterial(cameraTexture);

  overlayTarget = renderer.CreateRenderTarget(kOverlayWidth, kOverlayHeight, TEXFMT_X8R8G8B8);
  renderer.ClearRenderTarget(overlayTarget.Get(), kOpaqueBlack);

  maskBytes.SetCount(kPageSize * kPageSize);
  // 255 is paper, so the mask reads as a blank page until something is thresholded.
  std::memset(maskBytes.Data(), 255, size_t(maskBytes.Count()));
  pageTarget = renderer.CreateRenderTarget(kPageSize, kPageSize, TEXFMT_X8R8G8B8);
  renderer.ClearRenderTarget(pageTarget.Get(), kWhite);
  maskTexture = CreateMaskTexture(kPageSize);
  pageReadback.Create(TEXFMT_X8R8G8B8, kPageSize, kPageSize);
  inkThresholder.Init(kPageSize, kPageSize);

  previewBytes.SetCount(kPreviewSize * kPreviewSize);
  std::memset(previewBytes.Data(), 255, size_t(previewBytes.Count()));
  previewTarget = renderer.CreateRenderTarget(kPreviewSize, kPreviewSize, TEXFMT_X8R8G8B8);
  renderer.ClearRenderTarget(previewTarget.Get(), kWhite);
  previewTexture = CreateMaskTexture(kPreviewSize);
  previewReadback.Create(TEXFMT_X8R8G8B8, kPreviewSize, kPreviewSize);

  thresholderThread.Reset();
  pageMatrix = PageMatrix();
  framesWithoutPage = 0;

  if (!camera->connected) {
    camera.reset();
    return false;
  }
  camera->Start();
  return true;
}

void TCaptureProcess::Stop() {
  // The detector, not the camera, marks a started object: after a start without a camera the
  // camera is already null, yet there are still textures to release. A second Stop returns here.
  if (dotDetector == nullptr) {
    return;
  }
  thresholderThread.Stop();
  // Empty rounds leave no batch entry that still refers to the camera texture when the material is
  // released below.
  for (int32 i = 0; i < 2; ++i) {
    quadBatch.Begin();
    quadBatch.End();
  }
  material.Release();
  camera.reset();
  dotDetector.reset();
  frameBytes.SetCount(0);
  cameraTexture = nullptr;
  maskTexture = nullptr;
  previewTexture = nullptr;
}

void TCaptureProcess::SetPause(bool pause) {
  if (camera == nullptr) {
    return;
  }
  LogPrintf("TCaptureProcess::SetPause(%s)", pause ? "true" : "false");
  if (pause) {
    camera->Stop();
  } else {
    camera->Start();
  }
}

void TCaptureProcess::UpdateFromCamera() {
  if (camera == nullptr || dotDetector == nullptr) {
    return;
  }
  const TVideoCapture2::TFrameBytes frame = camera->GetFrame();
  // Without a frame the page counters stay as they are, so they count camera frames and not calls.
  if (frame.bytes == nullptr) {
    return;
  }
  dotDetector->Detect(frame.bytes, frame.count);
  // The pose is fitted to the dots Detect has just found, so the two calls cannot change places.
  pose.Search(*dotDetector, pageWidthRatio, pageHeightRatio);

  // Frame row r goes to staging row r; red, green, blue become the blue,
  // green, red, alpha bytes of a 32-bit texture.
  const int32 width = camera->width < frameWidth ? camera->width : frameWidth;
  const int32 height = camera->height < frameHeight ? camera->height : frameHeight;
  // The copy runs only if the frame holds all its pixels, for example 640 · 480 · 3 = 921600
  // bytes, and the staging buffer has its full size. Otherwise the texture keeps the previous
  // picture, while the pose and the counters still move on.
  if (frame.count >= camera->width * camera->height * 3 && frameBytes.Count() == frameWidth * frameHeight * 4) {
    for (int32 r = 0; r < height; ++r) {
      const uint8* source = frame.bytes + size_t(r) * size_t(camera->width) * 3;
      // Source and target rows differ in length: a camera 640 pixels wide advances 1920 bytes a
      // row, the staging buffer 1024 · 4 = 4096. What lies right of the picture is left untouched.
      uint8* target = frameBytes.Data() + size_t(r) * size_t(frameWidth) * 4;
      for (int32 x = 0; x < width; ++x) {
        target[4 * x + 0] = source[3 * x + 2];
        target[4 * x + 1] = source[3 * x + 1];
        target[4 * x + 2] = source[3 * x + 0];
        target[4 * x + 3] = 255;
      }
    }
    if (cameraTexture != nullptr && cameraTexture->GetTexture() != nullptr) {
      cameraTexture->GetTexture()->Upload(frameBytes.Data());
    }
  }

  // A frame counts as showing the page only when its fit was accepted: the
  // zero pose before the first fit shows nothing.
  if (pose.HasFit() && pose.FoundThisFrame()) {
    // Each counter resets the other, so both measure unbroken runs of frames.
    ++framesWithPage;
    framesWithoutPage = 0;
  } else {
    ++framesWithoutPage;
    framesWithPage = 0;
  }
}

// Reads the camera's size without a test, so the caller must have made sure there is a camera.
// With a width of 640, p.x = 0.5 gives (320 + 0.5) / 1024, about 0.313: the divisor is the
// texture's width, not the picture's.
TVec2 TCaptureProcess::PageTexCoord(float s, float t) const {
  // The projective map of the four image corners is exact for a flat page;
  // projecting a bilinear blend of the 3D corners is not (they need not form
  // a parallelogram), and bends the inside of the page. An image unit counts
  // camera pixels from a pixel's centre; a texel's centre lies half a texel
  // in.
  const TVec2 p = TPagePose::PageToImage(pose.imageCorners, s, t);
  return {(p.x * float(camera->width) + 0.5f) / float(frameWidth),
          (p.y * float(camera->height) + 0.5f) / float(frameHeight)};
}

void TCaptureProcess::DrawRectifiedPage(const TVec3& a, const TVec3& b) {
  if (camera == nullptr || !pose.HasFit()) {
    return;
  }
  // The 11 x 11 points are computed once and shared by neighbouring cells, so adjoining quads meet
  // without a seam. Texture coordinates run linearly inside a triangle, so the perspective is
  // exact only at these points; fewer cells would bend the page more.
  TVec2 grid[kGridCells + 1][kGridCells + 1];
  for (int32 i = 0; i <= kGridCells; ++i) {
    for (int32 j = 0; j <= kGridCells; ++j) {
      grid[i][j] = PageTexCoord(float(j) / float(kGridCells), float(i) / float(kGridCells));
    }
  }

  quadBatch.Begin();
  const int32 entry = quadBatch.AddEntry(material);
  for (int32 i = 0; i < kGridCells; ++i) {
    for (int32 j = 0; j < kGridCells; ++j) {
      // Corners in the order (s0, t0), (s1, t0), (s1, t1), (s0, t1).
      const int32 rows[4] = {i, i, i + 1, i + 1};
      const int32 columns[4] = {j, j + 1, j + 1, j};
      TVert quad[4];
      for (int32 k = 0; k < 4; ++k) {
        const float s = float(columns[k]) / float(kGridCells);
        const float t = float(rows[k]) / float(kGridCells);
        const TVec2& uv = grid[rows[k]][columns[k]];
        // The vertex colour's alpha is 0; "diffuse-quad" does not read it.
        quad[k] = TVert{a.x + s * (b.x - a.x), b.y + t * (a.y - b.y), a.z, 0x00FFFFFFu, uv.x, uv.y};
      }
      quadBatch.AddQuadVertices(entry, quad);
    }
  }
  quadBatch.End();
  quadBatch.Draw(g_identityMatrix);
  quadBatch.Begin();
  quadBatch.End();
}

// Leaves the render target reset to null, and the callers read the target back only after that.
void TCaptureProcess::RectifyInto(TResTexture* target) {
  if (target == nullptr || target->GetTexture() == nullptr) {
    return;
  }
  TRenderer& renderer = TRenderer::Instance();
  renderer.SetRenderTarget(target);
  // The grid covers the whole target; before the first fit nothing is drawn
  // through the zero pose, and the page is blank paper rather than whatever
  // the target held (a page loaded earlier).
  if (!pose.HasFit()) {
    renderer.Clear(kWhite);
  }
  renderer.ClearDepth();
  // With the identity camera the corners (-1, -1) and (1, 1) are the edges of the target, so the
  // page fills it whatever its size.
  renderer.SetCamera(g_identityCamera);
  DrawRectifiedPage({-1.0f, -1.0f, 0.0f}, {1.0f, 1.0f, 0.0f});
  renderer.SetRenderTarget(nullptr);
}

// Returns the threshold from the thresholder, or -1 when a target or buffer is not ready or the
// pixels cannot be locked. If only the lock fails, the mask bytes keep their earlier contents and
// are uploaded again.
int32 TCaptureProcess::ThresholdPage() {
  if (pageTarget == nullptr || pageTarget->GetTexture() == nullptr || maskBytes.Count() != kPageSize * kPageSize) {
    return -1;
  }
  pageReadback.CopyFrom(*pageTarget->GetTexture());
  const uint32* pixels = reinterpret_cast<const uint32*>(pageReadback.Lock());
  int32 threshold = -1;
  if (pixels != nullptr) {
    threshold = inkThresholder.Process(pixels, kPageSize * kPageSize, maskBytes.Data(), maskBytes.Count());
  }
  pageReadback.Unlock();
  if (maskTexture != nullptr && maskTexture->GetTexture() != nullptr) {
    maskTexture->GetTexture()->Upload(maskBytes.Data());
  }
  return threshold;
}

void TCaptureProcess::ProcessPage(bool scan) {
  if (camera == nullptr) {
    return;
  }
  // A scan finishes within this call, so the mask is ready on return; the preview and the overlay
  // are not refreshed in that frame.
  if (scan) {
    RectifyInto(pageTarget.Get());
    ThresholdPage();
    return;
  }

  // The preview shows the mask of an earlier frame: the thread thresholds
  // this frame's picture while the game goes on.
  thresholderThread.FetchOutput(previewBytes);
  if (previewTexture != nullptr && previewTexture->GetTexture() != nullptr &&
      previewBytes.Count() == kPreviewSize * kPreviewSize) {
    previewTexture->GetTexture()->Upload(previewBytes.Data());
  }
  // Before the first fit there is no page to show: the preview stays blank.
  if (pose.HasFit()) {
    RectifyInto(previewTarget.Get());
    PostPreview();
  }
  DrawOverlay();
}

void TCaptureProcess::PostPreview() {
  if (previewTarget == nullptr || previewTarget->GetTexture() == nullptr) {
    return;
  }
  // The target is copied first because the processor reads the pixels from the local copy. The
  // pointer is used only between Lock and Unlock.
  previewReadback.CopyFrom(*previewTarget->GetTexture());
  const uint32* pixels = reinterpret_cast<const uint32*>(previewReadback.Lock());
  if (pixels != nullptr) {
    thresholderThread.PostInput(pixels, kPreviewSize * kPreviewSize);
  }
  previewReadback.Unlock();
}

void TCaptureProcess::DrawOverlay() {
  if (overlayTarget == nullptr || overlayTarget->GetTexture() == nullptr) {
    return;
  }
  TRenderer& renderer = TRenderer::Instance();
  renderer.SetRenderTarget(overlayTarget.Get());
  renderer.ClearDepth();
  renderer.Clear(kOpaqueBlack);
  renderer.SetCamera(g_identityCamera);
  DebugBegin();
  // The last accepted outline stays through short gaps: after 99 frames without the page it is
  // still drawn, after 100 it is gone. The target has been cleared by then, so nothing old
  // remains.
  if (pose.HasFit() && framesWithoutPage < kPageLostFrames) {
    DebugSetColour(kWhite);
    for (int32 k = 0; k < 4; ++k) {
      const TVec2& from = pose.imageCorners[k];
      const TVec2& to = pose.imageCorners[(k + 1) % 4];
      // Image units from 0 to 1 become target coordinates from -1 to 1; 0.25, for example, becomes
      // -0.5.
      renderer.DrawLine({2.0f * from.x - 1.0f, 2.0f * from.y - 1.0f, 0.0f},
                        {2.0f * to.x - 1.0f, 2.0f * to.y - 1.0f, 0.0f});
    }
  }
  renderer.SetRenderTarget(nullptr);
}

// Needs no camera and no pose, only the page target that Start creates. The picture is stretched
// over the whole target whatever its proportions.
void TCaptureProcess::CaptureFromTexture(const TRefPtr<TResTexture>& texture) {
  framesWithoutPage = 0;
  if (pageTarget == nullptr || pageTarget->GetTexture() == nullptr) {
    return;
  }
  quadBatch.Begin();
  const int32 entry = quadBatch.AddEntry(QuadMaterial(texture));
  // The texture's v runs down from the top while y runs up, so the lower corner takes v = 1 and
  // the upper one v = 0, which keeps the page upright.
  quadBatch.AddQuad(entry, {-1.0f, -1.0f, 0.0f}, {1.0f, 1.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 0.0f}, 0xFFFFFFFFu);
  quadBatch.End();

  TRenderer& renderer = TRenderer::Instance();
  renderer.SetRenderTarget(pageTarget.Get());
  renderer.Clear(TColor(0.0f, 0.0f, 0.0f, 0.0f));
  renderer.ClearDepth();
  renderer.SetCamera(g_identityCamera);
  quadBatch.Draw(g_identityMatrix);
  renderer.SetRenderTarget(nullptr);
  // The batch lets go of the texture.
  quadBatch.Begin();
  quadBatch.End();

  ThresholdPage();
}

void TCaptureProcess::LoadPage(const TString& path) {
  framesWithoutPage = 0;
  if (pageTarget == nullptr || pageTarget->GetTexture() == nullptr) {
    LogPrintf("TCaptureProcess::LoadPage(): no page target for \"%s\"", path.CStr());
    return;
  }
  // The image goes straight into the page target, so ThresholdPage treats it like a scanned page.
  if (!pageTarget->GetTexture()->LoadSurface(path)) {
    // Thresholding what the target held before would pass the previous page
    // off as this one: the page becomes blank paper instead.
    LogPrintf("TCaptureProcess::LoadPage(): cannot load \"%s\"; the page is blank", path.CStr());
    TRenderer::Instance().ClearRenderTarget(pageTarget.Get(), kWhite);
  }
  ThresholdPage();
}

void TCaptureProcess::DrawCameraView(const TVec3& a, const TVec3& b) {
  if (camera == nullptr || dotDetector == nullptr) {
    return;
  }
  TRenderer& renderer = TRenderer::Instance();
  // The picture fills only part of its texture: 640 x 480 in 1024 x 512 gives 0.625 and 0.9375.
  // Going up to 1 would show the unused margin.
  const float uMax = float(camera->width) / float(frameWidth);
  const float vMax = float(camera->height) / float(frameHeight);
  quadBatch.Begin();
  const int32 entry = quadBatch.AddEntry(material);
  quadBatch.AddQuad(entry, a, b, {0.0f, 0.0f}, {uMax, vMax}, 0xFFFFFFFFu);
  quadBatch.End();
  quadBatch.Draw(g_identityMatrix);
  quadBatch.Begin();
  quadBatch.End();

  const float width = b.x - a.x;
  // Maps image units onto the rectangle, (0, 0) to a and (1, 1) to b. The quad above ties its
  // texture corners to a and b the same way, so the marks fall on the picture.
  const auto place = [&](float x, float y) { return TVec3{a.x + (b.x - a.x) * x, a.y + (b.y - a.y) * y, a.z}; };
  DebugBegin();
  // Blobs are numbered from 1, so entry 0 is passed over and blobCount itself is included.
  // Rejected ones are yellow, the others blue.
  for (int32 k = 1; k <= dotDetector->blobCount; ++k) {
    const TDotBlob& blob = dotDetector->blobs[k];
    DebugSetColour(blob.rejected != 0 ? TColor(1.0f, 1.0f, 0.0f, 1.0f) : TColor(0.0f, 0.0f, 1.0f, 1.0f));
    // The radius is a fraction of the picture's width, hence the scaling by width alone.
    DebugDrawCircle({0.0f, 0.0f, 1.0f}, place(blob.x, blob.y), width * blob.radius, 16, false);
  }
  const float textSize = 0.05f * width;
  if (pose.HasFit()) {
    DebugSetColour(TColor(0.0f, 1.0f, 1.0f, 1.0f));
    for (int32 k = 0; k < 4; ++k) {
      const TVec2& corner = pose.imageCorners[k];
      const TVec2& next = pose.imageCorners[(k + 1) % 4];
      DebugDrawText3D(TString::Formatted("%i", k).CStr(), place(corner.x, corner.y), {1.0f, 0.0f, 0.0f}, textSize);
      renderer.DrawLine(place(corner.x, corner.y), place(next.x, next.y));
    }
  }
  // The fit error is shown even before a fit. Its position is fixed, not taken from a and b: it is
  // the middle of the upper edge of the rectangle RenderDebugView passes.
  DebugDrawText3D(TString::Formatted("%4.2f", pose.fitError).CStr(), {-0.5f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, textSize);
  if (pose.HasFit()) {
    // The pose's own view of the page: its 3D edges through its projection,
    // mirrored into image units as the camera picture is.
    const auto project = [&](const TVec3& p) {
      // Dividing by w gives coordinates from -1 to 1, and both axes are then turned round: 0.5
      // becomes 1 - 0.75 = 0.25 in image units.
      const TVec4 clip = Vec3Transform(p, pose.projection);
      return place(1.0f - (clip.x / clip.w + 1.0f) / 2.0f, 1.0f - (clip.y / clip.w + 1.0f) / 2.0f);
    };
    const TVec3* c = pose.corners;
    DebugSetColour(TColor(0.0f, 1.0f, 0.0f, 1.0f));
    // Ten lines each way include both edges, as f runs from 0 to 1 in ninths. Each line joins
    // equal fractions of two opposite edges, so a good fit lays the outer lines on the outline
    // drawn above.
    for (int32 k = 0; k < 10; ++k) {
      const float f = float(k) / 9.0f;
      renderer.DrawLine(project(c[0] + (c[1] - c[0]) * f), project(c[3] + (c[2] - c[3]) * f));
      renderer.DrawLine(project(c[0] + (c[3] - c[0]) * f), project(c[1] + (c[2] - c[1]) * f));
    }
  }
}

void TCaptureProcess::RenderDebugView() {
  if (camera == nullptr) {
    return;
  }
  TRenderer& renderer = TRenderer::Instance();
  renderer.SetCamera(g_identityCamera);
  DrawCameraView({-1.0f, -1.0f, 0.0f}, {0.0f, 0.0f, 0.0f});
  // The page keeps its 5 : 6 proportions on a screen of any shape.
  const float aspect = float(renderer.GetWidth()) / float(renderer.GetHeight() > 0 ? renderer.GetHeight() : 1);
  // The page is 1 unit wide, and its height is scaled by the screen's aspect because a unit covers
  // more pixels across than down on a wide screen. At 800 x 600 the top is 1.333 · 1.2 - 1 = 0.6,
  // so the page measures 400 x 480 pixels.
  DrawRectifiedPage({0.0f, -1.0f, 0.0f}, {1.0f, aspect * pageHeightRatio / pageWidthRatio - 1.0f, 0.0f});
}
