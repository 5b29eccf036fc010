/*
 * Turns picture files into pixel buffers in the device's formats, and such buffers into PNG or BMP
 * bytes. Reading loads the file into memory under a size limit, then DecodeImage picks the DDS
 * parser by the leading magic number or hands the bytes to stb. The scaled variant goes on through
 * stb's channel order, resizes there and converts back. Encoding takes the opposite path: pixels
 * are reordered for stb, whose writer appends to a byte vector. Failures return false with a
 * reason in `error`, and the decoders assign the caller's image only once decoding has succeeded.
 */
#include "platform/Image.h"

#include <stb_image.h>
#include <stb_image_resize.h>
#include <stb_image_write.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/RegularFile.h"

namespace platform {
namespace {

constexpr uint32_t kDdsMagic = 0x20534444;  // "DDS "
constexpr uint32_t kDdsHeaderBytes = 124;
constexpr uint32_t kDdsMipMapCount = 0x20000;
constexpr uint32_t kDdpfAlphaPixels = 0x1;
constexpr uint32_t kDdpfFourCC = 0x4;
constexpr uint32_t kDdpfRgb = 0x40;
constexpr uint32_t kDdpfLuminance = 0x20000;
constexpr uint32_t kDdsCaps2CubeMap = 0x200;
constexpr uint32_t kDdsCaps2Volume = 0x200000;
// A plain number held in the field that otherwise carries four letters, so it is compared directly
// and not built with FourCC.
constexpr uint32_t kFourCCG16R16F = 112;
constexpr int32_t kMaxImageSide = 16384;
// Both limits apply to pictures decoded by stb: 16384 × 2048 is exactly 32 Mi pixels and passes,
// 16384 × 2049 does not. DDS files are held to the side limit alone, as their data must already be
// present in the file.
constexpr int64_t kMaxImagePixels = int64_t(32) * 1024 * 1024;
// The largest picture file read: more than the largest picture the decoder
// takes needs, mip chain and all, and far less than memory.
constexpr int64_t kMaxImageFileBytes = int64_t(256) * 1024 * 1024;

constexpr uint32_t FourCC(char a, char b, char c, char d) {
  // The first letter lands in the lowest byte, as a little-endian read of the file gives it:
  // "DXT1" becomes 0x31545844. Going through uint8_t keeps a negative char from spreading its sign
  // over the higher bytes.
  return static_cast<uint32_t>(static_cast<uint8_t>(a)) | (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8) |
         (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24);
}

uint32_t ReadU32(const uint8_t* at) {
  uint32_t value = 0;
  // Copying avoids an unaligned or wrongly typed access into the byte buffer. The value comes out
  // in the machine's own byte order, so the DDS constants match on a little-endian machine.
  std::memcpy(&value, at, 4);
  return value;
}

// How the DDS pixels are stored, and what they become.
enum class DdsLayout { Direct, Abgr32, Rgb24 };

// Parses the header, maps the pixel description to a format and a layout, checks that the file
// holds each level, then copies or reorders the pixels. The picture is built in a local image and
// moved out last, so a failure leaves `*image` as it was.
bool DecodeDds(const uint8_t* data, size_t size, TImage* image, std::string* error) {
  if (size < 4 + kDdsHeaderBytes) {
    *error = "DDS file shorter than its header";
    return false;
  }
  const uint8_t* header = data + 4;
  // The header and the pixel description inside it each begin with their own size; the fixed
  // offsets read below hold only if both match.
  if (ReadU32(header) != kDdsHeaderBytes || ReadU32(header + 72) != 32) {
    *error = "DDS header has the wrong size";
    return false;
  }
  const uint32_t flags = ReadU32(header + 4);
  const uint32_t height = ReadU32(header + 8);
  const uint32_t width = ReadU32(header + 12);
  const uint32_t mipCount = ReadU32(header + 24);
  const uint8_t* pf = header + 72;
  const uint32_t pfFlags = ReadU32(pf + 4);
  const uint32_t fourCC = ReadU32(pf + 8);
  const uint32_t bitCount = ReadU32(pf + 12);
  const uint32_t rMask = ReadU32(pf + 16);
  const uint32_t gMask = ReadU32(pf + 20);
  const uint32_t bMask = ReadU32(pf + 24);
  const uint32_t aMask = ReadU32(pf + 28);
  const uint32_t caps2 = ReadU32(header + 108);

  // Besides refusing empty pictures, this keeps the 32-bit sizes below from overflowing: 16384 ×
  // 16384 at 4 bytes is 2^30, and a full mip chain adds about a third.
  if (width == 0 || height == 0 || width > kMaxImageSide || height > kMaxImageSide) {
    *error = "DDS size out of range";
    return false;
  }
  if ((caps2 & (kDdsCaps2CubeMap | kDdsCaps2Volume)) != 0) {
    *error = "DDS cube maps and volumes are not supported";
    return false;
  }

  // The layout tells how bytes lie in the file, the format how they lie in memory. Direct means
  // the two agree and a plain copy will do.
  DdsLayout layout = DdsLayout::Direct;
  TGpuFormat format;
  if ((pfFlags & kDdpfFourCC) != 0) {
    if (fourCC == FourCC('D', 'X', 'T', '1')) {
      format = TGpuFormat::DXT1;
    } else if (fourCC == FourCC('D', 'X', 'T', '5')) {
      format = TGpuFormat::DXT5;
    } else if (fourCC == kFourCCG16R16F) {
      format = TGpuFormat::RG16F;
    } else {
      *error = "DDS compression not supported";
      return false;
    }
  } else if ((pfFlags & kDdpfRgb) != 0 && bitCount == 32 && gMask == 0x0000FF00 &&
             ((rMask == 0x00FF0000 && bMask == 0x000000FF) || (rMask == 0x000000FF && bMask == 0x00FF0000))) {
    // Alpha counts only when the flag is set and the mask covers the top byte; otherwise the
    // fourth byte is treated as unused and the format is XRGB8.
    const bool alpha = (pfFlags & kDdpfAlphaPixels) != 0 && aMask == 0xFF000000;
    format = alpha ? TGpuFormat::ARGB8 : TGpuFormat::XRGB8;
    // Red in the lowest mask byte means red comes first in the file, while an ARGB word in memory
    // starts with blue.
    layout = rMask == 0x000000FF ? DdsLayout::Abgr32 : DdsLayout::Direct;
  } else if ((pfFlags & kDdpfRgb) != 0 && bitCount == 24 && rMask == 0x00FF0000 && gMask == 0x0000FF00 &&
             bMask == 0x000000FF) {
    format = TGpuFormat::XRGB8;
    layout = DdsLayout::Rgb24;
  } else if ((pfFlags & kDdpfLuminance) != 0 && bitCount == 8 && rMask == 0xFF) {
    format = TGpuFormat::L8;
  } else {
    *error = "DDS pixel format not supported";
    return false;
  }

  TImage result;
  result.width = static_cast<int32_t>(width);
  result.height = static_cast<int32_t>(height);
  result.format = format;
  const int32_t fullChain = GpuFullMipCount(result.width, result.height);
  // The count is cut to the chain before it becomes signed: a huge one would
  // turn negative.
  uint32_t askedLevels = (flags & kDdsMipMapCount) != 0 && mipCount > 0 ? mipCount : 1u;
  // A 256 × 64 picture has 9 levels at most, so a header asking for 20 gets 9. A missing flag or a
  // count of 0 gives one level.
  if (askedLevels > static_cast<uint32_t>(fullChain)) {
    askedLevels = static_cast<uint32_t>(fullChain);
  }
  const int32_t levels = static_cast<int32_t>(askedLevels);
  result.levelCount = levels;

  // Bytes each level takes in the file, then in memory.
  size_t fileBytes = 0;
  for (int32_t level = 0; level < levels; ++level) {
    const uint32_t pixels = static_cast<uint32_t>(result.LevelWidth(level)) * static_cast<uint32_t>(result.LevelHeight(level));
    // 24-bit pixels grow from 3 bytes to 4 when decoded, so the file size cannot come from
    // LevelBytes: a 4 × 4 level takes 48 bytes in the file and 64 in memory.
    fileBytes += layout == DdsLayout::Rgb24 ? pixels * 3u : result.LevelBytes(level);
  }
  const uint8_t* source = data + 4 + kDdsHeaderBytes;
  // The subtraction cannot wrap, because the size was checked against the header at the start.
  // Bytes beyond the last level are ignored.
  if (size - (4 + kDdsHeaderBytes) < fileBytes) {
    *error = "DDS file is truncated";
    return false;
  }
  // The offset of the level after the last one is the total size of the chain.
  result.bytes.resize(result.LevelOffset(levels));
  if (layout == DdsLayout::Direct) {
    std::memcpy(result.bytes.data(), source, result.bytes.size());
  } else {
    // Reorder into ARGB words: B, G, R, A bytes in memory.
    const size_t pixelCount = result.bytes.size() / 4u;
    // Levels follow one another without padding in the file and in memory, so one loop over the
    // pixels covers the whole chain. These layouts yield 4-byte formats only.
    for (size_t i = 0; i < pixelCount; ++i) {
      uint8_t* out = result.bytes.data() + i * 4u;
      if (layout == DdsLayout::Abgr32) {
        const uint8_t* in = source + i * 4u;
        // Swaps the first and third bytes: 10 20 30 40 in the file becomes 30 20 10 40. For XRGB8
        // the fourth byte is carried over unchanged, and ConvertToStb later ignores it.
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
        out[3] = in[3];
      } else {
        const uint8_t* in = source + i * 3u;
        out[0] = in[0];
        out[1] = in[1];
        out[2] = in[2];
        out[3] = 0xFF;
      }
    }
  }
  *image = std::move(result);
  return true;
}

// stb's channel layouts (grey, grey+alpha, RGB, RGBA) to one of our formats.
void ConvertFromStb(const uint8_t* in, int32_t channels, int32_t pixelCount, TGpuFormat format, uint8_t* out) {
  for (int32_t i = 0; i < pixelCount; ++i) {
    const uint8_t* p = in + static_cast<size_t>(i) * static_cast<size_t>(channels);
    // Grey input has one colour byte, so green and blue start as copies of it and are replaced
    // only when there are three or more channels.
    uint8_t r = p[0];
    uint8_t g = p[0];
    uint8_t b = p[0];
    uint8_t a = 0xFF;
    if (channels >= 3) {
      g = p[1];
      b = p[2];
    }
    if (channels == 2) {
      a = p[1];
    } else if (channels == 4) {
      a = p[3];
    }
    if (format == TGpuFormat::L8) {
      out[i] = r;  // grey images only reach here (stb made the luminance)
      continue;
    }
    uint8_t* word = out + static_cast<size_t>(i) * 4u;
    word[0] = b;
    word[1] = g;
    word[2] = r;
    word[3] = format == TGpuFormat::XRGB8 ? 0xFF : a;
  }
}

// One of our uncompressed formats to stb's layouts: grey (1 channel, the
// luminance of colour pixels), RGB (3) or RGBA (4). Pixels without alpha are
// opaque.
void ConvertToStb(const uint8_t* in, TGpuFormat format, size_t pixelCount, int32_t channels, uint8_t* out) {
  for (size_t i = 0; i < pixelCount; ++i) {
    uint8_t r;
    uint8_t g;
    uint8_t b;
    uint8_t a;
    if (format == TGpuFormat::L8) {
      r = g = b = in[i];
      a = 0xFF;
    } else {
      const uint8_t* word = in + i * 4u;
      b = word[0];
      g = word[1];
      r = word[2];
      a = format == TGpuFormat::XRGB8 ? 0xFF : word[3];
    }
    if (channels == 1) {
      // The weights add up to 256, so the shift by 8 keeps the range: white stays 255, pure red
      // gives 255 × 77 >> 8 = 76, and a grey pixel keeps its exact value.
      out[i] = static_cast<uint8_t>((r * 77 + g * 150 + b * 29) >> 8);
      continue;
    }
    uint8_t* pixel = out + i * static_cast<size_t>(channels);
    pixel[0] = r;
    pixel[1] = g;
    pixel[2] = b;
    if (channels == 4) {
      pixel[3] = a;
    }
  }
}

// Loads the whole file, or leaves `bytes` empty and returns false. The size is checked before
// anything is allocated and again while reading, since the file may change in between.
bool ReadWholeFile(const char* path, std::vector<uint8_t>* bytes, std::string* error) {
  bytes->clear();
  TOpenFailure failure = TOpenFailure::None;
  int64_t size = 0;
  const int descriptor = OpenRegularFile(path, &failure, &size);
  if (descriptor < 0) {
    switch (failure) {
      case TOpenFailure::NotRegular:
        *error = "not a regular file (a folder, pipe or device)";
        break;
      case TOpenFailure::Missing:
        *error = "cannot open the file: no such file";
        break;
      default:
        *error = std::string("cannot open the file: ") + std::strerror(errno);
        break;
    }
    return false;
  }
  if (size > kMaxImageFileBytes) {
    ::close(descriptor);
    *error = "the file is larger than any picture the game reads";
    return false;
  }
  // Read to the end, which is where the size said unless the file is being
  // written meanwhile: a file growing past the limit is refused too.
  bytes->resize(size_t(size) + 1);
  size_t got = 0;
  bool failed = false;
  for (;;) {
    // The spare byte lets an unchanged file end without growing the buffer: 10 bytes go into 11,
    // and the next read returns 0. A full buffer means the file grew, so it doubles, up to one
    // byte past the limit; filling that last byte proves the file too large.
    if (got == bytes->size()) {
      if (int64_t(got) > kMaxImageFileBytes) {
        break;
      }
      bytes->resize(std::min(got * 2, size_t(kMaxImageFileBytes) + 1));
    }
    const ssize_t n = ::read(descriptor, bytes->data() + got, bytes->size() - got);
    // A signal interrupted the read before any data arrived, so it is simply tried again.
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      failed = n < 0;
      break;
    }
    got += size_t(n);
  }
  ::close(descriptor);
  if (failed) {
    bytes->clear();
    *error = "cannot read the file";
    return false;
  }
  // Reached when the file grew past the limit after its size was taken.
  if (int64_t(got) > kMaxImageFileBytes) {
    bytes->clear();
    *error = "the file is larger than any picture the game reads";
    return false;
  }
  // Drops the spare room so that the vector's size is the file's length.
  bytes->resize(got);
  return true;
}

}  // namespace

int32_t TImage::LevelWidth(int32_t level) const { return GpuLevelSize(width, level); }

int32_t TImage::LevelHeight(int32_t level) const { return GpuLevelSize(height, level); }

uint32_t TImage::LevelBytes(int32_t level) const { return GpuLevelBytes(format, LevelWidth(level), LevelHeight(level)); }

// Sums the levels before the given one: in an 8 × 8 DXT1 picture level 2 starts at 32 + 8 = 40.
// Passing levelCount gives the size of the whole chain.
uint32_t TImage::LevelOffset(int32_t level) const {
  uint32_t offset = 0;
  for (int32_t i = 0; i < level; ++i) {
    offset += LevelBytes(i);
  }
  return offset;
}

// DDS files keep their stored format and mip levels; anything else goes through stb and becomes a
// single level of L8, XRGB8 or ARGB8.
bool DecodeImage(const uint8_t* data, size_t size, TImage* image, std::string* error) {
  if (size >= 4 && ReadU32(data) == kDdsMagic) {
    return DecodeDds(data, size, image, error);
  }
  // stb takes the length as a signed int, so a larger size could not be passed on.
  if (size == 0 || size > 0x7FFFFFFF) {
    *error = "not an image";
    return false;
  }
  int width = 0;
  int height = 0;
  int channels = 0;
  // Reads just the header, which gives the size and channel count before any pixels are decoded.
  if (stbi_info_from_memory(data, static_cast<int>(size), &width, &height, &channels) == 0) {
    *error = std::string("not a readable image (") + stbi_failure_reason() + ")";
    return false;
  }
  // A few header bytes can claim a huge picture; decoding one would take
  // seconds and gigabytes before the truncated data showed, so such files are
  // refused up front. The cap leaves room for any camera photo.
  const int64_t pixelCount = int64_t(width) * int64_t(height);
  if (width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide || pixelCount > kMaxImagePixels) {
    *error = "image size out of range";
    return false;
  }
  // Two channels are grey with alpha. No format here holds that pair, so it becomes ARGB8 with the
  // grey repeated in red, green and blue.
  const TGpuFormat format = channels == 1 ? TGpuFormat::L8 : (channels == 3 ? TGpuFormat::XRGB8 : TGpuFormat::ARGB8);
  int got = 0;
  // Asking for the channel count the file already has makes stb convert nothing, so ConvertFromStb
  // knows the layout from `channels`.
  stbi_uc* pixels = stbi_load_from_memory(data, static_cast<int>(size), &width, &height, &got, channels);
  if (pixels == nullptr) {
    *error = std::string("not a readable image (") + stbi_failure_reason() + ")";
    return false;
  }
  image->width = width;
  image->height = height;
  image->format = format;
  image->levelCount = 1;
  image->bytes.resize(GpuLevelBytes(format, width, height));
  // The product fits an int because the pixel count was capped above.
  ConvertFromStb(pixels, channels, width * height, format, image->bytes.data());
  stbi_image_free(pixels);
  return true;
}

bool ReadImageFile(const char* path, TImage* image, std::string* error) {
  std::vector<uint8_t> bytes;
  return ReadWholeFile(path, &bytes, error) && DecodeImage(bytes.data(), bytes.size(), image, error);
}

// Reads a picture and delivers it in the wanted format at exactly width × height, without keeping
// its proportions. `pixels` is written only after every step has succeeded.
bool ReadImageFileScaled(const char* path, TGpuFormat format, int32_t width, int32_t height,
                         std::vector<uint8_t>* pixels, std::string* error) {
  if (format != TGpuFormat::ARGB8 && format != TGpuFormat::XRGB8 && format != TGpuFormat::L8) {
    *error = "surface format cannot receive an image";
    return false;
  }
  TImage image;
  if (!ReadImageFile(path, &image, error)) {
    return false;
  }
  // Zero bytes per pixel marks the block formats, which are not unpacked here. RG16F also has 4
  // bytes per pixel but they are not colour bytes, so it needs its own test.
  if (GpuBytesPerPixel(image.format) == 0 || image.format == TGpuFormat::RG16F) {
    *error = "image format cannot be converted";
    return false;
  }
  // Bring the image to RGBA (or grey for an L8 surface), scale, convert back.
  const int32_t channels = format == TGpuFormat::L8 ? 1 : 4;
  // Counts level 0 only. It lies first in the bytes, so further levels of a DDS file are passed
  // over.
  const size_t sourcePixels = static_cast<size_t>(image.width) * static_cast<size_t>(image.height);
  std::vector<uint8_t> source(sourcePixels * static_cast<size_t>(channels));
  ConvertToStb(image.bytes.data(), image.format, sourcePixels, channels, source.data());
  if (width != image.width || height != image.height) {
    std::vector<uint8_t> scaled(static_cast<size_t>(width) * static_cast<size_t>(height) *
                                static_cast<size_t>(channels));
    // The zero strides tell stb that rows are tightly packed in both buffers.
    if (stbir_resize_uint8(source.data(), image.width, image.height, 0, scaled.data(), width, height, 0, channels) ==
        0) {
      *error = "scaling the image failed";
      return false;
    }
    source = std::move(scaled);
  }
  pixels->resize(GpuLevelBytes(format, width, height));
  // An XRGB8 result drops the alpha carried through the scaling and gets 0xFF in its fourth byte.
  ConvertFromStb(source.data(), channels, width * height, format, pixels->data());
  return true;
}

namespace {

// The pixels in stb's channel order, for its writers; 0 channels for a
// format they cannot take.
int StbChannels(TGpuFormat format) {
  switch (format) {
    case TGpuFormat::ARGB8:
      return 4;
    case TGpuFormat::XRGB8:
      return 3;
    case TGpuFormat::L8:
      return 1;
    default:
      return 0;
  }
}

void AppendBytes(void* context, void* data, int size) {
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  std::vector<uint8_t>* out = static_cast<std::vector<uint8_t>*>(context);
  // stb may deliver its output in several pieces, so each call appends; `context` is the output
  // vector handed to the writer.
  out->insert(out->end(), bytes, bytes + size);
}

// Encodes through one of stb's writers: (context, width, height, channels,
// rows) -> nonzero on success.
template <typename TWriter>
bool EncodeWithStb(TGpuFormat format, int32_t width, int32_t height, const void* pixels, std::vector<uint8_t>* out,
                   std::string* error, const char* what, TWriter write) {
  // Common path of both encoders. `pixels` must hold width × height tightly packed pixels in
  // `format`; block formats and RG16F are refused before any are read.
  const int channels = StbChannels(format);
  if (channels == 0) {
    *error = std::string("format cannot be written as ") + what;
    return false;
  }
  const size_t pixelCount = static_cast<size_t>(width) * static_cast<size_t>(height);
  std::vector<uint8_t> rows(pixelCount * static_cast<size_t>(channels));
  ConvertToStb(static_cast<const uint8_t*>(pixels), format, pixelCount, channels, rows.data());
  // AppendBytes only adds to the vector, so whatever the caller left in it must go first.
  out->clear();
  if (write(out, width, height, channels, rows.data()) == 0) {
    *error = std::string("the ") + what + " could not be encoded";
    return false;
  }
  return true;
}

}  // namespace

bool EncodePng(TGpuFormat format, int32_t width, int32_t height, const void* pixels, std::vector<uint8_t>* png,
               std::string* error) {
  return EncodeWithStb(format, width, height, pixels, png, error, "PNG",
                       [](std::vector<uint8_t>* out, int w, int h, int channels, const uint8_t* rows) {
                         // The last argument is the row stride in bytes; the rows built by
                         // ConvertToStb have no padding.
                         return stbi_write_png_to_func(AppendBytes, out, w, h, channels, rows, w * channels);
                       });
}

bool EncodeBmp(TGpuFormat format, int32_t width, int32_t height, const void* pixels, std::vector<uint8_t>* bmp,
               std::string* error) {
  return EncodeWithStb(format, width, height, pixels, bmp, error, "BMP",
                       [](std::vector<uint8_t>* out, int w, int h, int channels, const uint8_t* rows) {
                         return stbi_write_bmp_to_func(AppendBytes, out, w, h, channels, rows);
                       });
}

bool WritePngFile(const char* path, TGpuFormat format, int32_t width, int32_t height, const void* pixels,
                  std::string* error) {
  // Encoding finishes in memory before the file is opened, because opening with "wb" empties an
  // existing file. A picture that cannot be encoded therefore leaves the old file intact.
  std::vector<uint8_t> png;
  if (!EncodePng(format, width, height, pixels, &png, error)) {
    return false;
  }
  FILE* file = std::fopen(path, "wb");
  if (file == nullptr) {
    *error = std::string("cannot write the file: ") + std::strerror(errno);
    return false;
  }
  const bool written = std::fwrite(png.data(), 1, png.size(), file) == png.size();
  // The close comes first in the condition so that it also runs after a short write. Its result
  // counts too, since buffered bytes may reach the disk only then and a full disk may show up
  // here.
  if (std::fclose(file) != 0 || !written) {
    *error = std::string("cannot write the file: ") + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace platform
