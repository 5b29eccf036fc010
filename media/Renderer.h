#pragma once
// TRenderer: the program's one renderer and its only way to the device. It
// opens the window and the device, begins and ends frames, holds the camera
// and the world, view and projection matrices with the view frustum, issues
// draws, keeps registries of the device buffers and of the render-target and
// dynamic textures it made, switches render targets, and saves and restores
// all of them when the device is lost and reset. Game thread only.
//
//   TRenderer& r = TRenderer::Instance();
//   if (!r.Init(false, 1024, 768)) { ... no device: end the program ... }
//   TVertWithNormBuffer* vb = r.CreateVertWithNormBuffer(3);
//   TIndexBuffer* ib = r.CreateIndexBuffer(3, 3);
//   ... Lock, fill, Unlock ...
//   if (r.BeginScene()) {
//     r.SetRenderTarget(nullptr); r.Clear(TColor(0, 0, 0, 1)); r.ClearDepth();
//     r.SetCamera(camera); r.SetWorldMatrix(world);
//     r.SetVertexBuffer(vb); r.DrawIndexed(ib);
//     r.EndScene();
//   }
#include "core/Color.h"
#include "core/Matrix.h"
#include "core/RefCount.h"
#include "core/String.h"
#include "core/Types.h"
#include "media/Camera.h"
#include "media/DeviceBuffer.h"
#include "media/Material.h"
#include "media/Scene.h"
#include "media/TargetParts.h"
#include "media/Texture.h"
#include "platform/Gpu.h"

// x itself when it is a power of two, else the power of two above its
// highest set bit; 0 stays 0.
int32 NextPow2(int32 x);

class TRenderer;

// Marks the draws of its lifetime as draws of things at rest (see
// TRenderer::TShadowLayer), unless atRest is false.
class TStaticDraws {
 public:
  explicit TStaticDraws(bool atRest = true);
  ~TStaticDraws();
  TStaticDraws(const TStaticDraws&) = delete;
  TStaticDraws& operator=(const TStaticDraws&) = delete;

 private:
  bool m_atRest;
};

class TRenderer {
 public:
  static constexpr int32 kMaxRegistered = 1000;
  static constexpr int32 kQuadIndexCount = 12000;  // 2000 quads
  static constexpr int32 kPassNormal = 0;
  static constexpr int32 kPassShadow = 4;

  static TRenderer& Instance();

  // Opens the window "Zephrane" and the OpenGL device. False, logged once,
  // when either cannot be had: the program should then end with a message.
  bool Init(bool fullScreen, int32 width, int32 height);
  // The same on the null device, without a window, for tests.
  bool InitNull(int32 width, int32 height);
  // Closes what Init opened: local copies, the shared quad indices, the
  // device and the window. Objects still registered lose their device side.
  void Shutdown();

  bool BeginScene();
  void EndScene();
  // The render states every frame and pass starts from, set directly on the
  // device: depth write on, depth test LESSEQUAL, counter-clockwise culling.
  void SetFrameStates();
  void Clear(const TColor& color);
  void ClearDepth();

  // Sends the current matrices and camera position to the current
  // material's effect; nothing without an effect.
  void ApplyMatrices();
  // Binds a material: ignored in the shadow pass and when it equals the
  // current one; otherwise the material is copied, its values set, and the
  // effect's pass applied (or, for the same effect, its programs bound).
  void SetMaterial(const TMaterial& material);
  const TMaterial& GetCurrentMaterial() const { return m_currentMaterial; }
  void SetCamera(const TCamera& camera);
  void SetWorldMatrix(const TMatrix& world);

  void SetVertexBuffer(TVertWithNormBuffer* buffer);
  // A quad vertex buffer, for the quad batches.
  void SetQuadVertexBuffer(const TVertBuffer* buffer);
  void DrawIndexed(TIndexBuffer* buffer);
  void DrawLine(const TVec3& from, const TVec3& to);

  TVertBuffer* CreateVertBuffer(int32 count);
  TVertWithNormBuffer* CreateVertWithNormBuffer(int32 count);
  TIndexBuffer* CreateIndexBuffer(int32 count, int32 vertexCount);
  template <typename T>
  void DestroyBuffer(T*& buffer) {
    DestroyBufferObject(buffer);
    buffer = nullptr;
  }

  TTexture* CreateTexture(int32 format, int32 kind, int32 width, int32 height, const void* pixels);
  void DestroyTexture(TTexture*& texture);
  TRefPtr<TResTexture> CreateRenderTarget(int32 width, int32 height, int32 format);
  void SetRenderTarget(TResTexture* target);
  void ClearRenderTarget(TResTexture* target, const TColor& color);
  static TString DescribeTexture(const TResTexture& texture);

  void OnDeviceLost();
  void OnDeviceReset();
  void ReleaseDefaults();
  void FreeLocalCopies();

  // The back buffer's pixels as ARGB words, rows from the top.
  bool ReadBackBuffer(TArray<uint32>& pixels) const;

  // The eight default materials of "defaultMaterials.sce", in this order;
  // a name the scene lacks gives null.
  enum TDefaultMaterial : int32 {
    MATERIAL_DEBUG_WIRE = 0,
    MATERIAL_DIFFUSE,
    MATERIAL_DIFFUSE_QUAD,
    MATERIAL_DIFFUSE_QUAD_ALPHA,
    MATERIAL_DIFFUSE_QUAD_ALPHA_POINT,
    MATERIAL_DEPTH,
    MATERIAL_FONT,
    MATERIAL_PARTICLE,
    DEFAULT_MATERIAL_COUNT
  };
  static const char* const kDefaultMaterialNames[DEFAULT_MATERIAL_COUNT];
  const TResSceneMaterial* GetDefaultMaterial(int32 index) const;
  // The scene the default materials belong to (their textures are named
  // relative to it): the base to pass to TMaterial::Init.
  const TResScene* GetDefaultMaterialsScene() const { return m_defaultScene.Get(); }
  int32 GetDefaultMaterialCount() const { return m_defaultMaterialCount; }

  platform::TGpu* GetGpu() const { return m_gpu; }
  bool IsOpened() const { return m_opened; }
  bool IsSceneOpen() const { return m_sceneOpen; }
  bool IsDeviceLost() const { return m_deviceLost; }
  int32 GetWidth() const { return m_width; }
  int32 GetHeight() const { return m_height; }
  int32 GetMaxTargetWidth() const { return m_maxTargetWidth; }
  int32 GetMaxTargetHeight() const { return m_maxTargetHeight; }
  const TMatrix& GetViewMatrix() const { return m_view; }
  const TMatrix& GetCameraMatrix() const { return m_cameraMatrix; }
  const TMatrix& GetProjectionMatrix() const { return m_projection; }
  const TMatrix& GetWorldMatrix() const { return m_world; }
  const TFrustum& GetFrustum() const { return m_frustum; }
  TIndexBuffer* GetQuadIndexBuffer() const { return m_quadIndices; }
  TResTexture* GetRenderTarget() const { return m_renderTarget.Get(); }
  int32 GetBufferCount() const { return m_bufferCount; }
  int32 GetTextureCount() const { return m_textureCount; }
  int32 GetLocalCopyCount() const { return m_localCopyCount; }
  int32 GetPass() const { return m_pass; }
  void SetPass(int32 pass) { m_pass = pass; }
  void SetShuttingDown(bool shuttingDown) { m_shuttingDown = shuttingDown; }
  const TMatrix& GetShadowLightInverse() const { return m_shadowLightInverse; }
  void SetShadowLightInverse(const TMatrix& m) { m_shadowLightInverse = m; }
  TResTexture* GetShadowTexture() const { return m_shadowTexture.Get(); }
  void SetShadowTexture(TResTexture* texture) { m_shadowTexture = texture; }

  // The depth pass in layers, so that what cannot move is drawn once and
  // kept (TShadowMap::Draw). Draws between BeginStaticDraws and
  // EndStaticDraws (TStaticDraws) are of things at rest; all others move.
  // In the depth pass the Static layer draws only the former and ignores
  // clears (it starts from a cleared target of its own), the Moving layer
  // draws only the latter; both fold the former into the static signature.
  // Outside the depth pass, and in the All layer, everything is drawn.
  enum class TShadowLayer : int32 { All, Static, Moving };
  // Sets the layer and starts a new static signature.
  void SetShadowLayer(TShadowLayer layer);
  TShadowLayer GetShadowLayer() const { return m_shadowLayer; }
  void BeginStaticDraws() { ++m_staticDraws; }
  void EndStaticDraws() { --m_staticDraws; }
  // Whether the draws now issued are of things at rest.
  bool DrawsAtRest() const { return m_staticDraws > 0; }
  // Off: the depth pass draws every mesh whole, its depth copy unused
  // (TDynamicMesh::DepthCopy), as a measure of what the copies change.
  bool depthCopies = true;
  // Equal signatures mean equal static draws: the same buffer contents,
  // counts, world matrices and render states in the same order.
  uint64 GetStaticSignature() const { return m_staticSignature; }
  // Counts device resets: what a render target holds (a kept copy among
  // them) is gone after one.
  int32 GetResetCount() const { return m_resetCount; }
  // The current render target's colour (not its depth) into `keep` (a
  // render target of the same size and format), or back; false when that
  // cannot be.
  bool KeepRenderTarget(TResTexture* keep);
  bool RestoreRenderTarget(TResTexture* keep);
  // The same for the rectangles of `parts` only; false when one cannot be.
  bool RestoreRenderTargetParts(TResTexture* keep, const TTargetParts& parts);
  // The parts of the current target the Moving layer's draws may have
  // touched since BeginMovingParts: each draw's vertices, as its indices
  // name them, through its world matrix and the camera, with a pixel to
  // spare. Unknown after a draw whose vertices the renderer cannot read.
  // The camera is the depth pass's light, whose projection is the identity:
  // the corners of a draw's box bound it on the target, as they would not
  // for a point behind a perspective camera.
  void BeginMovingParts() { m_movingParts = TTargetParts(); }
  const TTargetParts& GetMovingParts() const { return m_movingParts; }

 private:
  TRenderer();
  ~TRenderer();
  TRenderer(const TRenderer&) = delete;
  TRenderer& operator=(const TRenderer&) = delete;

  bool Open(platform::TGpu* gpu, int32 width, int32 height);
  // Gives a new buffer its device side and keeps it in the registry.
  void RegisterBuffer(TDeviceBufferBase* buffer);
  template <typename T>
  T* Registered(T* buffer) {
    RegisterBuffer(buffer);
    return buffer;
  }
  void DestroyBufferObject(TDeviceBufferBase* buffer);
  void SetViewport(int32 width, int32 height);
  void LoadDefaultMaterials();
  // Whether a draw goes ahead in the current shadow layer; a static draw
  // held back in the Moving layer is folded into the static signature.
  bool DrawsInShadowLayer(const void* what, int32 bytes);
  // Adds what a Moving layer's indexed draw covers to the moving parts.
  void NoteMovingDraw(const TIndexBuffer& indices);

  TDeviceBufferBase* m_buffers[kMaxRegistered] = {};
  int32 m_bufferCount = 0;
  TTexture* m_textures[kMaxRegistered] = {};
  int32 m_textureCount = 0;
  TTextureLocal* m_localCopies[kMaxRegistered] = {};
  int32 m_localCopyCount = 0;
  uint8* m_savedBytes = nullptr;
  TMatrix m_view;
  TMatrix m_cameraMatrix;
  TMatrix m_projection;
  TMatrix m_world;
  TFrustum m_frustum;
  // The vertex buffer the draws read: a mesh's, or a quad batch's.
  TVertWithNormBuffer* m_vertexBuffer = nullptr;
  const TVertBuffer* m_quadVertexBuffer = nullptr;
  TIndexBuffer* m_quadIndices = nullptr;
  TMaterial m_currentMaterial;
  TRefPtr<TResScene> m_defaultScene;
  const TResSceneMaterial* m_defaultMaterials[DEFAULT_MATERIAL_COUNT] = {};
  int32 m_defaultMaterialCount = 0;
  bool m_opened = false;
  bool m_sceneOpen = false;
  int32 m_width = 0;
  int32 m_height = 0;
  int32 m_maxTargetWidth = 0;
  int32 m_maxTargetHeight = 0;
  TRefPtr<TResTexture> m_renderTarget;
  bool m_deviceLost = false;
  bool m_shuttingDown = false;
  TMatrix m_shadowLightInverse;
  TRefPtr<TResTexture> m_shadowTexture;
  int32 m_pass = kPassNormal;
  TShadowLayer m_shadowLayer = TShadowLayer::All;
  int32 m_staticDraws = 0;
  uint64 m_staticSignature = 0;
  TTargetParts m_movingParts;
  int32 m_resetCount = 0;

  platform::TGpu* m_gpu = nullptr;
  bool m_ownsWindow = false;
};
