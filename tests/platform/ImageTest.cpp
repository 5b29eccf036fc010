// Image files from outside: damaged DDS files are refused with a reason,
// never read out of bounds; PNG files round-trip; pipes, devices and files
// beyond any picture's size are refused before they are read.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "media/DdsFile.h"
#include "platform/Image.h"
#include "support/NotAFile.h"
#include "support/ScratchFolder.h"

namespace {

using namespace ddsfile;

// The first three files start as a sound 4 x 4 picture, whose pixels fill 4 * 4 * 4 = 64 bytes,
// and have one thing spoilt, so a refusal can be put down to that.
TEST(DdsTest, DamagedOrUnsupportedFilesAreRefused) {
  const std::vector<uint8_t> pixels(64, 0x11);
  std::vector<uint8_t> shortHeader = Make(4, 4, Argb32(), pixels);
  // The magic takes 4 bytes and the header 124, so a cut at 100 falls inside the header.
  shortHeader.resize(100);
  std::vector<uint8_t> badSize = Make(4, 4, Argb32(), pixels);
  // Byte 4 is the low byte of the header's own size field, which has to say 124.
  badSize[4] = 100;
  std::vector<uint8_t> truncated = Make(4, 4, Argb32(), pixels);
  // A single missing byte, 63 of 64, asks for an exact length check.
  truncated.pop_back();
  const uint8_t dxt1Block[8] = {};
  // Three levels are claimed, and each takes at least one block of 8 bytes, even at 2 x 2 and 1 x
  // 1. That makes 24 bytes, of which 8 are there.
  std::vector<uint8_t> missingMips = Make(4, 4, Compressed("DXT1"), std::vector<uint8_t>(dxt1Block, dxt1Block + 8), 3);

  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  // The huge height asks for 4 * 0x40000000 * 4 = 2^34 bytes, which would wrap to 0 in 32-bit
  // arithmetic and so pass a comparison with the file's length.
  const Case cases[] = {
      {"header cut short", shortHeader},
      {"header size wrong", badSize},
      {"pixels cut short", truncated},
      {"mip levels missing", missingMips},
      {"zero width", Make(0, 4, Argb32(), pixels)},
      {"huge height", Make(4, 0x40000000, Argb32(), pixels)},
      {"cube map", Make(4, 4, Argb32(), pixels, 0, 0x200)},
      {"volume", Make(4, 4, Argb32(), pixels, 0, 0x200000)},
      {"DXT3", Make(4, 4, Compressed("DXT3"), pixels)},
      {"16-bit colour", Make(4, 4, PixelFormat{kRgb, 0, 16, 0xF800, 0x07E0, 0x001F, 0}, pixels)},
      {"magic only", {'D', 'D', 'S', ' '}},
      {"not an image", {'h', 'e', 'l', 'l', 'o'}},
      {"empty", {}},
      // 58 bytes of BMP header claiming 15728 x 14594 pixels.
      {"BMP claiming a huge picture",
       {0x42, 0x4d, 0x46, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x36, 0x00, 0x00, 0x00, 0x28,
        0x00, 0x00, 0x00, 0x70, 0x3d, 0x00, 0x00, 0x02, 0x39, 0x00, 0x00, 0x01, 0x00, 0x10, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x13, 0x0b, 0x00, 0x7e, 0x00, 0x13, 0x0b, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x28, 0x00, 0x00, 0xff, 0x00}},
  };
  for (const Case& c : cases) {
    platform::TImage image;
    std::string error;
    EXPECT_FALSE(platform::DecodeImage(c.bytes.data(), c.bytes.size(), &image, &error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
}

TEST(DdsTest, MipChainsAreKeptAndCountsAboveTheChainAreCut) {
  // 4 × 2 ARGB with 3 levels (4 × 2, 2 × 1, 1 × 1), and a header asking for
  // more: 9, or a count past the largest signed 32-bit number.
  std::vector<uint8_t> pixels((8 + 2 + 1) * 4);
  // The bytes count upwards, so a level taken from the wrong place shows in the comparison.
  for (size_t i = 0; i < pixels.size(); ++i) {
    pixels[i] = uint8_t(i);
  }
  // The second count is negative when read as a signed number, so a signed comparison would take
  // it for less than the 3 levels there are.
  for (const uint32_t asked : {9u, 0xFB000000u}) {
    platform::TImage image;
    std::string error;
    const std::vector<uint8_t> file = Make(4, 2, Argb32(), pixels, asked);
    ASSERT_TRUE(platform::DecodeImage(file.data(), file.size(), &image, &error)) << asked << ": " << error;
    EXPECT_EQ(image.levelCount, 3) << asked;
    // Level 0 takes 8 pixels and level 1 takes 2, so level 2 starts at (8 + 2) * 4 = 40.
    EXPECT_EQ(image.LevelOffset(2), 40u) << asked;
    EXPECT_EQ(image.bytes, pixels) << asked;
  }
}

TEST(PngTest, EachFormatRoundTrips) {
  struct Case {
    platform::TGpuFormat format;
    std::vector<uint8_t> pixels;  // 2 × 1
  };
  // The ARGB8 case has a half-transparent pixel, whose colours must come back unchanged beside its
  // alpha. The format is compared as well, so an opaque XRGB8 picture must not return as ARGB8.
  const Case cases[] = {
      {platform::TGpuFormat::ARGB8, {0x10, 0x20, 0x30, 0x80, 0x40, 0x50, 0x60, 0xFF}},
      {platform::TGpuFormat::XRGB8, {0x10, 0x20, 0x30, 0xFF, 0x40, 0x50, 0x60, 0xFF}},
      {platform::TGpuFormat::L8, {0x10, 0xEE}},
  };
  for (const Case& c : cases) {
    std::string error;
    ASSERT_TRUE(platform::WritePngFile("roundtrip.png", c.format, 2, 1, c.pixels.data(), &error)) << error;
    platform::TImage image;
    ASSERT_TRUE(platform::ReadImageFile("roundtrip.png", &image, &error)) << error;
    EXPECT_EQ(image.format, c.format);
    EXPECT_EQ(image.bytes, c.pixels);
  }
  std::string error;
  const uint8_t half[4] = {};
  // PNG cannot store half floats, so the writer has to refuse the format, not convert it silently.
  EXPECT_FALSE(platform::WritePngFile("half.png", platform::TGpuFormat::RG16F, 1, 1, half, &error));
}

TEST(ImageFileTest, OnlyRegularFilesOfAPicturesSizeAreRead) {
  testfiles::ScratchFolder folder;
  std::vector<testfiles::TNotAFile> refused = testfiles::PipeAndDevice(folder.Path("pipe.png"));
  // Sparse: far larger than any picture, yet it takes no room on the disk.
  const std::string huge = folder.Path("huge.png");
  folder.Write("huge.png", "\x89PNG\r\n\x1a\n");
  // The file now claims 2^30 bytes, 1 GiB, behind a genuine PNG signature, so its first bytes give
  // no ground for refusal.
  ASSERT_EQ(::truncate(huge.c_str(), int64_t(1) << 30), 0);
  refused.push_back({"a file larger than any picture", huge});
  for (const testfiles::TNotAFile& file : refused) {
    EXPECT_TRUE(testfiles::TrueInAChild([&] {
      platform::TImage image;
      std::string error;
      // Either reason will do, but a decoder's complaint will not: it would mean that the content
      // had been read.
      return !platform::ReadImageFile(file.path.c_str(), &image, &error) &&
             (error.find("not a regular file") != std::string::npos || error.find("larger") != std::string::npos);
    })) << file.what
        << " read whole";
    // The scaled read is a second way in and has to refuse the same files; here the wording of the
    // error is left open.
    EXPECT_TRUE(testfiles::TrueInAChild([&] {
      std::vector<uint8_t> pixels;
      std::string error;
      return !platform::ReadImageFileScaled(file.path.c_str(), platform::TGpuFormat::XRGB8, 64, 48, &pixels, &error);
    })) << file.what
        << " read scaled";
  }
}

}  // namespace
