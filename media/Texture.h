#pragma once
// Textures: TTexture wraps one device texture of a fixed kind and format,
// TTextureLocal is a system-memory copy of a render target or dynamic texture
// (kept across a lost device, and read back for printing and saving), and
// TResTexture is a texture as a resource, loaded from the data folder or
// wrapped around one the program made.
//
// Pixels are handed over as rows from the top, tightly packed: 4 bytes per
// pixel (ARGB words) in formats 2 to 4 and 1 byte in format 5.
#include "core/Array.h"
#include "core/Resource.h"
#include "core/String.h"
#include "core/Types.h"
#include "platform/Gpu.h"

enum TTextureFormat : int32 {
  TEXFMT_DXT1 = 0,      // file textures only
  TEXFMT_DXT5 = 1,      // file textures only
  TEXFMT_A8R8G8B8 = 2,
  TEXFMT_X8R8G8B8 = 3,
  TEXFMT_G16R16F = 4,
  TEXFMT_L8 = 5,
};

enum TTextureKind : int32 {
  TEXKIND_FILE = 0,           // loaded or uploaded; full mip chain
  TEXKIND_RENDER_TARGET = 1,  // registered with the renderer
  TEXKIND_SYSTEM_COPY = 2,    // the pixels of a TTextureLocal
  TEXKIND_DYNAMIC = 3,        // written every frame; registered
};

// Bytes per pixel for Upload, Fill and copies: 0 for the block formats.
int32 TextureBytesPerPixel(int32 format);

class TTexture {
 public:
  TTexture(int32 width, int32 height, int32 kind, int32 format)
      : m_width(width), m_height(height), m_kind(kind), m_format(format) {}
  ~TTexture();
  TTexture(const TTexture&) = delete;
  TTexture& operator=(const TTexture&) = delete;

  // Loads an image file (DDS, PNG, BMP...) as a kind-0 texture; null, with
  // the check flag raised and a log line, when the file cannot be read.
  static TTexture* LoadFromFile(const TString& path);

  // Releases any device texture, then makes one for the kind and format.
  bool Create();
  // Drops the device texture (the renderer, around a lost device).
  void ReleaseDevice();

  // Lock, copy width × height × bytes-per-pixel bytes, Unlock.
  void Upload(const void* pixels);
  void Fill(uint8 value);
  // Level 0's pixels, until Unlock. Only formats 2, 3 and 5. Render targets
  // and system copies lock read-only: their Unlock writes nothing back.
  uint8* Lock();
  void Unlock();
  // This texture receives the source's pixels (same size and format).
  void CopyPixelDataFrom(const TTexture& source);

  // Writes level 0 as PNG, making the missing folders of the path first.
  bool SaveSurface(const TString& path) const;
  // Reads an image file into level 0, scaled to the texture's size.
  bool LoadSurface(const TString& path);

  int32 GetWidth() const { return m_width; }
  int32 GetHeight() const { return m_height; }
  int32 GetKind() const { return m_kind; }
  int32 GetFormat() const { return m_format; }
  platform::TGpuHandle GetHandle() const { return m_handle; }
  bool IsLocked() const { return m_locked; }
  int32 LevelBytes() const { return m_width * m_height * TextureBytesPerPixel(m_format); }

 private:
  int32 m_width;
  int32 m_height;
  int32 m_kind;
  int32 m_format;
  platform::TGpuHandle m_handle = 0;
  bool m_locked = false;
  TArray<uint8> m_lockedPixels;
};

class TTextureLocal {
 public:
  TTextureLocal() = default;
  ~TTextureLocal() { Destroy(); }
  TTextureLocal(const TTextureLocal&) = delete;
  TTextureLocal& operator=(const TTextureLocal&) = delete;

  void Create(int32 format, int32 width, int32 height);
  void Destroy();
  uint8* Lock();
  void Unlock();
  // Takes the pixels of a render target (kind 1) or dynamic texture (kind 3).
  void CopyFrom(const TTexture& texture);
  // Gives its pixels to a render target or dynamic texture.
  bool CopyTo(TTexture& texture);

  int32 GetFormat() const { return m_format; }
  int32 GetWidth() const { return m_width; }
  int32 GetHeight() const { return m_height; }
  TTexture* GetTexture() const { return m_texture; }
  uint8* GetPixels() const { return m_pixels; }

 private:
  int32 m_format = TEXFMT_A8R8G8B8;
  int32 m_width = 0;
  int32 m_height = 0;
  TTexture* m_texture = nullptr;
  uint8* m_pixels = nullptr;
};

class TResTexture : public TResBase {
 public:
  TResTexture() = default;
  // Wraps and owns a texture the program made.
  explicit TResTexture(TTexture* texture);
  ~TResTexture() override;

  void Load(TFileReader& reader) override;
  void Unload() override {}

  int32 GetFormat() const { return m_format; }
  int32 GetWidth() const { return m_width; }
  int32 GetHeight() const { return m_height; }
  int32 GetContentWidth() const { return m_contentWidth; }
  int32 GetContentHeight() const { return m_contentHeight; }
  TTexture* GetTexture() const { return m_texture; }

  // The renderer's render targets describe themselves even without a texture.
  void SetDescription(int32 format, int32 width, int32 height, int32 contentWidth, int32 contentHeight);

 private:
  int32 m_format = TEXFMT_A8R8G8B8;
  int32 m_width = 0;
  int32 m_height = 0;
  int32 m_contentWidth = 0;
  int32 m_contentHeight = 0;
  TTexture* m_texture = nullptr;
};
