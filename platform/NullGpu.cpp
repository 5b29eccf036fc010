/*
 * Implements the resource, clear, copy and draw calls on plain memory. Creation puts an Item into
 * a slot vector and returns its handle; later calls look the handle up with FindSlot and refuse
 * one that is not found. Clear and the keep and restore copies change real bytes, while draws
 * touch no pixels and only append a record of the bound state. Failed calls return false or 0 and
 * leave the earlier state as it was.
 */
#include "platform/NullGpu.h"

#include <cstring>

#include "platform/GpuSlots.h"

namespace platform {

// The back buffer has 4 bytes a pixel, all zero: 640 × 480 gives 1,228,800 bytes. The casts widen
// before multiplying, and the viewport starts as the whole buffer.
TNullGpu::TNullGpu(int32_t width, int32_t height)
    : m_width(width), m_height(height), m_backBuffer(static_cast<size_t>(width) * static_cast<size_t>(height) * 4u, 0) {
  m_viewport[2] = width;
  m_viewport[3] = height;
}

// Destroyed items stay in the vector as blank slots, so its size would count too many.
int32_t TNullGpu::LiveCount(const std::vector<Item>& items) {
  int32_t count = 0;
  for (const Item& item : items) {
    count += item.live ? 1 : 0;
  }
  return count;
}

int32_t TNullGpu::LiveBufferCount() const { return LiveCount(m_buffers); }

int32_t TNullGpu::LiveTextureCount() const { return LiveCount(m_textures); }

// The pointer leads into the slot itself; fetch it again after creating or destroying buffers.
const std::vector<uint8_t>* TNullGpu::BufferBytes(TGpuHandle buffer) const {
  const Item* item = FindSlot(m_buffers, buffer);
  return item != nullptr ? &item->bytes : nullptr;
}

const std::vector<uint8_t>* TNullGpu::TextureBytes(TGpuHandle texture) const {
  const Item* item = FindSlot(m_textures, texture);
  return item != nullptr ? &item->bytes : nullptr;
}

bool TNullGpu::CreateDepthStencil(int32_t width, int32_t height) {
  if (m_failCreations || width <= 0 || height <= 0) {
    return false;
  }
  m_depthWidth = width;
  m_depthHeight = height;
  return true;
}

void TNullGpu::ReleaseDepthStencil() {
  m_depthWidth = 0;
  m_depthHeight = 0;
}

// The kind is not recorded, so vertex and index buffers behave alike. 0 means failure.
TGpuHandle TNullGpu::CreateBuffer(TGpuBufferKind kind, uint32_t bytes) {
  if (m_failCreations) {
    return 0;
  }
  Item item;
  item.bytes.assign(bytes, 0);
  return AddSlot(m_buffers, std::move(item));
}

bool TNullGpu::WriteBuffer(TGpuHandle buffer, const void* data, uint32_t bytes) {
  Item* item = FindSlot(m_buffers, buffer);
  // A shorter write is allowed and replaces only the start: 16 bytes into a 64-byte buffer leave
  // the last 48 as they were.
  if (item == nullptr || bytes > item->bytes.size()) {
    return false;
  }
  std::memcpy(item->bytes.data(), data, bytes);
  return true;
}

void TNullGpu::DestroyBuffer(TGpuHandle buffer) {
  if (Item* item = FindSlot(m_buffers, buffer)) {
    *item = Item();
  }
}

TGpuHandle TNullGpu::CreateTexture(TGpuFormat format, TGpuTextureUse use, int32_t width, int32_t height,
                                   int32_t levels) {
  // Zero levels are accepted, since the level count is not stored.
  if (m_failCreations || width <= 0 || height <= 0 || width > 16384 || height > 16384 || levels < 0) {
    return 0;
  }
  Item item;
  item.format = format;
  item.use = use;
  item.width = width;
  item.height = height;
  item.bytes.assign(GpuLevelBytes(format, width, height), 0);
  return AddSlot(m_textures, std::move(item));
}

bool TNullGpu::WriteTexture(TGpuHandle texture, int32_t level, const void* data, uint32_t bytes) {
  Item* item = FindSlot(m_textures, texture);
  if (item == nullptr || level < 0) {
    return false;
  }
  if (level > 0) {
    return true;  // only level 0 is kept
  }
  // Unlike a buffer, a texture level must be written whole.
  if (bytes != item->bytes.size()) {
    return false;
  }
  std::memcpy(item->bytes.data(), data, bytes);
  return true;
}

bool TNullGpu::ReadTexture(TGpuHandle texture, void* data, uint32_t bytes) {
  const Item* item = FindSlot(m_textures, texture);
  // Formats for which GpuBytesPerPixel gives 0 cannot be read back, though TextureBytes still
  // shows their bytes.
  if (item == nullptr || GpuBytesPerPixel(item->format) == 0 || bytes != item->bytes.size()) {
    return false;
  }
  std::memcpy(data, item->bytes.data(), bytes);
  return true;
}

void TNullGpu::DestroyTexture(TGpuHandle texture) {
  if (Item* item = FindSlot(m_textures, texture)) {
    // Falls back to the back buffer, so that m_target does not keep the handle of a destroyed
    // texture.
    if (m_target == texture) {
      m_target = 0;
    }
    *item = Item();
  }
}

bool TNullGpu::SetRenderTarget(TGpuHandle texture) {
  // 0 selects the back buffer and needs no lookup. Changing the target leaves the viewport as it
  // is.
  if (texture != 0) {
    const Item* item = FindSlot(m_textures, texture);
    if (item == nullptr || item->use != TGpuTextureUse::RenderTarget) {
      return false;
    }
  }
  m_target = texture;
  return true;
}

// The depth range is ignored, as no depth is kept.
bool TNullGpu::SetViewport(int32_t x, int32_t y, int32_t width, int32_t height, float minZ, float maxZ) {
  if (width <= 0 || height <= 0) {
    return false;
  }
  m_viewport[0] = x;
  m_viewport[1] = y;
  m_viewport[2] = width;
  m_viewport[3] = height;
  return true;
}

void TNullGpu::Clear(uint32_t flags, uint32_t argb, float z, uint32_t stencil) {
  // Clearing only depth or stencil has nothing to change here.
  if ((flags & kGpuClearTarget) == 0) {
    return;
  }
  std::vector<uint8_t>* bytes = &m_backBuffer;
  int32_t width = m_width;
  if (m_target != 0) {
    Item* item = FindSlot(m_textures, m_target);
    if (item == nullptr || GpuBytesPerPixel(item->format) != 4) {
      return;  // only the ARGB-sized formats hold a colour word per pixel
    }
    bytes = &item->bytes;
    width = item->width;
  }
  // The height follows from the byte count: 8192 bytes at width 64 are 2048 pixels, so 32 rows.
  // The loops fill the viewport, cut off at the right and bottom edges.
  const int32_t height = static_cast<int32_t>(bytes->size() / 4u) / width;
  for (int32_t y = m_viewport[1]; y < m_viewport[1] + m_viewport[3] && y < height; ++y) {
    for (int32_t x = m_viewport[0]; x < m_viewport[0] + m_viewport[2] && x < width; ++x) {
      // The word is copied in the machine's byte order; on a little-endian one 0xFF102030 is
      // stored as 30 20 10 FF.
      std::memcpy(bytes->data() + (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4u,
                  &argb, 4);
    }
  }
}

bool TNullGpu::ReadBackBuffer(void* data, uint32_t bytes) {
  if (bytes != m_backBuffer.size()) {
    return false;
  }
  std::memcpy(data, m_backBuffer.data(), bytes);
  return true;
}

bool TNullGpu::CopyKeptTarget(TGpuHandle keep, bool toKeep, int32_t x, int32_t y, int32_t width, int32_t height) {
  Item* target = m_target != 0 ? FindSlot(m_textures, m_target) : nullptr;
  Item* kept = FindSlot(m_textures, keep);
  // Both must be distinct render targets of equal format and size. The back buffer cannot be kept,
  // because a target of 0 leaves the pointer null.
  if (target == nullptr || kept == nullptr || target == kept || kept->use != TGpuTextureUse::RenderTarget ||
      kept->format != target->format || kept->width != target->width || kept->height != target->height) {
    return false;
  }
  Item& from = toKeep ? *target : *kept;
  Item& to = toKeep ? *kept : *target;
  // The default width of -1 asks for the whole surface and skips the rectangle check.
  if (width < 0) {
    to.bytes = from.bytes;
    return true;
  }
  if (x < 0 || y < 0 || width <= 0 || height <= 0 || x + width > kept->width || y + height > kept->height) {
    return false;
  }
  const size_t pixels = static_cast<size_t>(kept->width) * static_cast<size_t>(kept->height);
  if (from.bytes.size() != to.bytes.size() || pixels == 0 || from.bytes.size() % pixels != 0) {
    to.bytes = from.bytes;  // no pixels of its own to copy a part of
    return true;
  }
  // An 8 × 8 surface of 256 bytes has 4 bytes a pixel, so row 2 from x = 3 starts at (2 × 8 + 3) ×
  // 4 = 76.
  const size_t pixelBytes = from.bytes.size() / pixels;
  for (int32_t row = y; row < y + height; ++row) {
    const size_t at = (static_cast<size_t>(row) * static_cast<size_t>(kept->width) + static_cast<size_t>(x)) * pixelBytes;
    std::memcpy(to.bytes.data() + at, from.bytes.data() + at, static_cast<size_t>(width) * pixelBytes);
  }
  return true;
}

void TNullGpu::SetTexture(int32_t stage, TGpuHandle texture) {
  if (stage >= 0 && stage < kGpuTextureStages) {
    m_stageTextures[stage] = texture;
  }
}

TGpuHandle TNullGpu::CreateProgram(const char* vertexSource, const char* fragmentSource, std::string* log) {
  // The sources are not compiled and the log is not written; handles simply count up from 1 and
  // are not reused.
  return m_failCreations ? 0 : ++m_programCount;
}

void TNullGpu::SetVertexBuffer(TGpuHandle buffer, TGpuVertexFormat format) {
  m_vertexBuffer = buffer;
  m_vertexFormat = format;
}

// Copies the bound state by value, so later changes do not alter the record. Buffers and textures
// are noted by handle only, not by content.
TNullDraw TNullGpu::NewDraw(TNullDraw::Kind kind) const {
  TNullDraw draw;
  draw.kind = kind;
  draw.target = m_target;
  draw.program = m_program;
  draw.vertexBuffer = m_vertexBuffer;
  draw.vertexFormat = m_vertexFormat;
  draw.indexBuffer = m_indexBuffer;
  draw.states = m_states;
  std::memcpy(draw.textures, m_stageTextures, sizeof(draw.textures));
  return draw;
}

void TNullGpu::DrawIndexed(int32_t minIndex, int32_t vertexCount, int32_t startIndex, int32_t triangleCount) {
  TNullDraw draw = NewDraw(TNullDraw::Triangles);
  draw.minIndex = minIndex;
  draw.vertexCount = vertexCount;
  draw.startIndex = startIndex;
  draw.primitiveCount = triangleCount;
  m_draws.push_back(draw);
}

void TNullGpu::DrawLine(const float* from3, const float* to3) {
  TNullDraw draw = NewDraw(TNullDraw::Line);
  // A line brings its own two points, so the format of the bound vertex buffer does not apply.
  draw.vertexFormat = TGpuVertexFormat::XYZ;
  draw.primitiveCount = 1;
  std::memcpy(draw.line, from3, 3 * sizeof(float));
  std::memcpy(draw.line + 3, to3, 3 * sizeof(float));
  m_draws.push_back(draw);
}

}  // namespace platform
