// The OpenGL 3.3 backend. Every GL call of the program is in this file.
//
// How Direct3D's conventions are kept:
// - Clip control is (upper left, zero to one) on render targets: clip y = +1
//   lands on row 0 of the target and depth runs 0..1. Row 0 of every
//   texture and target is therefore the top row with no flipping anywhere,
//   because GL stores row 0 of an upload at t = 0 too.
// - The back buffer is the window's own framebuffer, with a depth buffer of
//   its own, whenever the window's drawable has the back buffer's size: then
//   the clip origin is the lower left, so clip y = +1 is still the top row
//   of what the window shows; viewports and clears count their rows from
//   the bottom there, and a read-back turns the rows over. Otherwise (a full
//   screen of another size) the back buffer is a framebuffer object sharing
//   the one depth-stencil surface with every render target, and Present
//   copies it to the window scaled and turned over. Which of the two serves
//   is settled between frames only (at opening and after each Present).
// - Matrices go to GLSL untransposed: a row-major matrix read column-major is
//   the transpose, so the program's `M * v` is Direct3D's `v * M`.
// - ARGB vertex colours are fed as GL_BGRA bytes, so programs get (r, g, b, a).
#include <SDL2/SDL.h>
#include <epoxy/gl.h>

#include <cstring>
#include <vector>

#include "platform/Gpu.h"
#include "platform/GpuSlots.h"
#include "platform/SdlWindow.h"

namespace platform {
namespace {

struct GlFormat {
  GLenum internalFormat;
  GLenum format;  // of uploads and read-backs
  GLenum type;
  bool compressed;
  GLint swizzle[4];
};

GlFormat GetGlFormat(TGpuFormat format) {
  switch (format) {
    case TGpuFormat::DXT1:
      return {GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0, true, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}};
    case TGpuFormat::DXT5:
      return {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, true, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}};
    case TGpuFormat::ARGB8:
      return {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, false, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}};
    case TGpuFormat::XRGB8:
      // The unused byte reads as opaque, as Direct3D's X8 does.
      return {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, false, {GL_RED, GL_GREEN, GL_BLUE, GL_ONE}};
    case TGpuFormat::RG16F:
      return {GL_RG16F, GL_RG, GL_HALF_FLOAT, false, {GL_RED, GL_GREEN, GL_ONE, GL_ONE}};
    case TGpuFormat::L8:
      return {GL_R8, GL_RED, GL_UNSIGNED_BYTE, false, {GL_RED, GL_RED, GL_RED, GL_ONE}};
  }
  return {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, false, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}};
}

GLenum GlCompare(TGpuCompare compare) {
  static const GLenum table[] = {GL_NEVER,   GL_LESS,     GL_EQUAL,  GL_LEQUAL,
                                 GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
  return table[static_cast<int>(compare)];
}

GLenum GlBlend(TGpuBlend blend) {
  static const GLenum table[] = {GL_ZERO,      GL_ONE,       GL_SRC_COLOR,           GL_ONE_MINUS_SRC_COLOR,
                                 GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA,
                                 GL_DST_COLOR, GL_ONE_MINUS_DST_COLOR};
  return table[static_cast<int>(blend)];
}

GLenum GlBlendOp(TGpuBlendOp op) {
  static const GLenum table[] = {GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT, GL_MIN, GL_MAX};
  return table[static_cast<int>(op)];
}

GLenum GlAddress(TGpuAddress address) {
  switch (address) {
    case TGpuAddress::Wrap:
      return GL_REPEAT;
    case TGpuAddress::Clamp:
      return GL_CLAMP_TO_EDGE;
    case TGpuAddress::Mirror:
      return GL_MIRRORED_REPEAT;
  }
  return GL_REPEAT;
}

GLenum GlMinFilter(const TGpuSampler& sampler) {
  const bool linear = sampler.minFilter == TGpuFilter::Linear;
  switch (sampler.mipFilter) {
    case TGpuFilter::None:
      return linear ? GL_LINEAR : GL_NEAREST;
    case TGpuFilter::Point:
      return linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    case TGpuFilter::Linear:
      return linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
  }
  return GL_LINEAR;
}

// A texture unit beyond the game's eight stages, used for uploads so that they
// never disturb what the stages hold.
constexpr GLenum kUploadUnit = GL_TEXTURE0 + kGpuTextureStages;

struct GlTexture {
  bool live = false;
  GLuint id = 0;
  TGpuFormat format = TGpuFormat::ARGB8;
  TGpuTextureUse use = TGpuTextureUse::Static;
  int32_t width = 0;
  int32_t height = 0;
  int32_t levels = 1;
  bool autoMips = false;
  std::vector<uint8_t> bytes;  // system copies only
};

struct GlBuffer {
  bool live = false;
  GLuint id = 0;
  uint32_t size = 0;
};

class TGlGpu final : public TGpu {
 public:
  TGlGpu(SDL_Window* window, SDL_GLContext context, int32_t width, int32_t height)
      : m_window(window), m_context(context), m_width(width), m_height(height) {}

  ~TGlGpu() override {
    ReleaseDepthStencil();
    for (GlTexture& texture : m_textures) {
      if (texture.live && texture.id != 0) {
        glDeleteTextures(1, &texture.id);
      }
    }
    for (GlBuffer& buffer : m_buffers) {
      if (buffer.live) {
        glDeleteBuffers(1, &buffer.id);
      }
    }
    for (GLuint program : m_programs) {
      if (program != 0) {
        glDeleteProgram(program);
      }
    }
    glDeleteSamplers(kGpuTextureStages, m_samplers);
    glDeleteBuffers(1, &m_lineBuffer);
    glDeleteVertexArrays(1, &m_vertexArray);
    glDeleteFramebuffers(1, &m_targetFramebuffer);
    glDeleteFramebuffers(1, &m_keepFramebuffer);
    glDeleteFramebuffers(1, &m_backFramebuffer);
    glDeleteRenderbuffers(1, &m_backColor);
    SDL_GL_DeleteContext(m_context);
  }

  bool Open(std::string* error) {
    if (epoxy_gl_version() < 33) {
      *error = "OpenGL 3.3 is not available";
      return false;
    }
    if (epoxy_gl_version() < 45 && !epoxy_has_gl_extension("GL_ARB_clip_control")) {
      *error = "OpenGL lacks ARB_clip_control";
      return false;
    }
    glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    m_clipOrigin = GL_UPPER_LEFT;
    SDL_GL_SetSwapInterval(1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);

    glGenVertexArrays(1, &m_vertexArray);
    glBindVertexArray(m_vertexArray);
    glGenBuffers(1, &m_lineBuffer);
    glGenSamplers(kGpuTextureStages, m_samplers);
    for (int32_t stage = 0; stage < kGpuTextureStages; ++stage) {
      SetSampler(stage, TGpuSampler());
    }

    glGenRenderbuffers(1, &m_backColor);
    glBindRenderbuffer(GL_RENDERBUFFER, m_backColor);
    // X8R8G8B8, as the window asks for: a read-back of either reads opaque.
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGB8, m_width, m_height);
    glGenFramebuffers(1, &m_backFramebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, m_backFramebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_backColor);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
      *error = "the back buffer cannot be made";
      return false;
    }
    glGenFramebuffers(1, &m_targetFramebuffer);
    glGenFramebuffers(1, &m_keepFramebuffer);
    m_target = 0;
    ReadWindowFormat();
    ChooseBackBuffer();
    BindTargetFramebuffer();
    ApplyRenderStates();
    SetViewport(0, 0, m_width, m_height, 0.0f, 1.0f);
    if (glGetError() != GL_NO_ERROR) {
      *error = "OpenGL reported an error while opening";
      return false;
    }
    return true;
  }

  std::string Describe() const override {
    auto text = [](GLenum name) {
      const GLubyte* value = glGetString(name);
      return std::string(value != nullptr ? reinterpret_cast<const char*>(value) : "?");
    };
    return text(GL_VENDOR) + ", " + text(GL_RENDERER) + ", " + text(GL_VERSION);
  }
  int32_t DriverVersion() const override { return epoxy_gl_version(); }

  int32_t BackBufferWidth() const override { return m_width; }
  int32_t BackBufferHeight() const override { return m_height; }

  void Present() override {
    if (!m_drawsToWindow) {
      int windowWidth = 0;
      int windowHeight = 0;
      SDL_GL_GetDrawableSize(m_window, &windowWidth, &windowHeight);
      glBindFramebuffer(GL_READ_FRAMEBUFFER, m_backFramebuffer);
      glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
      glDisable(GL_SCISSOR_TEST);
      // The window's row 0 is its bottom row: swap the destination's y ends.
      glBlitFramebuffer(0, 0, m_width, m_height, 0, windowHeight, windowWidth, 0, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    } else if (m_windowHasAlpha) {
      // A window given alpha though it asked for none keeps the frame's
      // alpha, and a compositing desktop would show what lies behind the
      // window wherever it is below one (the trigger's black pause is
      // transparent black): the frame leaves opaque.
      glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
      glDisable(GL_SCISSOR_TEST);
      glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
      glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
      glClear(GL_COLOR_BUFFER_BIT);
      glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    }
    SDL_GL_SwapWindow(m_window);
    ChooseBackBuffer();
    BindTargetFramebuffer();
  }

  bool DrawsToWindow() const override { return m_drawsToWindow; }

  bool CreateDepthStencil(int32_t width, int32_t height) override {
    ReleaseDepthStencil();
    glGenRenderbuffers(1, &m_depthStencil);
    glBindRenderbuffer(GL_RENDERBUFFER, m_depthStencil);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
    if (glGetError() != GL_NO_ERROR) {
      glDeleteRenderbuffers(1, &m_depthStencil);
      m_depthStencil = 0;
      return false;
    }
    for (GLuint framebuffer : {m_backFramebuffer, m_targetFramebuffer}) {
      glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, m_depthStencil);
    }
    BindTargetFramebuffer();
    return true;
  }

  void ReleaseDepthStencil() override {
    if (m_depthStencil == 0) {
      return;
    }
    for (GLuint framebuffer : {m_backFramebuffer, m_targetFramebuffer}) {
      glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
    }
    glDeleteRenderbuffers(1, &m_depthStencil);
    m_depthStencil = 0;
    BindTargetFramebuffer();
  }

  TGpuHandle CreateBuffer(TGpuBufferKind kind, uint32_t bytes) override {
    GlBuffer buffer;
    buffer.size = bytes;
    glGenBuffers(1, &buffer.id);
    // The copy target leaves the vertex array's index binding alone.
    glBindBuffer(GL_COPY_WRITE_BUFFER, buffer.id);
    glBufferData(GL_COPY_WRITE_BUFFER, bytes, nullptr, GL_DYNAMIC_DRAW);
    if (glGetError() != GL_NO_ERROR) {
      glDeleteBuffers(1, &buffer.id);
      return 0;
    }
    return AddSlot(m_buffers, buffer);
  }

  bool WriteBuffer(TGpuHandle handle, const void* data, uint32_t bytes) override {
    GlBuffer* buffer = FindSlot(m_buffers, handle);
    if (buffer == nullptr || bytes > buffer->size) {
      return false;
    }
    glBindBuffer(GL_COPY_WRITE_BUFFER, buffer->id);
    glBufferSubData(GL_COPY_WRITE_BUFFER, 0, bytes, data);
    return true;
  }

  void DestroyBuffer(TGpuHandle handle) override {
    GlBuffer* buffer = FindSlot(m_buffers, handle);
    if (buffer == nullptr) {
      return;
    }
    if (handle == m_vertexBuffer) {
      m_vertexBuffer = 0;
    }
    if (handle == m_indexBuffer) {
      m_indexBuffer = 0;
    }
    glDeleteBuffers(1, &buffer->id);
    *buffer = GlBuffer();
  }

  TGpuHandle CreateTexture(TGpuFormat format, TGpuTextureUse use, int32_t width, int32_t height,
                           int32_t levels) override {
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384 || levels < 0) {
      return 0;
    }
    const GlFormat gl = GetGlFormat(format);
    GlTexture texture;
    texture.format = format;
    texture.use = use;
    texture.width = width;
    texture.height = height;
    texture.autoMips = levels == 0 && use == TGpuTextureUse::Static && !gl.compressed;
    texture.levels = levels == 0 ? (texture.autoMips ? GpuFullMipCount(width, height) : 1) : levels;
    if (use == TGpuTextureUse::SystemCopy) {
      if (gl.compressed) {
        return 0;
      }
      texture.bytes.assign(GpuLevelBytes(format, width, height), 0);
      return AddSlot(m_textures, texture);
    }
    if (gl.compressed && !epoxy_has_gl_extension("GL_EXT_texture_compression_s3tc")) {
      return 0;
    }
    glGenTextures(1, &texture.id);
    glActiveTexture(kUploadUnit);
    glBindTexture(GL_TEXTURE_2D, texture.id);
    for (int32_t level = 0; level < texture.levels; ++level) {
      const int32_t levelWidth = GpuLevelSize(width, level);
      const int32_t levelHeight = GpuLevelSize(height, level);
      if (gl.compressed) {
        const std::vector<uint8_t> zero(GpuLevelBytes(format, levelWidth, levelHeight), 0);
        glCompressedTexImage2D(GL_TEXTURE_2D, level, gl.internalFormat, levelWidth, levelHeight, 0,
                               static_cast<GLsizei>(zero.size()), zero.data());
      } else {
        glTexImage2D(GL_TEXTURE_2D, level, gl.internalFormat, levelWidth, levelHeight, 0, gl.format, gl.type,
                     nullptr);
      }
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, texture.levels - 1);
    glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, gl.swizzle);
    if (glGetError() != GL_NO_ERROR) {
      glDeleteTextures(1, &texture.id);
      return 0;
    }
    return AddSlot(m_textures, texture);
  }

  bool WriteTexture(TGpuHandle handle, int32_t level, const void* data, uint32_t bytes) override {
    GlTexture* texture = FindSlot(m_textures, handle);
    if (texture == nullptr || level < 0 || level >= texture->levels) {
      return false;
    }
    const int32_t width = GpuLevelSize(texture->width, level);
    const int32_t height = GpuLevelSize(texture->height, level);
    if (bytes != GpuLevelBytes(texture->format, width, height)) {
      return false;
    }
    if (texture->use == TGpuTextureUse::SystemCopy) {
      std::memcpy(texture->bytes.data(), data, bytes);
      return true;
    }
    const GlFormat gl = GetGlFormat(texture->format);
    glActiveTexture(kUploadUnit);
    glBindTexture(GL_TEXTURE_2D, texture->id);
    if (gl.compressed) {
      glCompressedTexSubImage2D(GL_TEXTURE_2D, level, 0, 0, width, height, gl.internalFormat,
                                static_cast<GLsizei>(bytes), data);
    } else {
      glTexSubImage2D(GL_TEXTURE_2D, level, 0, 0, width, height, gl.format, gl.type, data);
    }
    if (texture->autoMips && level == 0) {
      glGenerateMipmap(GL_TEXTURE_2D);
    }
    return glGetError() == GL_NO_ERROR;
  }

  bool ReadTexture(TGpuHandle handle, void* data, uint32_t bytes) override {
    GlTexture* texture = FindSlot(m_textures, handle);
    if (texture == nullptr || GetGlFormat(texture->format).compressed ||
        bytes != GpuLevelBytes(texture->format, texture->width, texture->height)) {
      return false;
    }
    if (texture->use == TGpuTextureUse::SystemCopy) {
      std::memcpy(data, texture->bytes.data(), bytes);
      return true;
    }
    const GlFormat gl = GetGlFormat(texture->format);
    glActiveTexture(kUploadUnit);
    glBindTexture(GL_TEXTURE_2D, texture->id);
    glGetTexImage(GL_TEXTURE_2D, 0, gl.format, gl.type, data);
    return glGetError() == GL_NO_ERROR;
  }

  void DestroyTexture(TGpuHandle handle) override {
    GlTexture* texture = FindSlot(m_textures, handle);
    if (texture == nullptr) {
      return;
    }
    if (handle == m_target) {
      SetRenderTarget(0);
    }
    for (TGpuHandle& stage : m_stageTextures) {
      if (stage == handle) {
        stage = 0;
      }
    }
    if (texture->id != 0) {
      glDeleteTextures(1, &texture->id);
    }
    *texture = GlTexture();
  }

  bool SetRenderTarget(TGpuHandle handle) override {
    if (handle != 0) {
      GlTexture* texture = FindSlot(m_textures, handle);
      if (texture == nullptr || texture->use != TGpuTextureUse::RenderTarget) {
        return false;
      }
      glBindFramebuffer(GL_FRAMEBUFFER, m_targetFramebuffer);
      glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture->id, 0);
      if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        BindTargetFramebuffer();
        return false;
      }
    }
    m_target = handle;
    BindTargetFramebuffer();
    return true;
  }

  TGpuHandle RenderTarget() const override { return m_target; }

  bool SetViewport(int32_t x, int32_t y, int32_t width, int32_t height, float minZ, float maxZ) override {
    if (width <= 0 || height <= 0) {
      return false;
    }
    glDepthRange(minZ, maxZ);
    m_viewport[0] = x;
    m_viewport[1] = y;
    m_viewport[2] = width;
    m_viewport[3] = height;
    ApplyViewport();
    return true;
  }

  void Clear(uint32_t flags, uint32_t argb, float z, uint32_t stencil) override {
    GLbitfield mask = 0;
    if ((flags & kGpuClearTarget) != 0) {
      mask |= GL_COLOR_BUFFER_BIT;
      glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
      glClearColor(static_cast<float>((argb >> 16) & 0xFF) / 255.0f, static_cast<float>((argb >> 8) & 0xFF) / 255.0f,
                   static_cast<float>(argb & 0xFF) / 255.0f, static_cast<float>(argb >> 24) / 255.0f);
    }
    const bool hasDepth = m_depthStencil != 0 || OnWindow();
    if ((flags & kGpuClearZBuffer) != 0 && hasDepth) {
      mask |= GL_DEPTH_BUFFER_BIT;
      glDepthMask(GL_TRUE);
      glClearDepth(z);
    }
    // Nothing tests the stencil, so a depth clear takes it along: a software
    // renderer then writes whole depth-stencil words instead of keeping the
    // stencil bits of every one, a read and a write per pixel.
    if ((flags & (kGpuClearZBuffer | kGpuClearStencil)) != 0 && hasDepth) {
      mask |= GL_STENCIL_BUFFER_BIT;
      glStencilMask(0xFF);
      glClearStencil(static_cast<GLint>(stencil));
    }
    // Direct3D clears the viewport, GL the whole framebuffer: scissor it.
    glEnable(GL_SCISSOR_TEST);
    glScissor(m_viewport[0], GlRowOf(m_viewport[1], m_viewport[3]), m_viewport[2], m_viewport[3]);
    glClear(mask);
    glDisable(GL_SCISSOR_TEST);
    ApplyRenderStates();
  }

  bool ReadBackBuffer(void* data, uint32_t bytes) override {
    if (bytes != static_cast<uint32_t>(m_width) * static_cast<uint32_t>(m_height) * 4u) {
      return false;
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_drawsToWindow ? 0 : m_backFramebuffer);
    glReadPixels(0, 0, m_width, m_height, GL_BGRA, GL_UNSIGNED_BYTE, data);
    BindTargetFramebuffer();
    if (m_drawsToWindow) {
      // The window's rows come bottom first.
      uint8_t* rows = static_cast<uint8_t*>(data);
      const size_t rowBytes = static_cast<size_t>(m_width) * 4u;
      std::vector<uint8_t> row(rowBytes);
      for (int32_t top = 0, bottom = m_height - 1; top < bottom; ++top, --bottom) {
        std::memcpy(row.data(), rows + top * rowBytes, rowBytes);
        std::memcpy(rows + top * rowBytes, rows + bottom * rowBytes, rowBytes);
        std::memcpy(rows + bottom * rowBytes, row.data(), rowBytes);
      }
    }
    return glGetError() == GL_NO_ERROR;
  }

  bool KeepTarget(TGpuHandle keep) override { return CopyKeptTarget(keep, true); }
  bool RestoreTarget(TGpuHandle keep) override { return CopyKeptTarget(keep, false); }
  bool RestoreTargetPart(TGpuHandle keep, int32_t x, int32_t y, int32_t width, int32_t height) override {
    return CopyKeptTarget(keep, false, x, y, width, height);
  }

  void SetRenderStates(const TGpuRenderStates& states) override {
    m_states = states;
    ApplyRenderStates();
  }

  const TGpuRenderStates& RenderStates() const override { return m_states; }

  void SetTexture(int32_t stage, TGpuHandle handle) override {
    if (stage < 0 || stage >= kGpuTextureStages) {
      return;
    }
    GlTexture* texture = FindSlot(m_textures, handle);
    const GLuint id = texture != nullptr && texture->use != TGpuTextureUse::SystemCopy ? texture->id : 0;
    m_stageTextures[stage] = id != 0 ? handle : 0;
    glActiveTexture(GL_TEXTURE0 + stage);
    glBindTexture(GL_TEXTURE_2D, id);
  }

  void SetSampler(int32_t stage, const TGpuSampler& sampler) override {
    if (stage < 0 || stage >= kGpuTextureStages) {
      return;
    }
    const GLuint id = m_samplers[stage];
    glSamplerParameteri(id, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(GlMinFilter(sampler)));
    glSamplerParameteri(id, GL_TEXTURE_MAG_FILTER, sampler.magFilter == TGpuFilter::Linear ? GL_LINEAR : GL_NEAREST);
    glSamplerParameteri(id, GL_TEXTURE_WRAP_S, static_cast<GLint>(GlAddress(sampler.addressU)));
    glSamplerParameteri(id, GL_TEXTURE_WRAP_T, static_cast<GLint>(GlAddress(sampler.addressV)));
    glBindSampler(stage, id);
  }

  TGpuHandle CreateProgram(const char* vertexSource, const char* fragmentSource, std::string* log) override {
    const GLuint vertex = CompileShader(GL_VERTEX_SHADER, vertexSource, log);
    const GLuint fragment = CompileShader(GL_FRAGMENT_SHADER, fragmentSource, log);
    if (vertex == 0 || fragment == 0) {
      glDeleteShader(vertex);
      glDeleteShader(fragment);
      return 0;
    }
    const GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked == 0) {
      AppendInfoLog(program, false, log);
      glDeleteProgram(program);
      return 0;
    }
    for (size_t i = 0; i < m_programs.size(); ++i) {
      if (m_programs[i] == 0) {
        m_programs[i] = program;
        return static_cast<TGpuHandle>(i + 1);
      }
    }
    m_programs.push_back(program);
    return static_cast<TGpuHandle>(m_programs.size());
  }

  void DestroyProgram(TGpuHandle handle) override {
    const GLuint program = ProgramId(handle);
    if (program == 0) {
      return;
    }
    if (m_program == handle) {
      SetProgram(0);
    }
    glDeleteProgram(program);
    m_programs[handle - 1] = 0;
  }

  void SetProgram(TGpuHandle handle) override {
    m_program = ProgramId(handle) != 0 ? handle : 0;
    glUseProgram(ProgramId(m_program));
  }

  int32_t FindUniform(TGpuHandle handle, const char* name) override {
    const GLuint program = ProgramId(handle);
    return program != 0 ? glGetUniformLocation(program, name) : -1;
  }

  void SetUniformMatrix(int32_t location, const float* rowMajor16) override {
    if (location >= 0 && m_program != 0) {
      glUniformMatrix4fv(location, 1, GL_FALSE, rowMajor16);
    }
  }

  void SetUniformFloat4(int32_t location, const float* values, int32_t count) override {
    if (location >= 0 && m_program != 0 && count > 0) {
      glUniform4fv(location, count, values);
    }
  }

  void SetUniformInt(int32_t location, int32_t value) override {
    if (location >= 0 && m_program != 0) {
      glUniform1i(location, value);
    }
  }

  void SetVertexBuffer(TGpuHandle handle, TGpuVertexFormat format) override {
    GlBuffer* buffer = FindSlot(m_buffers, handle);
    m_vertexBuffer = buffer != nullptr ? handle : 0;
    m_vertexFormat = format;
    glBindBuffer(GL_ARRAY_BUFFER, buffer != nullptr ? buffer->id : 0);
    if (buffer != nullptr) {
      DescribeVertices(format);
    }
  }

  void SetIndexBuffer(TGpuHandle handle) override {
    GlBuffer* buffer = FindSlot(m_buffers, handle);
    m_indexBuffer = buffer != nullptr ? handle : 0;
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer != nullptr ? buffer->id : 0);
  }

  void DrawIndexed(int32_t minIndex, int32_t vertexCount, int32_t startIndex, int32_t triangleCount) override {
    if (m_vertexBuffer == 0 || m_indexBuffer == 0 || m_program == 0 || triangleCount <= 0 || vertexCount <= 0) {
      return;
    }
    const GLsizei indexCount = triangleCount * 3;
    if (static_cast<uint32_t>(startIndex + indexCount) * 2u > FindSlot(m_buffers, m_indexBuffer)->size) {
      return;
    }
    glDrawRangeElements(GL_TRIANGLES, static_cast<GLuint>(minIndex), static_cast<GLuint>(minIndex + vertexCount - 1),
                        indexCount, GL_UNSIGNED_SHORT,
                        reinterpret_cast<const void*>(static_cast<uintptr_t>(startIndex) * 2u));
  }

  void DrawLine(const float* from3, const float* to3) override {
    if (m_program == 0) {
      return;
    }
    float points[6] = {from3[0], from3[1], from3[2], to3[0], to3[1], to3[2]};
    glBindBuffer(GL_ARRAY_BUFFER, m_lineBuffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof(points), points, GL_STREAM_DRAW);
    DescribeVertices(TGpuVertexFormat::XYZ);
    glDrawArrays(GL_LINES, 0, 2);
    // Put the caller's vertex stream back.
    SetVertexBuffer(m_vertexBuffer, m_vertexFormat);
  }

 private:
  GLuint ProgramId(TGpuHandle handle) const {
    return handle != 0 && handle <= m_programs.size() ? m_programs[handle - 1] : 0;
  }

  // One blit of colour between the current target and the kept copy: with
  // equal formats and sizes Mesa copies the memory rather than drawing. A
  // target's row 0 is its top row and also GL's row 0 of its texture, so a
  // part's rows need no flip. All of it, or the rectangle from (x, y) when
  // width is not negative.
  bool CopyKeptTarget(TGpuHandle keep, bool toKeep, int32_t x = 0, int32_t y = 0, int32_t width = -1,
                      int32_t height = -1) {
    GlTexture* target = m_target != 0 ? FindSlot(m_textures, m_target) : nullptr;
    GlTexture* kept = FindSlot(m_textures, keep);
    if (target == nullptr || kept == nullptr || target == kept || kept->use != TGpuTextureUse::RenderTarget ||
        kept->format != target->format || kept->width != target->width || kept->height != target->height) {
      return false;
    }
    if (width < 0) {
      width = kept->width;
      height = kept->height;
    }
    if (x < 0 || y < 0 || width <= 0 || height <= 0 || x + width > kept->width || y + height > kept->height) {
      return false;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, m_keepFramebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, kept->id, 0);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (complete) {
      glBindFramebuffer(GL_READ_FRAMEBUFFER, toKeep ? m_targetFramebuffer : m_keepFramebuffer);
      glBindFramebuffer(GL_DRAW_FRAMEBUFFER, toKeep ? m_keepFramebuffer : m_targetFramebuffer);
      glBlitFramebuffer(x, y, x + width, y + height, x, y, x + width, y + height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    BindTargetFramebuffer();
    return complete && glGetError() == GL_NO_ERROR;
  }

  // The window framebuffer's depth and alpha, fixed with the context: read
  // once, not after every swap.
  void ReadWindowFormat() {
    GLint depthBits = 0;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH, GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE, &depthBits);
    GLint alphaBits = 0;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_BACK_LEFT, GL_FRAMEBUFFER_ATTACHMENT_ALPHA_SIZE,
                                          &alphaBits);
    m_windowHasDepth = depthBits >= 16;
    m_windowHasAlpha = alphaBits > 0;
    glGetError();  // a surface without depth may report the query as an error
  }

  // The window's framebuffer serves as the back buffer when it has the back
  // buffer's size and a depth buffer; otherwise the frame is drawn off-screen
  // and copied over in Present. Only the size can change between frames.
  void ChooseBackBuffer() {
    int windowWidth = 0;
    int windowHeight = 0;
    SDL_GL_GetDrawableSize(m_window, &windowWidth, &windowHeight);
    m_drawsToWindow = windowWidth == m_width && windowHeight == m_height && m_windowHasDepth;
  }

  bool OnWindow() const { return m_target == 0 && m_drawsToWindow; }

  // A row range of the current target in GL's window coordinates: the
  // window's rows count from the bottom, a target's from the top.
  GLint GlRowOf(GLint top, GLint rows) const { return OnWindow() ? m_height - top - rows : top; }

  void ApplyViewport() {
    glViewport(m_viewport[0], GlRowOf(m_viewport[1], m_viewport[3]), m_viewport[2], m_viewport[3]);
  }

  void BindTargetFramebuffer() {
    glBindFramebuffer(GL_FRAMEBUFFER, m_target != 0 ? m_targetFramebuffer : (m_drawsToWindow ? 0 : m_backFramebuffer));
    // Clip y = +1 is the top row either way: row 0 of a target, the upper
    // edge of the window.
    const GLenum origin = OnWindow() ? GL_LOWER_LEFT : GL_UPPER_LEFT;
    if (origin != m_clipOrigin) {
      glClipControl(origin, GL_ZERO_TO_ONE);
      m_clipOrigin = origin;
      ApplyViewport();
    }
  }

  void DescribeVertices(TGpuVertexFormat format) {
    const GLsizei stride = GpuVertexStride(format);
    auto offset = [](uintptr_t bytes) { return reinterpret_cast<const void*>(bytes); };
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, offset(0));
    glDisableVertexAttribArray(1);
    glDisableVertexAttribArray(2);
    glDisableVertexAttribArray(3);
    if (format == TGpuVertexFormat::XYZ) {
      return;
    }
    uintptr_t at = 12;
    if (format == TGpuVertexFormat::XYZ_NORMAL_DIFFUSE_TEX1) {
      glEnableVertexAttribArray(1);
      glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, offset(at));
      at += 12;
    }
    // The ARGB word's bytes lie B, G, R, A in memory; GL_BGRA reorders them.
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride, offset(at));
    at += 4;
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, stride, offset(at));
  }

  void ApplyRenderStates() {
    const TGpuRenderStates& s = m_states;
    if (s.zEnable) {
      glEnable(GL_DEPTH_TEST);
    } else {
      glDisable(GL_DEPTH_TEST);
    }
    glDepthMask(s.zWrite ? GL_TRUE : GL_FALSE);
    glDepthFunc(GlCompare(s.zFunc));
    // Screen-clockwise triangles are Direct3D's front faces. GL judges
    // facing in clip space whichever the clip origin (the upper left turns
    // the window's rows and the facing test round together), and clip y = +1
    // is the top of the picture on targets and window alike, so the screen's
    // clockwise is GL's clockwise on both.
    glFrontFace(GL_CW);
    if (s.cull == TGpuCull::None) {
      glDisable(GL_CULL_FACE);
    } else {
      glEnable(GL_CULL_FACE);
      glCullFace(s.cull == TGpuCull::CCW ? GL_BACK : GL_FRONT);
    }
    if (s.blendEnable) {
      glEnable(GL_BLEND);
    } else {
      glDisable(GL_BLEND);
    }
    glBlendFunc(GlBlend(s.srcBlend), GlBlend(s.destBlend));
    glBlendEquation(GlBlendOp(s.blendOp));
    glColorMask((s.colorWriteMask & 1) != 0, (s.colorWriteMask & 2) != 0, (s.colorWriteMask & 4) != 0,
                (s.colorWriteMask & 8) != 0);
  }

  static void AppendInfoLog(GLuint object, bool shader, std::string* log) {
    GLint length = 0;
    if (shader) {
      glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    } else {
      glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
    }
    std::string text(static_cast<size_t>(length > 0 ? length : 1), '\0');
    if (shader) {
      glGetShaderInfoLog(object, length, nullptr, text.data());
    } else {
      glGetProgramInfoLog(object, length, nullptr, text.data());
    }
    if (log != nullptr) {
      *log += text.c_str();
    }
  }

  static GLuint CompileShader(GLenum kind, const char* source, std::string* log) {
    const GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint compiled = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled == 0) {
      AppendInfoLog(shader, true, log);
      glDeleteShader(shader);
      return 0;
    }
    return shader;
  }

  SDL_Window* m_window;
  SDL_GLContext m_context;
  int32_t m_width;
  int32_t m_height;
  GLuint m_vertexArray = 0;
  GLuint m_lineBuffer = 0;
  GLuint m_samplers[kGpuTextureStages] = {};
  GLuint m_backFramebuffer = 0;
  GLuint m_backColor = 0;
  GLuint m_targetFramebuffer = 0;
  GLuint m_keepFramebuffer = 0;
  bool m_drawsToWindow = false;
  bool m_windowHasAlpha = false;
  bool m_windowHasDepth = false;
  GLenum m_clipOrigin = GL_UPPER_LEFT;
  GLuint m_depthStencil = 0;
  TGpuHandle m_target = 0;
  GLint m_viewport[4] = {};
  TGpuRenderStates m_states;
  TGpuHandle m_stageTextures[kGpuTextureStages] = {};
  TGpuHandle m_program = 0;
  TGpuHandle m_vertexBuffer = 0;
  TGpuVertexFormat m_vertexFormat = TGpuVertexFormat::XYZ;
  TGpuHandle m_indexBuffer = 0;
  std::vector<GlTexture> m_textures;
  std::vector<GlBuffer> m_buffers;
  std::vector<GLuint> m_programs;
};

}  // namespace

TGpu* CreateGlGpu(int32_t width, int32_t height, std::string* error) {
  SDL_Window* window = GetSdlWindow();
  if (window == nullptr) {
    *error = "no window is open";
    return nullptr;
  }
  SDL_GLContext context = SDL_GL_CreateContext(window);
  if (context == nullptr) {
    *error = std::string("no OpenGL 3.3 core context: ") + SDL_GetError();
    return nullptr;
  }
  TGlGpu* gpu = new TGlGpu(window, context, width, height);
  if (!gpu->Open(error)) {
    delete gpu;
    return nullptr;
  }
  return gpu;
}

}  // namespace platform
