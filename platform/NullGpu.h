/*
 * Stands in for a real device behind the TGpu interface. The setters store what is bound, each
 * draw call copies that state into a TNullDraw, and tests read the list through Draws until
 * ClearDraws empties it. Resources are Items in two slot vectors, reached by handle, with 0
 * meaning none or, for the target, the back buffer. Samplers and uniforms are accepted and
 * dropped.
 */
#pragma once
// The null device: buffers and textures are plain bytes, clears fill them and
// draws are recorded, so that code that draws can be tested without a GPU.
#include <vector>

#include "platform/Gpu.h"

namespace platform {

// One recorded draw: the state bound at that moment and the arguments of the call.
struct TNullDraw {
  enum Kind { Triangles, Line };
  Kind kind = Triangles;
  TGpuHandle target = 0;
  TGpuHandle program = 0;
  TGpuHandle vertexBuffer = 0;
  TGpuVertexFormat vertexFormat = TGpuVertexFormat::XYZ;
  TGpuHandle indexBuffer = 0;
  // The index and vertex fields are filled by DrawIndexed and stay 0 for a line.
  int32_t minIndex = 0;
  int32_t vertexCount = 0;
  int32_t startIndex = 0;
  // Triangles for DrawIndexed; 1 for a line.
  int32_t primitiveCount = 0;
  TGpuRenderStates states;
  TGpuHandle textures[kGpuTextureStages] = {};
  // Start point in the first three floats, end point in the last three; zeros for triangles.
  float line[6] = {};
};

class TNullGpu final : public TGpu {
 public:
  TNullGpu(int32_t width, int32_t height);

  // What tests look at.
  const std::vector<TNullDraw>& Draws() const { return m_draws; }
  // Forgets the records only; bound state and resources stay, so a test can look at the next draws
  // alone.
  void ClearDraws() { m_draws.clear(); }
  int32_t PresentCount() const { return m_presentCount; }
  // Created and not yet destroyed, which lets a test find leaks by comparing counts.
  int32_t LiveBufferCount() const;
  int32_t LiveTextureCount() const;
  // Bytes of a live buffer or of level 0 of a live texture; null otherwise.
  const std::vector<uint8_t>* BufferBytes(TGpuHandle buffer) const;
  const std::vector<uint8_t>* TextureBytes(TGpuHandle texture) const;
  // The width alone decides, since CreateDepthStencil accepts only positive sizes and release sets
  // 0.
  bool HasDepthStencil() const { return m_depthWidth > 0; }
  int32_t DepthStencilWidth() const { return m_depthWidth; }
  int32_t DepthStencilHeight() const { return m_depthHeight; }
  // Four values: x, y, width, height. The pointer shows later changes too.
  const int32_t* Viewport() const { return m_viewport; }
  // While set, every creation call fails, as on a device that is out of memory.
  void SetFailCreations(bool fail) { m_failCreations = fail; }

  std::string Describe() const override { return "null, null device, null"; }
  int32_t DriverVersion() const override { return 0; }
  int32_t BackBufferWidth() const override { return m_width; }
  int32_t BackBufferHeight() const override { return m_height; }
  // Only counted; the back buffer keeps its pixels.
  void Present() override { ++m_presentCount; }
  bool DrawsToWindow() const override { return false; }
  bool CreateDepthStencil(int32_t width, int32_t height) override;
  void ReleaseDepthStencil() override;
  TGpuHandle CreateBuffer(TGpuBufferKind kind, uint32_t bytes) override;
  bool WriteBuffer(TGpuHandle buffer, const void* data, uint32_t bytes) override;
  void DestroyBuffer(TGpuHandle buffer) override;
  TGpuHandle CreateTexture(TGpuFormat format, TGpuTextureUse use, int32_t width, int32_t height,
                           int32_t levels) override;
  bool WriteTexture(TGpuHandle texture, int32_t level, const void* data, uint32_t bytes) override;
  bool ReadTexture(TGpuHandle texture, void* data, uint32_t bytes) override;
  void DestroyTexture(TGpuHandle texture) override;
  bool SetRenderTarget(TGpuHandle texture) override;
  TGpuHandle RenderTarget() const override { return m_target; }
  bool SetViewport(int32_t x, int32_t y, int32_t width, int32_t height, float minZ, float maxZ) override;
  void Clear(uint32_t flags, uint32_t argb, float z, uint32_t stencil) override;
  bool ReadBackBuffer(void* data, uint32_t bytes) override;
  // Colour bytes only: the null device keeps no depth.
  bool KeepTarget(TGpuHandle keep) override { return CopyKeptTarget(keep, true); }
  // The same copy as KeepTarget with source and destination swapped. It fails when no texture is
  // the current target.
  bool RestoreTarget(TGpuHandle keep) override { return CopyKeptTarget(keep, false); }
  bool RestoreTargetPart(TGpuHandle keep, int32_t x, int32_t y, int32_t width, int32_t height) override {
    return CopyKeptTarget(keep, false, x, y, width, height);
  }
  // Stored whole; a draw copies it into its record, and it has no effect on Clear.
  void SetRenderStates(const TGpuRenderStates& states) override { m_states = states; }
  const TGpuRenderStates& RenderStates() const override { return m_states; }
  void SetTexture(int32_t stage, TGpuHandle texture) override;
  void SetSampler(int32_t stage, const TGpuSampler& sampler) override {}
  TGpuHandle CreateProgram(const char* vertexSource, const char* fragmentSource, std::string* log) override;
  // Does nothing, so a destroyed program that is still set goes on appearing in draw records.
  void DestroyProgram(TGpuHandle program) override {}
  void SetProgram(TGpuHandle program) override { m_program = program; }
  // Every name counts as not found, and the uniform setters ignore whatever location they get.
  int32_t FindUniform(TGpuHandle program, const char* name) override { return -1; }
  void SetUniformMatrix(int32_t location, const float* rowMajor16) override {}
  void SetUniformFloat4(int32_t location, const float* values, int32_t count) override {}
  void SetUniformInt(int32_t location, int32_t value) override {}
  void SetVertexBuffer(TGpuHandle buffer, TGpuVertexFormat format) override;
  void SetIndexBuffer(TGpuHandle buffer) override { m_indexBuffer = buffer; }
  void DrawIndexed(int32_t minIndex, int32_t vertexCount, int32_t startIndex, int32_t triangleCount) override;
  void DrawLine(const float* from3, const float* to3) override;

 private:
  // Serves buffers and textures alike; a buffer uses only live and bytes and leaves the rest at
  // the defaults.
  struct Item {
    bool live = false;
    TGpuFormat format = TGpuFormat::ARGB8;
    TGpuTextureUse use = TGpuTextureUse::Static;
    int32_t width = 0;
    int32_t height = 0;
    // A buffer's content, or a texture's level 0 with rows packed without gaps.
    std::vector<uint8_t> bytes;
  };
  static int32_t LiveCount(const std::vector<Item>& items);
  // Between the current target and `keep`: all of it, or the rectangle from
  // (x, y) when width is not negative.
  bool CopyKeptTarget(TGpuHandle keep, bool toKeep, int32_t x = 0, int32_t y = 0, int32_t width = -1,
                      int32_t height = -1);
  // Fills in the shared state; DrawIndexed and DrawLine add their own arguments and store the
  // record.
  TNullDraw NewDraw(TNullDraw::Kind kind) const;

  int32_t m_width;
  int32_t m_height;
  // Kept apart from m_textures, because it has no handle of its own.
  std::vector<uint8_t> m_backBuffer;
  std::vector<Item> m_buffers;
  std::vector<Item> m_textures;
  std::vector<TNullDraw> m_draws;
  TGpuRenderStates m_states;
  // 0 stands for the back buffer.
  TGpuHandle m_target = 0;
  TGpuHandle m_program = 0;
  TGpuHandle m_vertexBuffer = 0;
  TGpuVertexFormat m_vertexFormat = TGpuVertexFormat::XYZ;
  TGpuHandle m_indexBuffer = 0;
  // Handles as last set for each stage; a stage never set holds 0.
  TGpuHandle m_stageTextures[kGpuTextureStages] = {};
  // The number of programs made so far, which is also the handle of the newest one.
  TGpuHandle m_programCount = 0;
  int32_t m_viewport[4] = {};
  // Only the size of the depth buffer is kept; both are 0 while there is none.
  int32_t m_depthWidth = 0;
  int32_t m_depthHeight = 0;
  int32_t m_presentCount = 0;
  bool m_failCreations = false;
};

}  // namespace platform
