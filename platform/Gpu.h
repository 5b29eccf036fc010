#pragma once
// The graphics device as the game sees it: buffers, textures, render targets,
// states, programs and draws, in Direct3D's conventions.
//
// Everything that crosses this interface follows the conventions the rest of
// the game is written in:
// - matrices are row-major for row vectors and go to programs untransposed, so
//   a program computes `M * v`;
// - clip depth runs from 0 to 1;
// - pixel rows are top-down everywhere: row 0 of an upload, a read-back or a
//   render target is the top row, and texture coordinate v = 0 is the top;
// - colours are 32-bit ARGB words, and a vertex colour reaches a program's
//   colour input (location 2) as (r, g, b, a) from the word's bytes;
// - a triangle whose corners run clockwise on the screen is front-facing, and
//   the cull modes mean what they mean in Direct3D.
// Only the backends translate. Program inputs have fixed locations: 0 the
// position, 1 the normal, 2 the colour, 3 the texture coordinate.
//
// Two backends exist: OpenGL 3.3 (CreateGlGpu) and a null backend whose
// buffers and textures are plain bytes and whose draws are recorded
// (NullGpu.h), for tests that need no pixels.
#include <cstdint>
#include <string>

namespace platform {

using TGpuHandle = uint32_t;  // 0 means "none"

// Pixel formats, numbered like the game's texture formats.
enum class TGpuFormat : int32_t {
  DXT1 = 0,
  DXT5 = 1,
  ARGB8 = 2,
  XRGB8 = 3,
  RG16F = 4,
  L8 = 5,
};
constexpr int32_t kGpuFormatCount = 6;

// Bytes per pixel of an uncompressed format, 0 for the block formats.
int32_t GpuBytesPerPixel(TGpuFormat format);
// Bytes of one mip level of width × height pixels in the format.
uint32_t GpuLevelBytes(TGpuFormat format, int32_t width, int32_t height);
// Levels of a full mip chain down to 1 × 1.
int32_t GpuFullMipCount(int32_t width, int32_t height);
// Width or height of a mip level: halved per level, never below 1.
int32_t GpuLevelSize(int32_t size, int32_t level);

enum class TGpuTextureUse : int32_t {
  Static = 0,        // loaded or uploaded; sampled
  RenderTarget = 1,  // drawn into and sampled
  SystemCopy = 2,    // bytes only: never sampled or drawn into
  Dynamic = 3,       // rewritten every frame; sampled
};

enum class TGpuBufferKind : int32_t { Vertex, Index16 };

// Vertex layouts. Attribute offsets follow the game's vertex records.
enum class TGpuVertexFormat : int32_t {
  XYZ,                      // 12 bytes: position
  XYZ_DIFFUSE_TEX1,         // 24 bytes: position, ARGB colour, u v
  XYZ_NORMAL_DIFFUSE_TEX1,  // 36 bytes: position, normal, ARGB colour, u v
};
int32_t GpuVertexStride(TGpuVertexFormat format);

enum class TGpuCull : int32_t { None, CW, CCW };
enum class TGpuCompare : int32_t { Never, Less, Equal, LessEqual, Greater, NotEqual, GreaterEqual, Always };
enum class TGpuBlend : int32_t {
  Zero, One, SrcColor, InvSrcColor, SrcAlpha, InvSrcAlpha, DestAlpha, InvDestAlpha, DestColor, InvDestColor
};
enum class TGpuBlendOp : int32_t { Add, Subtract, RevSubtract, Min, Max };

// The render states the game sets. A new device starts with these values.
struct TGpuRenderStates {
  bool zEnable = true;
  bool zWrite = true;
  TGpuCompare zFunc = TGpuCompare::LessEqual;
  TGpuCull cull = TGpuCull::CCW;
  bool blendEnable = false;
  TGpuBlend srcBlend = TGpuBlend::One;
  TGpuBlend destBlend = TGpuBlend::Zero;
  TGpuBlendOp blendOp = TGpuBlendOp::Add;
  uint32_t colorWriteMask = 0xF;  // bit 0 red, 1 green, 2 blue, 3 alpha
};

enum class TGpuFilter : int32_t { None, Point, Linear };
enum class TGpuAddress : int32_t { Wrap, Clamp, Mirror };

struct TGpuSampler {
  TGpuFilter minFilter = TGpuFilter::Linear;
  TGpuFilter magFilter = TGpuFilter::Linear;
  TGpuFilter mipFilter = TGpuFilter::Linear;  // None: level 0 only
  TGpuAddress addressU = TGpuAddress::Wrap;
  TGpuAddress addressV = TGpuAddress::Wrap;
};

constexpr int32_t kGpuTextureStages = 8;

// Clear flags.
constexpr uint32_t kGpuClearTarget = 1;
constexpr uint32_t kGpuClearZBuffer = 2;
constexpr uint32_t kGpuClearStencil = 4;

class TGpu {
 public:
  virtual ~TGpu() = default;

  // "driver, description, device name" and a version number, for the log.
  virtual std::string Describe() const = 0;
  virtual int32_t DriverVersion() const = 0;

  // The back buffer has the size the device was made with; Present shows it
  // scaled to the window.
  virtual int32_t BackBufferWidth() const = 0;
  virtual int32_t BackBufferHeight() const = 0;
  virtual void Present() = 0;
  // Whether frames are drawn straight into the window's own framebuffer,
  // or off-screen and copied to the window by Present (a window of another
  // size than the back buffer). Settled at opening and after each Present.
  virtual bool DrawsToWindow() const = 0;

  // The one depth-stencil surface that the back buffer and every render
  // target share. Targets larger than it cannot be drawn with depth.
  virtual bool CreateDepthStencil(int32_t width, int32_t height) = 0;
  virtual void ReleaseDepthStencil() = 0;

  // Buffers. Write replaces the first `bytes` bytes.
  virtual TGpuHandle CreateBuffer(TGpuBufferKind kind, uint32_t bytes) = 0;
  virtual bool WriteBuffer(TGpuHandle buffer, const void* data, uint32_t bytes) = 0;
  virtual void DestroyBuffer(TGpuHandle buffer) = 0;

  // Textures. `levels` 0 asks for a full mip chain that the device derives
  // from level 0 on every write of level 0 (Static textures only); any other
  // count means that many levels, each written by the caller.
  virtual TGpuHandle CreateTexture(TGpuFormat format, TGpuTextureUse use, int32_t width, int32_t height,
                                   int32_t levels) = 0;
  // Whole levels only, rows top-down, tightly packed (GpuLevelBytes).
  virtual bool WriteTexture(TGpuHandle texture, int32_t level, const void* data, uint32_t bytes) = 0;
  // Level 0 of an uncompressed texture, rows top-down.
  virtual bool ReadTexture(TGpuHandle texture, void* data, uint32_t bytes) = 0;
  virtual void DestroyTexture(TGpuHandle texture) = 0;

  // Render targets: a RenderTarget texture, or 0 for the back buffer.
  virtual bool SetRenderTarget(TGpuHandle texture) = 0;
  virtual TGpuHandle RenderTarget() const = 0;
  virtual bool SetViewport(int32_t x, int32_t y, int32_t width, int32_t height, float minZ, float maxZ) = 0;
  // Clears the viewport's rectangle of the current target.
  virtual void Clear(uint32_t flags, uint32_t argb, float z, uint32_t stencil) = 0;
  // The back buffer's pixels as ARGB words, rows top-down.
  virtual bool ReadBackBuffer(void* data, uint32_t bytes) = 0;
  // Copies the current render target's colour into `keep` (a RenderTarget
  // texture of the same size and format), or puts it back from there: a
  // drawn target kept between frames. The depth under it is not kept. False
  // when the back buffer is the target, or the sizes or formats differ.
  virtual bool KeepTarget(TGpuHandle keep) = 0;
  virtual bool RestoreTarget(TGpuHandle keep) = 0;
  // Puts back only the rectangle of pixels from (x, y), rows top-down as the
  // target is drawn; false, with nothing copied, when it leaves the target.
  virtual bool RestoreTargetPart(TGpuHandle keep, int32_t x, int32_t y, int32_t width, int32_t height) = 0;

  // States.
  virtual void SetRenderStates(const TGpuRenderStates& states) = 0;
  virtual const TGpuRenderStates& RenderStates() const = 0;
  virtual void SetTexture(int32_t stage, TGpuHandle texture) = 0;
  virtual void SetSampler(int32_t stage, const TGpuSampler& sampler) = 0;

  // Programs in GLSL 330. On failure the compiler's output goes to `log`.
  virtual TGpuHandle CreateProgram(const char* vertexSource, const char* fragmentSource, std::string* log) = 0;
  virtual void DestroyProgram(TGpuHandle program) = 0;
  virtual void SetProgram(TGpuHandle program) = 0;
  // -1 when the program has no such uniform. Setters act on the current program.
  virtual int32_t FindUniform(TGpuHandle program, const char* name) = 0;
  virtual void SetUniformMatrix(int32_t location, const float* rowMajor16) = 0;
  virtual void SetUniformFloat4(int32_t location, const float* values, int32_t count) = 0;
  virtual void SetUniformInt(int32_t location, int32_t value) = 0;

  // Draws.
  virtual void SetVertexBuffer(TGpuHandle buffer, TGpuVertexFormat format) = 0;
  virtual void SetIndexBuffer(TGpuHandle buffer) = 0;
  // An indexed triangle list: indices from `startIndex`, values between
  // `minIndex` and minIndex + vertexCount − 1.
  virtual void DrawIndexed(int32_t minIndex, int32_t vertexCount, int32_t startIndex, int32_t triangleCount) = 0;
  // One line between two points given in memory (layout XYZ).
  virtual void DrawLine(const float* from3, const float* to3) = 0;
};

// Opens the OpenGL device on the open window (Window.h) with a back buffer of
// width × height. Null, with the reason in `error`, when the window is not
// open or OpenGL 3.3 with clip control cannot be had.
TGpu* CreateGlGpu(int32_t width, int32_t height, std::string* error);

}  // namespace platform
