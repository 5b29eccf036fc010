#pragma once
// The two vertex records of every mesh and quad, 16-bit index lists, and the
// buffers that hold them on the device.
//
// Every buffer keeps a copy of its bytes on the CPU: Lock hands out the copy
// and Unlock sends it to the device. The renderer saves and restores buffers
// across a lost device through the same Lock and Unlock, without knowing the
// element type. Buffers are made and deleted only by the renderer
// (TRenderer::CreateVertBuffer ... DestroyBuffer).
#include "core/Array.h"
#include "core/Types.h"
#include "platform/Gpu.h"

// 24 bytes: position, ARGB colour, texture coordinate. Quads and fonts.
struct TVert {
  float x, y, z;
  uint32 color;
  float u, v;
};
static_assert(sizeof(TVert) == 24);

// 36 bytes: position, normal, ARGB colour, texture coordinate. Meshes.
struct TVertWithNorm {
  float x, y, z;
  float nx, ny, nz;
  uint32 color;
  float u, v;
};
static_assert(sizeof(TVertWithNorm) == 36);

// What Lock hands out.
struct TLockedBytes {
  void* data = nullptr;
  int32 bytes = 0;
};

class TDeviceBufferBase {
 public:
  explicit TDeviceBufferBase(int32 elementCount) : m_elementCount(elementCount), m_usedCount(elementCount) {}
  virtual ~TDeviceBufferBase() = default;
  TDeviceBufferBase(const TDeviceBufferBase&) = delete;
  TDeviceBufferBase& operator=(const TDeviceBufferBase&) = delete;

  // Makes the device buffer for the element count, with a zeroed copy. A
  // buffer that already has one sets the check flag; release it first.
  // Without a device (or when the device refuses) only the copy is made, so
  // Lock and Unlock stay safe, and the result is false.
  virtual bool Create(platform::TGpu* gpu) = 0;
  // Drops the device buffer and its copy.
  virtual void ReleaseDevice() = 0;
  virtual TLockedBytes Lock() = 0;
  virtual int32 SizeInBytes() const = 0;
  // Sends the copy to the device buffer.
  virtual void Unlock() = 0;

  int32 GetElementCount() const { return m_elementCount; }
  // For an index buffer: how many indices TRenderer::DrawIndexed draws.
  int32 GetUsedCount() const { return m_usedCount; }
  void SetUsedCount(int32 count) { m_usedCount = count; }
  bool IsLocked() const { return m_locked; }
  platform::TGpuHandle GetHandle() const { return m_handle; }
  // Changes whenever the contents may have: every Create and Unlock takes a
  // number no buffer had before, so equal stamps mean equal bytes.
  uint64 GetContentStamp() const { return m_contentStamp; }

 protected:
  int32 m_elementCount;
  int32 m_usedCount;
  platform::TGpuHandle m_handle = 0;
  bool m_locked = false;
  platform::TGpu* m_gpu = nullptr;  // the device the handle belongs to
  TArray<uint8> m_copy;
  uint64 m_contentStamp = 0;

  void NewContentStamp() {
    static uint64 s_lastStamp = 0;
    m_contentStamp = ++s_lastStamp;
  }
};

// Every operation for one element type and buffer kind.
template <typename T, platform::TGpuBufferKind Kind>
class TDeviceBuffer : public TDeviceBufferBase {
 public:
  explicit TDeviceBuffer(int32 elementCount) : TDeviceBufferBase(elementCount) {}
  ~TDeviceBuffer() override { ReleaseDevice(); }

  bool Create(platform::TGpu* gpu) override {
    if (!Check(m_handle == 0)) {
      return false;
    }
    const int32 bytes = m_elementCount > 0 ? SizeInBytes() : 0;
    m_copy.SetCount(bytes);
    for (int32 i = 0; i < bytes; ++i) {
      m_copy[i] = 0;
    }
    m_gpu = gpu;
    m_handle = gpu != nullptr ? gpu->CreateBuffer(Kind, uint32(bytes)) : 0;
    NewContentStamp();
    return m_handle != 0;
  }

  void ReleaseDevice() override {
    if (m_handle != 0 && m_gpu != nullptr) {
      m_gpu->DestroyBuffer(m_handle);
    }
    m_handle = 0;
    m_gpu = nullptr;
    m_copy.Clear();
  }

  TLockedBytes Lock() override {
    m_locked = true;
    TLockedBytes locked;
    locked.data = m_copy.Data();
    locked.bytes = m_copy.Count();
    return locked;
  }

  int32 SizeInBytes() const override { return m_elementCount * int32(sizeof(T)); }

  void Unlock() override {
    m_locked = false;
    NewContentStamp();
    if (m_handle != 0 && m_gpu != nullptr) {
      m_gpu->WriteBuffer(m_handle, m_copy.Data(), uint32(m_copy.Count()));
    }
  }

  // The copy as elements, for code that fills a buffer it has locked.
  T* Elements() { return reinterpret_cast<T*>(m_copy.Data()); }
  // The copy read in place, without a lock: nothing goes to the device.
  const T* Elements() const { return reinterpret_cast<const T*>(m_copy.Data()); }
};

class TVertBuffer : public TDeviceBuffer<TVert, platform::TGpuBufferKind::Vertex> {
 public:
  explicit TVertBuffer(int32 count) : TDeviceBuffer(count) {}
};

class TVertWithNormBuffer : public TDeviceBuffer<TVertWithNorm, platform::TGpuBufferKind::Vertex> {
 public:
  explicit TVertWithNormBuffer(int32 count) : TDeviceBuffer(count) {}
};

class TIndexBuffer : public TDeviceBuffer<uint16, platform::TGpuBufferKind::Index16> {
 public:
  TIndexBuffer(int32 count, int32 vertexCount) : TDeviceBuffer(count), m_vertexCount(vertexCount) {}

  // The smallest index the draw uses, and how many vertices from there on.
  int32 GetFirstVertex() const { return m_firstVertex; }
  void SetFirstVertex(int32 first) { m_firstVertex = first; }
  int32 GetVertexCount() const { return m_vertexCount; }
  void SetVertexCount(int32 count) { m_vertexCount = count; }

 private:
  int32 m_firstVertex = 0;
  int32 m_vertexCount;
};
