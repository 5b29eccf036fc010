/*
 * Moves pixels between image files, a CPU-side buffer and device textures. TTexture holds one
 * device handle: Lock exposes its pixels in a buffer and Unlock ends that access, sending them
 * back only for kinds the CPU may write, with Upload and Fill built on that pair. TTextureLocal
 * wraps a system-copy texture, so a render target can be copied in, read through Lock, and copied
 * out again. TResTexture owns a texture loaded from a file, along with its description. Check only
 * flags a broken condition and execution goes on, so code that must stop also tests for itself.
 */
#include "media/Texture.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "core/FileStream.h"
#include "core/Log.h"
#include "core/Path.h"
#include "media/Renderer.h"
#include "platform/Image.h"

namespace {

platform::TGpu* Gpu() { return TRenderer::Instance().GetGpu(); }

// Kinds without a case, TEXKIND_FILE among them, become static textures.
platform::TGpuTextureUse UseOfKind(int32 kind) {
  switch (kind) {
    case TEXKIND_RENDER_TARGET:
      return platform::TGpuTextureUse::RenderTarget;
    case TEXKIND_SYSTEM_COPY:
      return platform::TGpuTextureUse::SystemCopy;
    case TEXKIND_DYNAMIC:
      return platform::TGpuTextureUse::Dynamic;
    default:
      return platform::TGpuTextureUse::Static;
  }
}

// Guards the casts from a plain int32 to TGpuFormat.
bool IsValidFormat(int32 format) { return format >= 0 && format < platform::kGpuFormatCount; }

// Copies the level-0 pixels of one device texture into another.
bool CopyDeviceTexture(platform::TGpuHandle from, platform::TGpuHandle to, int32 bytes) {
  platform::TGpu* gpu = Gpu();
  if (gpu == nullptr || from == 0 || to == 0 || bytes <= 0) {
    return false;
  }
  std::vector<uint8> pixels(static_cast<size_t>(bytes));
  // A failed read skips the write, so the target then keeps its old pixels.
  return gpu->ReadTexture(from, pixels.data(), uint32(bytes)) && gpu->WriteTexture(to, 0, pixels.data(), uint32(bytes));
}

}  // namespace

int32 TextureBytesPerPixel(int32 format) {
  return IsValidFormat(format) ? platform::GpuBytesPerPixel(static_cast<platform::TGpuFormat>(format)) : 0;
}

TTexture::~TTexture() { ReleaseDevice(); }

// Returns null on failure; otherwise the caller owns the new texture. An unreadable file or a
// refused texture is flagged and logged, while a missing device gives null silently.
TTexture* TTexture::LoadFromFile(const TString& path) {
  platform::TImage image;
  std::string error;
  if (!platform::ReadImageFile(NativePath(path).CStr(), &image, &error)) {
    Check(false);
    LogPrintf("TTexture::LoadFromFile(): %s: %s", error.c_str(), path.CStr());
    return nullptr;
  }
  platform::TGpu* gpu = Gpu();
  if (gpu == nullptr) {
    return nullptr;
  }
  TTexture* texture = new TTexture(image.width, image.height, TEXKIND_FILE, static_cast<int32>(image.format));
  // A file with its own mip chain keeps it; otherwise the device derives one.
  const int32 levels = image.levelCount > 1 ? image.levelCount : 0;
  texture->m_handle =
      gpu->CreateTexture(image.format, platform::TGpuTextureUse::Static, image.width, image.height, levels);
  bool written = texture->m_handle != 0;
  // With one level in the file, levels is 0 and only level 0 is written here; with four, the
  // device is asked for four and each is written. A handle of 0 skips the loop.
  for (int32 level = 0; written && level < image.levelCount; ++level) {
    written = gpu->WriteTexture(texture->m_handle, level, image.bytes.data() + image.LevelOffset(level),
                                image.LevelBytes(level));
  }
  if (!written) {
    Check(false);
    LogPrintf("TTexture::LoadFromFile(): the device refused the texture: %s", path.CStr());
    // The destructor releases the handle if the device had already created one before a write
    // failed.
    delete texture;
    return nullptr;
  }
  return texture;
}

// Can be called again: the old device texture goes first. An invalid format or a missing device
// leaves the handle 0, which fails the check and returns false.
bool TTexture::Create() {
  ReleaseDevice();
  platform::TGpu* gpu = Gpu();
  if (gpu != nullptr && IsValidFormat(m_format)) {
    // Kind 0 gets a full mip chain, every other kind one level.
    const int32 levels = m_kind == TEXKIND_FILE ? 0 : 1;
    m_handle = gpu->CreateTexture(static_cast<platform::TGpuFormat>(m_format), UseOfKind(m_kind), m_width, m_height,
                                  levels);
  }
  return Check(m_handle != 0);
}

void TTexture::ReleaseDevice() {
  if (m_handle != 0 && Gpu() != nullptr) {
    Gpu()->DestroyTexture(m_handle);
  }
  m_handle = 0;
}

// pixels must hold at least LevelBytes() bytes. On render targets and system copies Unlock
// discards what was copied, so the device texture stays unchanged.
void TTexture::Upload(const void* pixels) {
  uint8* bits = Lock();
  if (bits != nullptr && LevelBytes() > 0) {
    std::memcpy(bits, pixels, size_t(LevelBytes()));
  }
  Unlock();
}

// The value is repeated per byte, not per pixel: 0x80 makes every A8R8G8B8 pixel 0x80808080.
void TTexture::Fill(uint8 value) {
  uint8* bits = Lock();
  if (bits != nullptr && LevelBytes() > 0) {
    std::memset(bits, value, size_t(LevelBytes()));
  }
  Unlock();
}

uint8* TTexture::Lock() {
  Check(m_format == TEXFMT_A8R8G8B8 || m_format == TEXFMT_X8R8G8B8 || m_format == TEXFMT_L8);
  // Locks do not nest: a second Lock is flagged and gets the same buffer without a new read, and
  // the first Unlock ends both.
  if (!Check(!m_locked)) {
    return m_lockedPixels.Data();
  }
  if (m_handle == 0) {
    return nullptr;
  }
  m_lockedPixels.SetCount(LevelBytes());
  // A dynamic texture is locked to be rewritten whole: its old pixels are
  // not fetched.
  if (m_kind != TEXKIND_DYNAMIC && LevelBytes() > 0) {
    Gpu()->ReadTexture(m_handle, m_lockedPixels.Data(), uint32(LevelBytes()));
  }
  m_locked = true;
  return m_lockedPixels.Data();
}

void TTexture::Unlock() {
  if (!Check(m_locked)) {
    return;
  }
  m_locked = false;
  // For these two kinds a lock only serves reading, so changes made in the buffer are dropped.
  const bool readOnly = m_kind == TEXKIND_RENDER_TARGET || m_kind == TEXKIND_SYSTEM_COPY;
  if (!readOnly && m_handle != 0 && Gpu() != nullptr && LevelBytes() > 0) {
    Gpu()->WriteTexture(m_handle, 0, m_lockedPixels.Data(), uint32(LevelBytes()));
  }
  // The pointer Lock returned must not be used after this.
  m_lockedPixels.Clear();
}

void TTexture::CopyPixelDataFrom(const TTexture& source) {
  Check(source.m_width == m_width && source.m_height == m_height && source.m_format == m_format);
  Check(!m_locked && !source.m_locked);
  // The checks above only flag a mismatch; this test is what prevents a copy between different
  // sizes or formats.
  if (source.m_width != m_width || source.m_height != m_height || source.m_format != m_format ||
      !CopyDeviceTexture(source.m_handle, m_handle, LevelBytes())) {
    LogPrintf("TTexture::CopyPixelDataFrom() failed (%i/%i)", m_width, m_height);
  }
}

bool TTexture::SaveSurface(const TString& path) const {
  Check(!m_locked);
  platform::TGpu* gpu = Gpu();
  if (gpu == nullptr || m_handle == 0 || LevelBytes() <= 0) {
    return false;
  }
  std::vector<uint8> pixels(static_cast<size_t>(LevelBytes()));
  if (!gpu->ReadTexture(m_handle, pixels.data(), uint32(pixels.size()))) {
    return false;
  }
  CreateDirectories(GetDirectoryPart(path));
  std::string error;
  std::vector<uint8> png;
  // Cleared so that the number logged on failure is not left over from an earlier call.
  errno = 0;
  bool saved = platform::EncodePng(static_cast<platform::TGpuFormat>(m_format), m_width, m_height, pixels.data(), &png,
                                   &error);
  if (saved) {
    // Page images are the player's work: a save cut short must leave the
    // previous file as it was, never a broken one.
    TFileWriter writer(path);
    saved = writer.Write(png.data(), int32(png.size()));
    // Close comes first in the condition so that it runs even after a failed write, and its own
    // failure also counts.
    saved = writer.Close() && saved;
  }
  if (!saved) {
    LogPrintf("TTexture::SaveSurface() failed (%i): %s", errno, path.CStr());
    return false;
  }
  LogPrintf("TTexture::SaveSurface() succeeded: %s", path.CStr());
  return true;
}

// The image is requested in this texture's format and size, whatever the file holds. If reading
// fails, the write is skipped and the texture keeps its pixels.
bool TTexture::LoadSurface(const TString& path) {
  Check(!m_locked);
  platform::TGpu* gpu = Gpu();
  if (gpu == nullptr || m_handle == 0) {
    return false;
  }
  std::vector<uint8> pixels;
  std::string error;
  errno = 0;
  const bool loaded = platform::ReadImageFileScaled(NativePath(path).CStr(), static_cast<platform::TGpuFormat>(m_format),
                                                    m_width, m_height, &pixels, &error) &&
                      gpu->WriteTexture(m_handle, 0, pixels.data(), uint32(pixels.size()));
  if (!loaded) {
    LogPrintf("TTexture::LoadSurface() failed (%i): %s", errno, path.CStr());
    return false;
  }
  LogPrintf("TTexture::LoadSurface() succeeded: %s", path.CStr());
  return true;
}

void TTextureLocal::Create(int32 format, int32 width, int32 height) {
  Destroy();
  m_format = format;
  m_width = width;
  m_height = height;
  m_texture = TRenderer::Instance().CreateTexture(format, TEXKIND_SYSTEM_COPY, width, height, nullptr);
}

void TTextureLocal::Destroy() {
  // Must precede the destruction, because m_pixels points into the buffer of the texture about to
  // go.
  Unlock();
  if (m_texture != nullptr) {
    TRenderer::Instance().DestroyTexture(m_texture);
  }
}

uint8* TTextureLocal::Lock() {
  m_pixels = m_texture != nullptr ? m_texture->Lock() : nullptr;
  return m_pixels;
}

void TTextureLocal::Unlock() {
  // m_pixels doubles as the locked mark. Without a lock this does nothing, so Destroy can call it
  // freely without failing the check in TTexture::Unlock.
  if (m_pixels != nullptr && m_texture != nullptr) {
    m_texture->Unlock();
  }
  m_pixels = nullptr;
}

void TTextureLocal::CopyFrom(const TTexture& texture) {
  Check(texture.GetWidth() == m_width && texture.GetHeight() == m_height);
  Check(m_pixels == nullptr);
  if (m_texture == nullptr) {
    return;
  }
  // Only render targets and dynamic textures are accepted as sources; another kind is flagged and
  // nothing is copied.
  if (texture.GetKind() == TEXKIND_RENDER_TARGET) {
    if (!CopyDeviceTexture(texture.GetHandle(), m_texture->GetHandle(), m_texture->LevelBytes())) {
      LogLine("TTextureLocal::CopyFrom() failed");
    }
  } else if (texture.GetKind() == TEXKIND_DYNAMIC) {
    m_texture->CopyPixelDataFrom(texture);
  } else {
    Check(false);
  }
}

// Returns false, leaving the target alone, when its kind or size does not fit or there is no local
// texture.
bool TTextureLocal::CopyTo(TTexture& texture) {
  Check(texture.GetWidth() == m_width && texture.GetHeight() == m_height);
  Check(m_pixels == nullptr);
  const bool kindOk = texture.GetKind() == TEXKIND_RENDER_TARGET || texture.GetKind() == TEXKIND_DYNAMIC;
  if (!kindOk || m_texture == nullptr || texture.GetWidth() != m_width || texture.GetHeight() != m_height ||
      !CopyDeviceTexture(m_texture->GetHandle(), texture.GetHandle(), m_texture->LevelBytes())) {
    LogLine("TTextureLocal::CopyTo() failed");
    return false;
  }
  return true;
}

// Takes ownership: the destructor hands the texture back to the renderer.
TResTexture::TResTexture(TTexture* texture) : m_texture(texture) {
  if (texture != nullptr) {
    m_format = texture->GetFormat();
    m_width = texture->GetWidth();
    m_height = texture->GetHeight();
  }
}

TResTexture::~TResTexture() {
  if (m_texture != nullptr) {
    TRenderer::Instance().DestroyTexture(m_texture);
  }
}

void TResTexture::Load(TFileReader& reader) {
  if (m_texture != nullptr) {
    TRenderer::Instance().DestroyTexture(m_texture);
  }
  m_texture = TTexture::LoadFromFile(reader.GetFileName());
  // After a failed load there is no texture, but the previous format and size remain.
  if (m_texture != nullptr) {
    m_format = m_texture->GetFormat();
    m_width = m_texture->GetWidth();
    m_height = m_texture->GetHeight();
  }
}

// Sets the numbers only and touches no texture. A later successful Load replaces format, width and
// height but keeps the content size.
void TResTexture::SetDescription(int32 format, int32 width, int32 height, int32 contentWidth, int32 contentHeight) {
  m_format = format;
  m_width = width;
  m_height = height;
  m_contentWidth = contentWidth;
  m_contentHeight = contentHeight;
}
