/*
 * Drives the graphics device through one renderer object: it binds materials, matrices and
 * buffers, issues draws and brings buffers and textures back after a device loss. In a frame,
 * BeginScene resets the pass and states, the setters both store a value and pass it to the device
 * or effect, DrawIndexed works from what they stored, and EndScene unbinds and presents. In the
 * shadow pass a draw first goes through DrawsInShadowLayer, which hashes draws at rest and holds
 * back those the current layer leaves out; moving draws also record the pixels they may touch.
 * OnDeviceLost and OnDeviceReset walk the registries in the same order, so nothing may join or
 * leave them between the two calls.
 */
#include "media/Renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "core/Box.h"
#include "core/Fnv1a.h"
#include "core/Log.h"
#include "core/Memory.h"
#include "core/Resource.h"
#include "media/Font.h"
#include "media/Particle.h"
#include "media/ResImage.h"
#include "platform/NullGpu.h"
#include "platform/Window.h"

// Zero and negative sizes give 0. 800 doubles 1, 2, 4 and so on until 1024 is the first power
// above it. Results fit an int32 for inputs up to 2^30.
int32 NextPow2(int32 x) {
  if (x <= 0) {
    return 0;
  }
  const uint32 value = uint32(x);
  // Subtracting one flips the lowest set bit and those below it, so only a power of two leaves
  // nothing in common: 64 & 63 is 0, but 100 & 99 is 96.
  if ((value & (value - 1)) == 0) {
    return x;
  }
  uint32 power = 1;
  while (power <= value) {
    power <<= 1;
  }
  return int32(power);
}

const char* const TRenderer::kDefaultMaterialNames[DEFAULT_MATERIAL_COUNT] = {
    "debug-wire", "diffuse", "diffuse-quad", "diffuse-quad-alpha", "diffuse-quad-alpha-point",
    "depth",      "font",    "particle",
};

// The renderer keeps a count, not a flag, so scopes can nest: leaving an inner one does not end
// the outer one. A scope made with false changes nothing, so inside an at-rest scope its draws
// still count as at rest.
TStaticDraws::TStaticDraws(bool atRest) : m_atRest(atRest) {
  if (m_atRest) {
    TRenderer::Instance().BeginStaticDraws();
  }
}

// Tests the same stored flag as the constructor, which keeps the begin and end calls paired.
TStaticDraws::~TStaticDraws() {
  if (m_atRest) {
    TRenderer::Instance().EndStaticDraws();
  }
}

TRenderer& TRenderer::Instance() {
  static TRenderer renderer;
  return renderer;
}

TRenderer::TRenderer() {
  MatrixIdentity(m_view);
  MatrixIdentity(m_cameraMatrix);
  MatrixIdentity(m_projection);
  MatrixIdentity(m_world);
  MatrixIdentity(m_shadowLightInverse);
  // The renderer owns the texture kind; made here, the manager outlives it.
  TResManager& manager = TResManager::Instance();
  manager.RegisterCreator<TResTexture>(0, "Texture");
  // The hook drops the reference to the default scene together with the raw pointers into it, the
  // current material and the shared quad indices, so the renderer holds none of them when the
  // manager flushes.
  manager.SetPreFlushHook([] { TRenderer::Instance().ReleaseDefaults(); });
}

// The texture references go before the device is deleted. After a Shutdown the device is already
// null and the window no longer owned, so neither is closed twice.
TRenderer::~TRenderer() {
  MemFree(MEM_GENERAL, m_savedBytes);
  m_savedBytes = nullptr;
  m_shadowTexture.Release();
  m_renderTarget.Release();
  delete m_gpu;
  m_gpu = nullptr;
  if (m_ownsWindow) {
    platform::CloseWindow();
  }
}

// A second call on an open renderer trips the check and returns true with the first window and
// size unchanged. When the device cannot be made, the window is closed again and its ownership
// dropped, so a failed call leaves nothing open and may be repeated.
bool TRenderer::Init(bool fullScreen, int32 width, int32 height) {
  if (!Check(!m_opened)) {
    return true;
  }
  std::string error;
  if (!platform::OpenWindow("Zephrane", width, height, fullScreen, &error)) {
    LogPrintf("TRenderer::Init(): cannot open the window: %s", error.c_str());
    return false;
  }
  m_ownsWindow = true;
  platform::TGpu* gpu = platform::CreateGlGpu(width, height, &error);
  if (gpu == nullptr) {
    LogPrintf("TRenderer::Init(): no OpenGL 3.3 device: %s", error.c_str());
    platform::CloseWindow();
    m_ownsWindow = false;
    return false;
  }
  return Open(gpu, width, height);
}

bool TRenderer::InitNull(int32 width, int32 height) {
  if (!Check(!m_opened)) {
    return true;
  }
  return Open(new platform::TNullGpu(width, height), width, height);
}

// The common end of Init and InitNull, which takes over the device. The order matters: the size
// and m_gpu must be stored before SetRenderTarget and CreateIndexBuffer use them, and the effect
// device attached before the default materials load.
bool TRenderer::Open(platform::TGpu* gpu, int32 width, int32 height) {
  m_width = width;
  m_height = height;
  // The limits are at least 1024 on each axis: a 1280x800 window gives 2048x1024, since 1280
  // rounds up to 2048 and 800 to 1024. CreateRenderTarget caps its sizes at the same limits, so
  // the shared depth surface covers each target it makes.
  m_maxTargetWidth = NextPow2(width) > 1024 ? NextPow2(width) : 1024;
  m_maxTargetHeight = NextPow2(height) > 1024 ? NextPow2(height) : 1024;
  m_gpu = gpu;
  LogLine("Direct3d9 Device Created");
  LogPrintf("  %s (v %i)", gpu->Describe().c_str(), gpu->DriverVersion());

  // One depth-stencil surface of the largest target size serves the back
  // buffer and every render target.
  if (!gpu->CreateDepthStencil(m_maxTargetWidth, m_maxTargetHeight)) {
    LogPrintf("%s Failed", "CreateDepthStencil");
  }
  // Effects compile on this device from now on.
  AttachEffectDevice(gpu);
  MatrixIdentity(m_shadowLightInverse);
  LoadDefaultMaterials();
  SetRenderTarget(nullptr);
  m_pass = kPassNormal;

  m_quadIndices = CreateIndexBuffer(kQuadIndexCount, kQuadIndexCount);
  uint16* indices = static_cast<uint16*>(m_quadIndices->Lock().data);
  // Two triangles a quad, (0 1 2) and (0 2 3), moved on by four vertices each time: quad 1 gets 4
  // 5 6 4 6 7. The last of the 2000 quads ends at vertex 7999, well within 16 bits.
  for (int32 quad = 0; quad < kQuadIndexCount / 6; ++quad) {
    const uint16 first = uint16(quad * 4);
    const uint16 pattern[6] = {first, uint16(first + 1), uint16(first + 2), first, uint16(first + 2), uint16(first + 3)};
    std::memcpy(indices + quad * 6, pattern, sizeof(pattern));
  }
  m_quadIndices->Unlock();

  m_deviceLost = false;
  m_shuttingDown = false;
  m_opened = true;
  return true;
}

// Works from the inside out: the renderer's own references first, then the device side of whatever
// is still registered, then the effects' device, and only then the device and the window, because
// the earlier steps still need the device. Clearing m_opened at the end lets Init run again.
void TRenderer::Shutdown() {
  m_shuttingDown = true;
  FreeLocalCopies();
  ReleaseDefaults();
  m_renderTarget.Release();
  m_shadowTexture.Release();
  // Whatever is still registered outlives the device: make it inert.
  for (int32 i = 0; i < m_bufferCount; ++i) {
    m_buffers[i]->ReleaseDevice();
  }
  for (int32 i = 0; i < m_textureCount; ++i) {
    m_textures[i]->ReleaseDevice();
  }
  AttachEffectDevice(nullptr);
  delete m_gpu;
  m_gpu = nullptr;
  if (m_ownsWindow) {
    platform::CloseWindow();
    m_ownsWindow = false;
  }
  MemFree(MEM_GENERAL, m_savedBytes);
  m_savedBytes = nullptr;
  m_opened = false;
  m_sceneOpen = false;
  m_deviceLost = false;
  m_shuttingDown = false;
  m_pass = kPassNormal;
  m_shadowLayer = TShadowLayer::All;
  m_staticDraws = 0;
  m_vertexBuffer = nullptr;
}

// False means no frame was started: the device is lost or absent, or a scene is already open. The
// caller then skips its drawing. A pass left on shadow by earlier code is put back to normal here.
bool TRenderer::BeginScene() {
  if (m_deviceLost || m_sceneOpen || m_gpu == nullptr) {
    return false;
  }
  m_sceneOpen = true;
  m_pass = kPassNormal;
  SetFrameStates();
  return true;
}

void TRenderer::SetFrameStates() {
  if (m_gpu == nullptr) {
    return;
  }
  // Reads the current states, changes three and writes the whole set back, so blending and the
  // colour mask stay as they were.
  platform::TGpuRenderStates states = m_gpu->RenderStates();
  states.zWrite = true;
  states.zFunc = platform::TGpuCompare::LessEqual;
  states.cull = platform::TGpuCull::CCW;
  m_gpu->SetRenderStates(states);
}

void TRenderer::EndScene() {
  if (!m_sceneOpen) {
    return;
  }
  m_sceneOpen = false;
  // Releasing the material also makes the next frame bind afresh: SetMaterial skips a material
  // equal to the current one, and after the unbinding below such a skip would draw with nothing
  // set. The effect is reset first, while the material still holds it.
  if (m_currentMaterial.effect) {
    m_currentMaterial.effect->ResetPassState();
    m_currentMaterial.Release();
  }
  // Clears each stage so that no texture stays bound between frames, when it may be destroyed or
  // become a render target.
  for (int32 stage = 0; stage < platform::kGpuTextureStages; ++stage) {
    m_gpu->SetTexture(stage, 0);
  }
  m_gpu->SetVertexBuffer(0, platform::TGpuVertexFormat::XYZ_NORMAL_DIFFUSE_TEX1);
  m_vertexBuffer = nullptr;
  m_gpu->SetIndexBuffer(0);
  m_gpu->Present();
}

// Restarting from the same value for each layer is what makes the signatures of two runs
// comparable; without it the second would carry on from the first.
void TRenderer::SetShadowLayer(TShadowLayer layer) {
  m_shadowLayer = layer;
  m_staticSignature = kFnv1aStart;
}

// Folding comes before the decision, so a draw at rest enters the signature even when the Moving
// layer then holds it back. That way a Moving run alone shows whether the kept static picture
// still matches. `what` identifies the draw's content; the world matrix and render states are
// added here. Moving draws are never folded.
bool TRenderer::DrawsInShadowLayer(const void* what, int32 bytes) {
  if (m_pass != kPassShadow || m_shadowLayer == TShadowLayer::All) {
    return true;
  }
  const bool atRest = m_staticDraws > 0;
  if (atRest) {
    // Field by field: the states' padding bytes hold nothing reliable.
    const platform::TGpuRenderStates& s = m_gpu->RenderStates();
    const int32 states[9] = {s.zEnable, s.zWrite, int32(s.zFunc), int32(s.cull), s.blendEnable, int32(s.srcBlend),
                             int32(s.destBlend), int32(s.blendOp), int32(s.colorWriteMask)};
    m_staticSignature = FoldFnv1a(m_staticSignature, what, bytes);
    m_staticSignature = FoldFnv1a(m_staticSignature, &m_world, int32(sizeof(m_world)));
    m_staticSignature = FoldFnv1a(m_staticSignature, states, int32(sizeof(states)));
  }
  // A draw at rest goes ahead in the Static layer and is held back in the Moving layer; a moving
  // draw does the opposite.
  return m_shadowLayer == TShadowLayer::Static ? atRest : !atRest;
}

bool TRenderer::KeepRenderTarget(TResTexture* keep) {
  const TTexture* texture = keep != nullptr ? keep->GetTexture() : nullptr;
  return m_gpu != nullptr && texture != nullptr && m_gpu->KeepTarget(texture->GetHandle());
}

bool TRenderer::RestoreRenderTarget(TResTexture* keep) {
  const TTexture* texture = keep != nullptr ? keep->GetTexture() : nullptr;
  return m_gpu != nullptr && texture != nullptr && m_gpu->RestoreTarget(texture->GetHandle());
}

// Unknown parts are refused, and the caller has to restore the whole target instead. Known but
// empty parts succeed without copying anything. A failure midway leaves the earlier rectangles
// already restored. x1 and y1 are exclusive, so the size is a plain difference.
bool TRenderer::RestoreRenderTargetParts(TResTexture* keep, const TTargetParts& parts) {
  const TTexture* texture = keep != nullptr ? keep->GetTexture() : nullptr;
  if (m_gpu == nullptr || texture == nullptr || !parts.IsKnown()) {
    return false;
  }
  for (int32 i = 0; i < parts.Count(); ++i) {
    const TPixelRect& r = parts[i];
    if (!m_gpu->RestoreTargetPart(texture->GetHandle(), r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0)) {
      return false;
    }
  }
  return true;
}

void TRenderer::Clear(const TColor& color) {
  if (m_pass == kPassShadow && m_shadowLayer == TShadowLayer::Static) {
    return;
  }
  if (m_gpu != nullptr) {
    m_gpu->Clear(platform::kGpuClearTarget, color.ToARGB(), 1.0f, 0);
  }
}

void TRenderer::ClearDepth() {
  if (m_pass == kPassShadow && m_shadowLayer == TShadowLayer::Static) {
    return;
  }
  if (m_gpu != nullptr) {
    m_gpu->Clear(platform::kGpuClearZBuffer, 0, 1.0f, 0);
  }
}

void TRenderer::ApplyMatrices() {
  TResShader* effect = m_currentMaterial.effect.Get();
  if (effect != nullptr) {
    // Row 3 of the camera matrix is its translation, the camera's position, because matrices here
    // multiply row vectors (world, then view, then projection).
    effect->SetMatrixParameters(m_world, m_view, m_projection, m_cameraMatrix, m_cameraMatrix.GetRow(3));
  }
}

void TRenderer::SetMaterial(const TMaterial& material) {
  if (m_pass == kPassShadow || material == m_currentMaterial) {
    return;
  }
  TResShader* oldEffect = m_currentMaterial.effect.Get();
  TResShader* newEffect = material.effect.Get();
  // The old effect has to be reset before the assignment below, which may drop the last reference
  // to it.
  if (oldEffect != newEffect && oldEffect != nullptr) {
    oldEffect->ResetPassState();
  }
  m_currentMaterial = material;
  if (newEffect == nullptr) {
    return;
  }
  newEffect->SetMaterialParameters(m_currentMaterial, m_shadowTexture.Get(), m_shadowLightInverse);
  // The same effect already has the current matrices, because SetCamera and SetWorldMatrix send
  // each change to it, so its programs are enough. A different effect has not seen them and needs
  // them before its pass is applied.
  if (oldEffect == newEffect) {
    newEffect->BindPrograms();
  } else {
    ApplyMatrices();
    newEffect->ApplyPass();
  }
}

// The resource kinds are registered before the scene is requested, since loading it may call for
// them. Without the scene the pointers are all null and no material is bound.
void TRenderer::LoadDefaultMaterials() {
  RegisterSceneResourceKinds();
  RegisterFontResourceKind();
  RegisterParticleResourceKind();
  RegisterImageResourceKind();
  m_defaultScene = TResManager::Get<TResScene>("defaultMaterials.sce");
  m_defaultMaterialCount = DEFAULT_MATERIAL_COUNT;
  for (int32 i = 0; i < DEFAULT_MATERIAL_COUNT; ++i) {
    // These point into the scene and are valid only while m_defaultScene holds it; ReleaseDefaults
    // therefore clears both together.
    m_defaultMaterials[i] = m_defaultScene ? m_defaultScene->FindMaterial(kDefaultMaterialNames[i]) : nullptr;
  }
  if (m_defaultMaterials[MATERIAL_DEBUG_WIRE] != nullptr) {
    // Bound, not only copied: an equal material set later binds nothing, so
    // the effect must already hold this one's values (the first debug lines
    // in the default colour would otherwise draw with a colour never set).
    TMaterial initial;
    initial.Init(*m_defaultMaterials[MATERIAL_DEBUG_WIRE], m_defaultScene.Get());
    SetMaterial(initial);
  }
}

// Null has several causes: an index out of range, a name the scene lacks, or a call after
// ReleaseDefaults, when the count is 0. Callers must expect it.
const TResSceneMaterial* TRenderer::GetDefaultMaterial(int32 index) const {
  if (!Check(index >= 0 && index < m_defaultMaterialCount)) {
    return nullptr;
  }
  return m_defaultMaterials[index];
}

// Ignored in the shadow pass, so scene code that sets its own camera cannot replace the light's.
// The light's camera must therefore be set before the pass is switched.
void TRenderer::SetCamera(const TCamera& camera) {
  if (m_pass == kPassShadow) {
    return;
  }
  m_cameraMatrix = camera.matrix;
  MatrixInverse(m_view, camera.matrix);
  m_projection = camera.GetProjection();
  // Built from the view and projection just stored, so its planes are in world space and it must
  // follow both assignments.
  m_frustum = TFrustum::FromViewProjection(m_view * m_projection);
  ApplyMatrices();
}

void TRenderer::SetWorldMatrix(const TMatrix& world) {
  m_world = world;
  ApplyMatrices();
}

// The two vertex buffer pointers exclude each other: setting one clears the other. DrawIndexed and
// NoteMovingDraw rely on this to know which buffer, and which vertex layout, a draw reads.
void TRenderer::SetVertexBuffer(TVertWithNormBuffer* buffer) {
  m_vertexBuffer = buffer;
  m_quadVertexBuffer = nullptr;
  if (m_gpu != nullptr) {
    m_gpu->SetVertexBuffer(buffer != nullptr ? buffer->GetHandle() : 0,
                           platform::TGpuVertexFormat::XYZ_NORMAL_DIFFUSE_TEX1);
  }
}

void TRenderer::SetQuadVertexBuffer(const TVertBuffer* buffer) {
  m_vertexBuffer = nullptr;
  m_quadVertexBuffer = buffer;
  if (m_gpu != nullptr) {
    m_gpu->SetVertexBuffer(buffer != nullptr ? buffer->GetHandle() : 0, platform::TGpuVertexFormat::XYZ_DIFFUSE_TEX1);
  }
}

void TRenderer::DrawIndexed(TIndexBuffer* buffer) {
  if (m_gpu == nullptr || buffer == nullptr) {
    return;
  }
  // Identifies the draw by content stamps and not by addresses, so refilled buffers change the
  // signature. The last member makes the size 32 bytes, a multiple of 8; without it the struct
  // would end in four padding bytes of no fixed value, and they would be hashed too.
  const struct {
    uint64 vertices;
    uint64 indices;
    int32 firstVertex;
    int32 vertexCount;
    int32 usedCount;
    int32 unused;
  } draw = {m_vertexBuffer != nullptr       ? m_vertexBuffer->GetContentStamp()
             : m_quadVertexBuffer != nullptr ? m_quadVertexBuffer->GetContentStamp()
                                             : 0,
            buffer->GetContentStamp(),
            buffer->GetFirstVertex(),
            buffer->GetVertexCount(),
            buffer->GetUsedCount(),
            0};
  if (!DrawsInShadowLayer(&draw, int32(sizeof(draw)))) {
    return;
  }
  // Only draws that passed the layer test get here, so draws at rest never widen the moving parts.
  if (m_pass == kPassShadow && m_shadowLayer == TShadowLayer::Moving) {
    NoteMovingDraw(*buffer);
  }
  m_gpu->SetIndexBuffer(buffer->GetHandle());
  // Leftover indices are dropped by the division: 10 used indices draw 3 triangles.
  m_gpu->DrawIndexed(buffer->GetFirstVertex(), buffer->GetVertexCount(), 0, buffer->GetUsedCount() / 3);
}

void TRenderer::DrawLine(const TVec3& from, const TVec3& to) {
  const float line[6] = {from.x, from.y, from.z, to.x, to.y, to.z};
  if (m_gpu != nullptr && DrawsInShadowLayer(line, int32(sizeof(line)))) {
    if (m_pass == kPassShadow && m_shadowLayer == TShadowLayer::Moving) {
      m_movingParts.MarkUnknown();  // lines are few and only for debugging
    }
    m_gpu->DrawLine(line, line + 3);
  }
}

namespace {

// The box around the vertices the indices name; false when one lies outside
// the buffer.
template <typename TVertex>
bool IndexedBox(const TVertex* vertices, int32 vertexCount, const uint16* indices, int32 indexCount, TBox& box) {
  if (vertices == nullptr || indices == nullptr) {
    return false;  // no copy on the CPU: the device was lost
  }
  for (int32 i = 0; i < indexCount; ++i) {
    if (indices[i] >= vertexCount) {
      return false;
    }
    const TVertex& v = vertices[indices[i]];
    ExtendBounds(box, TVec3{v.x, v.y, v.z});
  }
  // With no indices the box was never extended, so there is nothing to report.
  return indexCount > 0;
}

}  // namespace

// Bounds the draw by a box in model space and projects only its eight corners, which costs less
// than projecting each vertex and can only make the rectangle larger. Whenever the box or the
// target is missing, the parts become unknown, which is the cautious answer: too few pixels
// restored would leave traces of the last picture.
void TRenderer::NoteMovingDraw(const TIndexBuffer& indices) {
  const TResTexture* target = m_renderTarget.Get();
  // The indices the draw reads: whole triangles from the first.
  const int32 indexCount = std::min(indices.GetUsedCount() / 3 * 3, indices.GetElementCount());
  TBox box;
  bool boxed = false;
  if (m_vertexBuffer != nullptr) {
    const TVertWithNormBuffer& buffer = *m_vertexBuffer;
    boxed = IndexedBox(buffer.Elements(), buffer.GetElementCount(), indices.Elements(), indexCount, box);
  } else if (m_quadVertexBuffer != nullptr) {
    const TVertBuffer& buffer = *m_quadVertexBuffer;
    boxed = IndexedBox(buffer.Elements(), buffer.GetElementCount(), indices.Elements(), indexCount, box);
  }
  if (!boxed || target == nullptr) {
    // A draw without a whole triangle touches no pixel, so it must not spoil the known parts.
    if (indexCount > 0) {
      m_movingParts.MarkUnknown();
    }
    return;
  }
  // The box's corners in clip space; the pixels between them, rows down
  // from clip y = +1, and one more on every side for the rasterizer's
  // rounding.
  const TMatrix toClip = m_world * m_view * m_projection;
  TBox clipBox;
  // Each bit of the number picks the minimum or maximum of one axis: corner 5, binary 101, is max
  // x, min y, max z.
  for (int32 corner = 0; corner < 8; ++corner) {
    const TVec3 p{(corner & 1) ? box.max.x : box.min.x, (corner & 2) ? box.max.y : box.min.y,
                  (corner & 4) ? box.max.z : box.min.z};
    ExtendBounds(clipBox, Vec3TransformCoord(p, toClip));
  }
  const float x0 = clipBox.min.x;
  const float x1 = clipBox.max.x;
  const float y0 = clipBox.min.y;
  const float y1 = clipBox.max.y;
  // Written as a negation because comparisons with NaN are false: the plain test x0 > x1 would let
  // a NaN through to the integer conversion.
  if (!(x0 <= x1 && y0 <= y1)) {
    m_movingParts.MarkUnknown();  // not a number: a vertex or the matrices went bad
    return;
  }
  const int32 width = target->GetWidth();
  const int32 height = target->GetHeight();
  // Clamped in clip space first, so that a far corner cannot overflow.
  const auto column = [width](float x) {
    return int32(std::floor((std::clamp(x, -1.0f, 1.0f) + 1.0f) * 0.5f * float(width)));
  };
  const auto row = [height](float y) {
    return int32(std::floor((1.0f - std::clamp(y, -1.0f, 1.0f)) * 0.5f * float(height)));
  };
  TPixelRect rect;
  // The right edge is exclusive, so +2 is one for the last pixel itself and one to spare. On a
  // target 1024 wide, x from -0.5 to 0.5 gives columns 256 and 768, hence 255 to 770. A box wholly
  // beyond the right side still yields the last column, which costs little.
  rect.x0 = std::max(column(x0) - 1, 0);
  rect.x1 = std::min(column(x1) + 2, width);
  // Top and bottom swap here: the larger clip y is the upper row.
  rect.y0 = std::max(row(y1) - 1, 0);
  rect.y1 = std::min(row(y0) + 2, height);
  m_movingParts.Add(rect);
}

void TRenderer::RegisterBuffer(TDeviceBufferBase* buffer) {
  buffer->Create(m_gpu);
  if (!Check(m_bufferCount < kMaxRegistered)) {
    return;  // still usable, but not kept across a lost device
  }
  m_buffers[m_bufferCount++] = buffer;
}

TVertBuffer* TRenderer::CreateVertBuffer(int32 count) { return Registered(new TVertBuffer(count)); }

TVertWithNormBuffer* TRenderer::CreateVertWithNormBuffer(int32 count) {
  return Registered(new TVertWithNormBuffer(count));
}

TIndexBuffer* TRenderer::CreateIndexBuffer(int32 count, int32 vertexCount) {
  return Registered(new TIndexBuffer(count, vertexCount));
}

// Deletes the buffer even if it is not in the registry, as happens when the registry was full at
// its creation; only the check reports it.
void TRenderer::DestroyBufferObject(TDeviceBufferBase* buffer) {
  if (buffer == nullptr) {
    return;
  }
  int32 index = 0;
  if (buffer == m_vertexBuffer) {
    m_vertexBuffer = nullptr;
  }
  while (index < m_bufferCount && m_buffers[index] != buffer) {
    ++index;
  }
  if (Check(index < m_bufferCount)) {
    // The last entry fills the gap, so removal needs no shifting but changes the registry's order.
    // The bytes saved at a device loss are found by that order alone.
    m_buffers[index] = m_buffers[--m_bufferCount];
    m_buffers[m_bufferCount] = nullptr;
  }
  delete buffer;
}

// Returns null when the device side cannot be made. The caller owns the result and gives it back
// through DestroyTexture, which also takes it out of the registry.
TTexture* TRenderer::CreateTexture(int32 format, int32 kind, int32 width, int32 height, const void* pixels) {
  Check(format >= TEXFMT_A8R8G8B8);
  TTexture* texture = new TTexture(width, height, kind, format);
  if (!texture->Create()) {
    delete texture;
    return nullptr;
  }
  if (pixels != nullptr) {
    texture->Upload(pixels);
  }
  // Only these two kinds are saved and re-created by OnDeviceLost and OnDeviceReset; those
  // functions do not touch textures of other kinds.
  if (kind == TEXKIND_RENDER_TARGET || kind == TEXKIND_DYNAMIC) {
    if (Check(m_textureCount < kMaxRegistered)) {
      m_textures[m_textureCount++] = texture;
    }
  }
  return texture;
}

void TRenderer::DestroyTexture(TTexture*& texture) {
  if (texture == nullptr) {
    return;
  }
  // Not finding the texture is normal here, unlike for buffers, because most kinds are never
  // registered.
  for (int32 i = 0; i < m_textureCount; ++i) {
    if (m_textures[i] == texture) {
      m_textures[i] = m_textures[--m_textureCount];
      m_textures[m_textureCount] = nullptr;
      break;
    }
  }
  delete texture;
  texture = nullptr;
}

// Sizes are rounded up to powers of two and then capped: 800x600 becomes 1024x1024, and 1500
// becomes 2048 or, where the limit is 1024, 1024. Read the real size from the result. The returned
// object is never null; after a failure its GetTexture() is.
TRefPtr<TResTexture> TRenderer::CreateRenderTarget(int32 width, int32 height, int32 format) {
  const int32 w = NextPow2(width) < m_maxTargetWidth ? NextPow2(width) : m_maxTargetWidth;
  const int32 h = NextPow2(height) < m_maxTargetHeight ? NextPow2(height) : m_maxTargetHeight;
  TResTexture* target = new TResTexture(CreateTexture(format, TEXKIND_RENDER_TARGET, w, h, nullptr));
  target->SetDescription(format, w, h, w, h);
  LogPrintf("TRenderer::CreateRenderTarget() %s: %s", target->GetTexture() != nullptr ? "succeeded" : "failed",
            DescribeTexture(*target).CStr());
  return TRefPtr<TResTexture>(target);
}

void TRenderer::SetViewport(int32 width, int32 height) {
  if (m_gpu != nullptr && !m_gpu->SetViewport(0, 0, width, height, 0.0f, 1.0f)) {
    LogPrintf("%s Failed", "SetViewport");
  }
}

// Null means the back buffer at window size. On a failure the function returns early, leaving the
// previous target, m_renderTarget and the viewport as they were. On success the viewport is reset
// to the whole new target.
void TRenderer::SetRenderTarget(TResTexture* target) {
  int32 width = m_width;
  int32 height = m_height;
  if (target != nullptr) {
    TTexture* texture = target->GetTexture();
    Check(texture == nullptr || !texture->IsLocked());
    if (m_gpu == nullptr || texture == nullptr || texture->GetHandle() == 0 ||
        texture->GetKind() != TEXKIND_RENDER_TARGET) {
      LogPrintf("TRenderer::SetRenderTarget(): Failed to get surface from rendertarget %i (%s)", 0,
                DescribeTexture(*target).CStr());
      return;
    }
    if (!m_gpu->SetRenderTarget(texture->GetHandle())) {
      LogPrintf("TRenderer::SetRenderTarget(): Failed to set rendertarget surface %i (%s)", 0,
                DescribeTexture(*target).CStr());
      return;
    }
    width = target->GetWidth();
    height = target->GetHeight();
  } else if (m_gpu == nullptr || !m_gpu->SetRenderTarget(0)) {
    LogLine("TRenderer::SetRenderTarget(): Failed to restore backbuffer");
    return;
  }
  m_renderTarget = target;
  SetViewport(width, height);
}

// Leaves the back buffer set, not the target that was current before the call.
void TRenderer::ClearRenderTarget(TResTexture* target, const TColor& color) {
  SetRenderTarget(target);
  Clear(color);
  SetRenderTarget(nullptr);
}

TString TRenderer::DescribeTexture(const TResTexture& texture) {
  return TString::Formatted("%ix%i format=%i", texture.GetWidth(), texture.GetHeight(), texture.GetFormat());
}

void TRenderer::OnDeviceLost() {
  // One-shot: a second loss before the reset would save the already
  // released buffers over the bytes kept from the first.
  if (!Check(!m_deviceLost)) {
    return;
  }
  m_deviceLost = true;
  LogLine("TRenderer: Device lost");
  if (m_gpu != nullptr) {
    m_gpu->ReleaseDepthStencil();
  }

  // Every registered buffer's bytes, in registry order, in one block.
  int32 total = 0;
  for (int32 i = 0; i < m_bufferCount; ++i) {
    total += m_buffers[i]->SizeInBytes();
  }
  MemFree(MEM_GENERAL, m_savedBytes);
  m_savedBytes = static_cast<uint8*>(MemAlloc(MEM_GENERAL, size_t(total > 0 ? total : 1)));
  int32 offset = 0;
  for (int32 i = 0; i < m_bufferCount; ++i) {
    TDeviceBufferBase* buffer = m_buffers[i];
    const int32 size = buffer->SizeInBytes();
    const TLockedBytes locked = buffer->Lock();
    // Zeroed first, so a buffer that cannot be locked or gives fewer bytes comes back as zeros and
    // not as stray memory. The offset still moves on by the full size, which keeps the later
    // buffers in place.
    std::memset(m_savedBytes + offset, 0, size_t(size));
    if (locked.data != nullptr) {
      std::memcpy(m_savedBytes + offset, locked.data, size_t(locked.bytes < size ? locked.bytes : size));
    }
    buffer->Unlock();
    buffer->ReleaseDevice();
    offset += size;
  }

  TResManager::Instance().NotifyDeviceLost();

  for (int32 i = 0; i < m_textureCount; ++i) {
    TTexture* texture = m_textures[i];
    // Copies are pointless when the program is closing, as no reset will follow. Otherwise copy i
    // belongs to texture i, and it must be taken before ReleaseDevice discards the pixels.
    if (!m_shuttingDown && Check(m_localCopyCount < kMaxRegistered)) {
      TTextureLocal* local = new TTextureLocal();
      local->Create(texture->GetFormat(), texture->GetWidth(), texture->GetHeight());
      m_localCopies[m_localCopyCount++] = local;
      local->CopyFrom(*texture);
    }
    texture->ReleaseDevice();
  }
}

void TRenderer::OnDeviceReset() {
  // One-shot: a reset without a loss would re-create every live buffer and
  // texture and wipe the pixels of the render targets.
  if (!Check(m_deviceLost)) {
    return;
  }
  m_deviceLost = false;
  // Lets holders of a kept target notice that its contents are gone, by comparing with the count
  // they saw before.
  ++m_resetCount;
  LogLine("TRenderer: Device restored");
  if (m_gpu != nullptr && !m_gpu->CreateDepthStencil(m_maxTargetWidth, m_maxTargetHeight)) {
    LogPrintf("%s Failed", "CreateDepthStencil");
  }
  // Whatever target was set belonged to the lost device state, so drawing starts again from the
  // back buffer.
  SetRenderTarget(nullptr);

  int32 offset = 0;
  // Adds up the same sizes in the same order as OnDeviceLost, which is how each buffer finds its
  // own bytes in the block.
  for (int32 i = 0; i < m_bufferCount; ++i) {
    TDeviceBufferBase* buffer = m_buffers[i];
    const int32 size = buffer->SizeInBytes();
    buffer->Create(m_gpu);
    const TLockedBytes locked = buffer->Lock();
    if (locked.data != nullptr && m_savedBytes != nullptr) {
      std::memcpy(locked.data, m_savedBytes + offset, size_t(locked.bytes < size ? locked.bytes : size));
    }
    buffer->Unlock();
    offset += size;
  }
  MemFree(MEM_GENERAL, m_savedBytes);
  m_savedBytes = nullptr;

  for (int32 i = 0; i < m_textureCount; ++i) {
    m_textures[i]->Create();
    // There may be fewer copies than textures, for instance none when the loss came during a
    // shutdown; such a texture is re-created without its old pixels.
    if (i < m_localCopyCount && m_localCopies[i] != nullptr) {
      m_localCopies[i]->CopyTo(*m_textures[i]);
      delete m_localCopies[i];
      m_localCopies[i] = nullptr;
    }
  }
  FreeLocalCopies();

  // Comes last, so that resources reacting to the reset find the renderer's buffers and textures
  // usable again.
  TResManager::Instance().NotifyDeviceReset();
}

// Runs both from Shutdown and from the manager's flush hook, so it may run twice; the second time
// the references are empty and DestroyBuffer ignores null.
void TRenderer::ReleaseDefaults() {
  m_defaultScene.Release();
  for (const TResSceneMaterial*& material : m_defaultMaterials) {
    material = nullptr;
  }
  m_defaultMaterialCount = 0;
  m_currentMaterial.Release();
  DestroyBuffer(m_quadIndices);
}

void TRenderer::FreeLocalCopies() {
  for (int32 i = 0; i < m_localCopyCount; ++i) {
    delete m_localCopies[i];
    m_localCopies[i] = nullptr;
  }
  m_localCopyCount = 0;
}

// The array is resized to one word a pixel, so 1024x768 passes 3145728 bytes to the device.
// Without a device it is left as it was.
bool TRenderer::ReadBackBuffer(TArray<uint32>& pixels) const {
  if (m_gpu == nullptr) {
    return false;
  }
  pixels.SetCount(m_width * m_height);
  return m_gpu->ReadBackBuffer(pixels.Data(), uint32(pixels.Count()) * 4u);
}
